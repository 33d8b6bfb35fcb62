// A playlist's songs as points in a turning cube: x energy, y valence (mood),
// z popularity. Placement, projection, the cover choice, painting and hit
// testing are plain functions; the canvas component only feeds them.

import type { LandscapeView, ScreenPoint } from "../landscape/model";

export const SONG_MAP_DEFAULT_VIEW: Readonly<LandscapeView> = Object.freeze({ yaw: -0.62, pitch: 0.36, zoom: 1 });

const PERSPECTIVE = 3.4;
const MAX_COVERS = 14;
export const DRAG_THRESHOLD_PX = 3;
const HIT_SLACK_PX = 3;
const CARD_WIDTH = 92;
const CARD_HEIGHT = 112;

/** What the map needs of a song. */
export interface SongMapTrack {
  id: string;
  title: string;
  artworkUrl: string | null;
  energy: number;
  valence: number;
  popularity: number;
  plays: number;
  estimated: boolean;
  similar: readonly number[];
}

export interface Jitter {
  dx: number;
  dy: number;
  dz: number;
}

/** A small, stable offset per id (32-bit FNV-1a over UTF-16 code units). */
export function idJitter(text: string, strength = 0.035): Jitter {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  const component = (shift: number) => (((h >>> shift) & 0xff) / 255 - 0.5) * 2 * strength;
  return { dx: component(0), dy: component(8), dz: component(16) };
}

/** Calm and dark songs are blue-violet, energetic and bright ones warm. */
export function moodColour(energy: number, valence: number, alpha: number): string {
  const hue = Math.round((250 + (0.45 * energy + 0.55 * valence) * 170) % 360);
  const saturation = Math.round(72 + 18 * energy);
  const lightness = Math.round(52 + 10 * valence);
  return `hsla(${hue}, ${saturation}%, ${lightness}%, ${alpha})`;
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
const clamp01 = (value: number) => clamp(value, 0, 1);

export interface PlacedSong {
  index: number;
  x: number;
  y: number;
  z: number;
}

export function placeSongs(tracks: readonly SongMapTrack[]): PlacedSong[] {
  return tracks.map((track, index) => {
    const { dx, dy, dz } = idJitter(track.id, track.estimated ? 0.06 : 0.03);
    return {
      index,
      x: clamp01(track.energy + dx),
      y: clamp01(track.valence + dy),
      z: clamp01(track.popularity + dz),
    };
  });
}

/** The songs drawn with their cover: the best by plays and popularity, never one without artwork. */
export function coverSet(tracks: readonly SongMapTrack[]): Set<number> {
  const limit = Math.min(MAX_COVERS, Math.ceil(tracks.length / 3));
  const scored = tracks
    .map((t, index) => ({ index, score: t.plays * 2 + t.popularity * 3 - (t.artworkUrl ? 0 : 100) }))
    .sort((a, b) => b.score - a.score)
    .slice(0, limit)
    .filter((s) => s.score > -50);
  return new Set(scored.map((s) => s.index));
}

export interface ProjectedSong extends ScreenPoint {
  index: number;
  /** 0 far .. 1 near. */
  depth: number;
  scale: number;
}

export interface CubeEdge {
  from: ScreenPoint;
  to: ScreenPoint;
  depth: number;
}

export interface CubeProjection {
  /** Farthest first: the order of painting. */
  points: ProjectedSong[];
  edges: CubeEdge[];
  labels: { text: string; at: ScreenPoint }[];
}

const AXIS_LABELS: readonly [string, number, number, number][] = [
  ["calm", 0, -0.06, 1.06],
  ["energetic", 1, -0.06, 1.06],
  ["dark", -0.08, 0, 1],
  ["bright", -0.08, 1, 1],
  ["niche", 1.08, -0.06, 0],
  ["popular", 1.08, -0.06, 1],
];

function cubeProjector(view: LandscapeView, size: { width: number; height: number }) {
  const c = Math.min(size.width, size.height) * 0.62 * view.zoom;
  const cx = size.width / 2;
  const cy = size.height / 2;
  const cosYaw = Math.cos(view.yaw);
  const sinYaw = Math.sin(view.yaw);
  const cosPitch = Math.cos(view.pitch);
  const sinPitch = Math.sin(view.pitch);
  return (X: number, Y: number, Z: number) => {
    const a = X - 0.5;
    const b = Y - 0.5;
    const e = Z - 0.5;
    const u = a * cosYaw + e * sinYaw;
    const w = -a * sinYaw + e * cosYaw;
    const v = b * cosPitch - w * sinPitch;
    const d = b * sinPitch + w * cosPitch;
    const f = PERSPECTIVE / (PERSPECTIVE - d);
    return { x: cx + u * f * c, y: cy - v * f * c, depth: clamp((d + 0.87) / 1.74, 0, 1), scale: f };
  };
}

export function projectCube(
  points: readonly PlacedSong[],
  view: LandscapeView,
  size: { width: number; height: number },
): CubeProjection {
  const project = cubeProjector(view, size);
  const projected = points
    .map((p) => ({ index: p.index, ...project(p.x, p.y, p.z) }))
    .sort((a, b) => a.depth - b.depth);

  const corners: [number, number, number][] = [];
  for (const x of [0, 1]) for (const y of [0, 1]) for (const z of [0, 1]) corners.push([x, y, z]);
  const edges: CubeEdge[] = [];
  corners.forEach((a, i) =>
    corners.forEach((b, j) => {
      // Corners one axis apart are joined: 12 edges.
      if (j <= i || Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) !== 1) return;
      const from = project(...a);
      const to = project(...b);
      const middle = project((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
      edges.push({ from: { x: from.x, y: from.y }, to: { x: to.x, y: to.y }, depth: middle.depth });
    }),
  );
  const labels = AXIS_LABELS.map(([text, x, y, z]) => {
    const at = project(x, y, z);
    return { text, at: { x: at.x, y: at.y } };
  });
  return { points: projected, edges, labels };
}

export interface HitTarget extends ScreenPoint {
  index: number;
  radius: number;
}

/** The nearest drawn, visible song under a pointer, or null. */
export function hitTest(hits: readonly HitTarget[], x: number, y: number): number | null {
  let best: number | null = null;
  let bestDistance = Infinity;
  for (let i = hits.length - 1; i >= 0; i--) {
    const hit = hits[i]!;
    const distance = Math.hypot(hit.x - x, hit.y - y);
    if (distance <= hit.radius + HIT_SLACK_PX && distance < bestDistance) {
      best = hit.index;
      bestDistance = distance;
    }
  }
  return best;
}

/** The focus card's title: whole up to 16 characters, else 15 and an ellipsis. */
export function focusCardTitle(title: string): string {
  const characters = Array.from(title);
  return characters.length > 16 ? `${characters.slice(0, 15).join("")}…` : title;
}

export type SongMapContext = Pick<
  CanvasRenderingContext2D,
  | "clearRect"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "arc"
  | "arcTo"
  | "closePath"
  | "fill"
  | "stroke"
  | "clip"
  | "save"
  | "restore"
  | "drawImage"
  | "fillText"
  | "createLinearGradient"
  | "createRadialGradient"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "globalAlpha"
  | "shadowColor"
  | "shadowBlur"
  | "font"
  | "textAlign"
>;

export interface SongMapPaint {
  tracks: readonly SongMapTrack[];
  projection: CubeProjection;
  visible: ReadonlySet<number>;
  selected: number | null;
  hovered: number | null;
  covers: ReadonlySet<number>;
  zoom: number;
  size: { width: number; height: number };
  fontFamily: string;
  /** The image for a song's artwork at a width, when it has fully loaded. */
  imageFor: (artworkUrl: string, width: number) => CanvasImageSource | null;
}

function roundedRect(ctx: SongMapContext, x: number, y: number, w: number, h: number, r: number) {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

/** Paints the whole map and answers the hit list, in painting order. */
export function paintSongMap(ctx: SongMapContext, paint: SongMapPaint): HitTarget[] {
  const { tracks, projection, visible, covers, size } = paint;
  const family = paint.fontFamily.trim() || "system-ui, sans-serif";
  ctx.clearRect(0, 0, size.width, size.height);

  ctx.lineWidth = 1;
  for (const edge of projection.edges) {
    ctx.strokeStyle = `rgba(255,255,255,${0.1 + 0.32 * edge.depth})`;
    ctx.beginPath();
    ctx.moveTo(edge.from.x, edge.from.y);
    ctx.lineTo(edge.to.x, edge.to.y);
    ctx.stroke();
  }
  ctx.font = `600 11px ${family}`;
  ctx.textAlign = "center";
  ctx.fillStyle = "rgba(255,255,255,0.45)";
  for (const label of projection.labels) ctx.fillText(label.text.toUpperCase(), label.at.x, label.at.y);

  const focus = paint.selected ?? paint.hovered;
  const focusTrack = focus === null ? undefined : tracks[focus];
  const neighbours = new Set(focusTrack?.similar.filter((i) => i >= 0 && i < tracks.length && i !== focus) ?? []);
  const byIndex = new Map(projection.points.map((p) => [p.index, p]));
  const focusPoint = focus === null ? undefined : byIndex.get(focus);
  if (focusPoint) {
    ctx.lineWidth = 1.2;
    for (const n of neighbours) {
      const to = byIndex.get(n);
      if (!to) continue;
      const gradient = ctx.createLinearGradient(focusPoint.x, focusPoint.y, to.x, to.y);
      gradient.addColorStop(0, "rgba(255,255,255,0.7)");
      gradient.addColorStop(1, "rgba(255,255,255,0.08)");
      ctx.strokeStyle = gradient;
      ctx.beginPath();
      ctx.moveTo(focusPoint.x, focusPoint.y);
      ctx.lineTo(to.x, to.y);
      ctx.stroke();
    }
  }

  const hits: HitTarget[] = [];
  for (const point of projection.points) {
    const track = tracks[point.index];
    if (!track) continue;
    const isVisible = visible.has(point.index);
    const isFocus = point.index === focus;
    const emphasised = isFocus || neighbours.has(point.index);
    const withCover = isVisible && track.artworkUrl !== null && (emphasised || covers.has(point.index));
    const base = (4 + Math.sqrt(track.plays + 1) * 1.6 + track.popularity * 4) * point.scale * Math.min(1.3, paint.zoom);
    const radius = withCover ? Math.max(1.5 * base, 11 * point.scale) : emphasised ? base * 1.25 : base;
    const alpha = isVisible ? 0.35 + 0.6 * point.depth : 0.07;
    const image = withCover ? paint.imageFor(track.artworkUrl!, 96) : null;

    if (image) {
      ctx.save();
      ctx.beginPath();
      ctx.arc(point.x, point.y, radius, 0, Math.PI * 2);
      ctx.clip();
      ctx.globalAlpha = 0.55 + 0.45 * point.depth;
      ctx.drawImage(image, point.x - radius, point.y - radius, radius * 2, radius * 2);
      ctx.restore();
      ctx.strokeStyle = moodColour(track.energy, track.valence, 0.95);
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(point.x, point.y, radius, 0, Math.PI * 2);
      ctx.stroke();
    } else {
      if (emphasised) {
        const gradient = ctx.createRadialGradient(
          point.x - 0.3 * radius,
          point.y - 0.3 * radius,
          0.1 * radius,
          point.x,
          point.y,
          radius,
        );
        gradient.addColorStop(0, moodColour(track.energy, track.valence, Math.min(1, alpha + 0.25)));
        gradient.addColorStop(1, moodColour(track.energy, track.valence, 0.8 * alpha));
        ctx.fillStyle = gradient;
      } else {
        ctx.fillStyle = moodColour(track.energy, track.valence, alpha);
      }
      ctx.beginPath();
      ctx.arc(point.x, point.y, radius, 0, Math.PI * 2);
      ctx.fill();
    }
    if (emphasised) {
      ctx.strokeStyle = "rgba(255,255,255,0.9)";
      ctx.lineWidth = isFocus ? 2 : 1;
      ctx.beginPath();
      ctx.arc(point.x, point.y, radius, 0, Math.PI * 2);
      ctx.stroke();
    }
    if (isVisible) hits.push({ index: point.index, x: point.x, y: point.y, radius: Math.max(radius, 6) });
  }

  if (focusPoint && focusTrack) {
    const x = Math.min(size.width - CARD_WIDTH - 8, Math.max(8, focusPoint.x - CARD_WIDTH / 2));
    const y = Math.max(8, focusPoint.y - CARD_HEIGHT - 14);
    ctx.save();
    ctx.shadowColor = "rgba(0,0,0,0.6)";
    ctx.shadowBlur = 24;
    ctx.fillStyle = "rgba(14,14,18,0.94)";
    roundedRect(ctx, x, y, CARD_WIDTH, CARD_HEIGHT, 14);
    ctx.fill();
    ctx.restore();
    ctx.strokeStyle = "rgba(255,255,255,0.12)";
    ctx.lineWidth = 1;
    roundedRect(ctx, x, y, CARD_WIDTH, CARD_HEIGHT, 14);
    ctx.stroke();

    const cover = focusTrack.artworkUrl ? paint.imageFor(focusTrack.artworkUrl, 160) : null;
    roundedRect(ctx, x + 8, y + 8, 76, 76, 10);
    if (cover) {
      ctx.save();
      ctx.clip();
      ctx.drawImage(cover, x + 8, y + 8, 76, 76);
      ctx.restore();
    } else {
      ctx.fillStyle = moodColour(focusTrack.energy, focusTrack.valence, 0.6);
      ctx.fill();
    }
    ctx.font = `700 10px ${family}`;
    ctx.textAlign = "left";
    ctx.fillStyle = "rgba(255,255,255,0.92)";
    ctx.fillText(focusCardTitle(focusTrack.title), x + 9, y + CARD_HEIGHT - 9);
  }
  return hits;
}
