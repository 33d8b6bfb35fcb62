// The genre landscape: genres side by side from left to right, months from
// back to front, the ground's height at a genre and month being the genre's
// share of that month. Everything here is pure so the drawing can be checked
// without pixels; the canvas component only paints what `projectLandscape`
// returns.

export const GENRE_STEPS = 4;
export const MONTH_STEPS = 2;
export const MAX_GENRES = 8;

const CAMERA_DISTANCE = 5.2;
const PITCH_MIN = 0.12;
const PITCH_MAX = 1.2;
const ZOOM_MIN = 0.55;
const ZOOM_MAX = 2.6;
const NO_GENRE_COLOUR: Rgb = [30, 215, 96];

export interface LandscapeView {
  yaw: number;
  pitch: number;
  zoom: number;
}

export const DEFAULT_VIEW: Readonly<LandscapeView> = Object.freeze({ yaw: -0.38, pitch: 0.5, zoom: 1 });

const GENRE_COLOURS: Readonly<Record<string, string>> = {
  pop: "#ff5fa2",
  "hip-hop": "#ffb020",
  rock: "#ff5a4e",
  indie: "#7c8cff",
  electronic: "#28d7ff",
  rnb: "#c06cff",
  bollywood: "#ff8a3d",
  punjabi: "#ffd23f",
  classical: "#e8e3d3",
  jazz: "#3fb7a0",
  metal: "#9aa3b2",
  "lo-fi": "#a0d8ef",
  devotional: "#f4a261",
  folk: "#8bc34a",
  ghazal: "#e07a9a",
  soundtrack: "#b39ddb",
  "k-pop": "#ff77e9",
  afrobeats: "#2ec27e",
  reggaeton: "#ff9f1c",
  ambient: "#6ec6ff",
};

const FALLBACK_COLOURS = [
  "#1ed760",
  "#4cc9f0",
  "#f72585",
  "#ffd166",
  "#06d6a0",
  "#ef476f",
  "#118ab2",
  "#ffb703",
] as const;

/** The colour of a genre standing at `position` among the shown genres. */
export function genreColour(slug: string, position: number): string {
  return Object.hasOwn(GENRE_COLOURS, slug)
    ? GENRE_COLOURS[slug]!
    : FALLBACK_COLOURS[((position % FALLBACK_COLOURS.length) + FALLBACK_COLOURS.length) % FALLBACK_COLOURS.length]!;
}

/** What the landscape needs of a month of listening DNA. */
export interface LandscapeMonth {
  periodKey: string;
  genres: readonly { slug: string; name: string; share: number }[];
}

export interface LandscapeGenre {
  slug: string;
  name: string;
  color: string;
}

export interface LandscapeModel {
  genres: LandscapeGenre[];
  months: string[];
  /** Per month, per shown genre: the share 0..1 (0 where the month lacks it). */
  heights: number[][];
}

/** Genre names from every month's list; a later month's name wins. */
export function genreNames(months: readonly LandscapeMonth[]): Map<string, string> {
  const names = new Map<string, string>();
  for (const month of months) for (const g of month.genres) names.set(g.slug, g.name);
  return names;
}

export function buildLandscapeModel(
  months: readonly LandscapeMonth[],
  names: ReadonlyMap<string, string> = genreNames(months),
): LandscapeModel {
  // Summed share per genre, in the order the genres were first met.
  const sums = new Map<string, number>();
  for (const month of months) {
    for (const g of month.genres) sums.set(g.slug, (sums.get(g.slug) ?? 0) + g.share);
  }
  // Array.prototype.sort is stable, so ties keep the order of first meeting.
  const ranked = [...sums.entries()].sort((a, b) => b[1] - a[1]).slice(0, MAX_GENRES).map(([slug]) => slug);

  // The largest stands in the middle, the next on its left, the third on its right...
  const arranged: string[] = [];
  ranked.forEach((slug, i) => {
    if (i % 2 === 0) arranged.push(slug);
    else arranged.unshift(slug);
  });

  const genres = arranged.map((slug, position) => ({
    slug,
    name: names.get(slug) ?? slug,
    color: genreColour(slug, position),
  }));
  const heights = months.map((month) => {
    const share = new Map<string, number>();
    for (const g of month.genres) share.set(g.slug, (share.get(g.slug) ?? 0) + g.share);
    return genres.map((g) => share.get(g.slug) ?? 0);
  });
  return { genres, months: months.map((m) => m.periodKey), heights };
}

export interface HeightField {
  cols: number;
  rows: number;
  /** x, y, z per grid point, row by row. */
  points: Float64Array;
  /** r, g, b (0..255) per grid point. */
  colours: Float64Array;
  /** Per row, the index of the nearest month. */
  rowMonth: Int32Array;
}

type Rgb = readonly [number, number, number];

function hexToRgb(hex: string): Rgb {
  const value = Number.parseInt(hex.slice(1), 16);
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff];
}

/** a → b along half a cosine, so crests and troughs are rounded. */
function mix(a: number, b: number, t: number): number {
  return a + ((b - a) * (1 - Math.cos(Math.PI * t))) / 2;
}

export function buildHeightField(model: LandscapeModel): HeightField {
  const genreCount = model.genres.length;
  const n = Math.max(1, genreCount);
  const c = Math.max(1, model.months.length);
  const cols = (n + 1) * GENRE_STEPS + 1;
  const rows = Math.max(2, (c - 1) * MONTH_STEPS + 1);
  const width = Math.max(2.2, (n + 1) * 0.42);
  const depth = Math.min(2.4, Math.max(1, c * 0.09));

  const ground = (month: number, genre: number): number => {
    if (genre < 0 || genre >= n) return 0;
    return Math.sqrt(model.heights[month]?.[genre] ?? 0);
  };
  const palette = model.genres.map((g) => hexToRgb(g.color));
  const colourAt = (genre: number): Rgb =>
    genreCount === 0 ? NO_GENRE_COLOUR : palette[Math.min(genreCount - 1, Math.max(0, genre))]!;

  const points = new Float64Array(cols * rows * 3);
  const colours = new Float64Array(cols * rows * 3);
  const rowMonth = new Int32Array(rows);
  for (let r = 0; r < rows; r++) {
    const d = c === 1 ? 0 : r / MONTH_STEPS;
    const m0 = Math.min(c - 1, Math.floor(d));
    const m1 = Math.min(c - 1, m0 + 1);
    const s = d - m0;
    rowMonth[r] = s < 0.5 ? m0 : m1;
    for (let k = 0; k < cols; k++) {
      const j = k / GENRE_STEPS - 1;
      const g = Math.floor(j);
      const f = j - g;
      const height = mix(mix(ground(m0, g), ground(m1, g), s), mix(ground(m0, g + 1), ground(m1, g + 1), s), f);
      const at = (r * cols + k) * 3;
      points[at] = (k / (cols - 1) - 0.5) * width;
      points[at + 1] = height;
      points[at + 2] = (r / (rows - 1) - 0.5) * depth;

      const a = colourAt(Math.floor(j + 0.5));
      const b = colourAt(f < 0.5 ? g + 1 : g);
      const t = Math.abs(f - 0.5) * 2 * 0.35;
      for (let ch = 0; ch < 3; ch++) colours[at + ch] = a[ch]! * (1 - t) + b[ch]! * t;
    }
  }
  return { cols, rows, points, colours, rowMonth };
}

export interface ScreenPoint {
  x: number;
  y: number;
}

export interface LandscapeFace {
  points: [ScreenPoint, ScreenPoint, ScreenPoint, ScreenPoint];
  fill: string;
  depth: number;
  month: number;
}

export interface LandscapeLabel {
  text: string;
  at: ScreenPoint;
  color?: string;
}

export interface LandscapeScene {
  /** Far to near: the order of painting. */
  faces: LandscapeFace[];
  genreLabels: LandscapeLabel[];
  monthLabels: LandscapeLabel[];
  highlight: ScreenPoint[] | null;
  compare: ScreenPoint[] | null;
}

export interface LandscapeSize {
  width: number;
  height: number;
}

const LIGHT = (() => {
  const [x, y, z] = [-0.45, 0.85, 0.35];
  const length = Math.hypot(x, y, z);
  return [x / length, y / length, z / length] as const;
})();

/** Turns and projects world points for one view and canvas size. */
function projector(view: LandscapeView, size: LandscapeSize) {
  const scale = Math.min(size.width, 1.7 * size.height) * 0.92 * view.zoom;
  const cx = size.width / 2;
  const cy = 0.6 * size.height;
  const cosYaw = Math.cos(view.yaw);
  const sinYaw = Math.sin(view.yaw);
  const cosPitch = Math.cos(view.pitch);
  const sinPitch = Math.sin(view.pitch);
  return (x: number, y: number, z: number): ScreenPoint & { depth: number } => {
    const x1 = x * cosYaw - z * sinYaw;
    const z1 = x * sinYaw + z * cosYaw;
    const y1 = y * cosPitch - z1 * sinPitch;
    const z2 = y * sinPitch + z1 * cosPitch;
    const e = CAMERA_DISTANCE + z2;
    return { x: cx + (scale * x1) / e, y: cy - (scale * (y1 - 0.1)) / e, depth: e };
  };
}

export function projectLandscape(
  model: LandscapeModel,
  view: LandscapeView,
  size: LandscapeSize,
  selected: number | null,
  compare: number | null,
): LandscapeScene {
  const field = buildHeightField(model);
  const { cols, rows, points, colours, rowMonth } = field;
  const project = projector(view, size);

  const screen = new Array<ScreenPoint & { depth: number }>(cols * rows);
  for (let i = 0; i < cols * rows; i++) screen[i] = project(points[i * 3]!, points[i * 3 + 1]!, points[i * 3 + 2]!);

  const faces: LandscapeFace[] = [];
  for (let r = 0; r < rows - 1; r++) {
    for (let k = 0; k < cols - 1; k++) {
      const p = r * cols + k;
      const q = p + 1;
      const u = p + cols;
      const rr = u + 1;
      const ax = points[q * 3]! - points[p * 3]!;
      const ay = points[q * 3 + 1]! - points[p * 3 + 1]!;
      const az = points[q * 3 + 2]! - points[p * 3 + 2]!;
      const bx = points[u * 3]! - points[p * 3]!;
      const by = points[u * 3 + 1]! - points[p * 3 + 1]!;
      const bz = points[u * 3 + 2]! - points[p * 3 + 2]!;
      let nx = ay * bz - az * by;
      let ny = az * bx - ax * bz;
      let nz = ax * by - ay * bx;
      if (ny < 0) {
        nx = -nx;
        ny = -ny;
        nz = -nz;
      }
      const length = Math.hypot(nx, ny, nz) || 1;
      const diffuse = Math.max(0, (nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2]) / length);
      const heightFactor = (points[p * 3 + 1]! + points[rr * 3 + 1]!) / 2;
      const lift = 0.18 + 0.82 * Math.min(1, 1.6 * heightFactor);
      const brightness = (0.32 + 0.68 * diffuse) * lift;
      const channels = [0, 1, 2].map((ch) =>
        Math.round(Math.min(255, ((colours[p * 3 + ch]! + colours[rr * 3 + ch]!) / 2) * brightness + 10 * (1 - lift))),
      );
      const corners = [screen[p]!, screen[q]!, screen[rr]!, screen[u]!] as const;
      faces.push({
        points: corners.map(({ x, y }) => ({ x, y })) as LandscapeFace["points"],
        fill: `rgb(${channels.join(",")})`,
        depth: (corners[0].depth + corners[1].depth + corners[2].depth + corners[3].depth) / 4,
        month: rowMonth[r]!,
      });
    }
  }
  faces.sort((a, b) => b.depth - a.depth);

  const monthCount = model.months.length;
  const rowOf = (month: number) => (monthCount === 1 ? 0 : Math.min(rows - 1, month * MONTH_STEPS));
  const monthLine = (month: number | null): ScreenPoint[] | null => {
    if (month === null || monthCount === 0) return null;
    const row = rowOf(month);
    const line: ScreenPoint[] = [];
    for (let k = 0; k < cols; k++) {
      const at = (row * cols + k) * 3;
      const { x, y } = project(points[at]!, points[at + 1]! + 0.004, points[at + 2]!);
      line.push({ x, y });
    }
    return line;
  };

  const lastRow = rows - 1;
  const genreLabels = model.genres.map((genre, j) => {
    const at = (lastRow * cols + (j + 1) * GENRE_STEPS) * 3;
    const { x, y } = project(points[at]!, -0.05, points[at + 2]! + 0.18);
    return { text: genre.name, at: { x, y }, color: genre.color };
  });

  const every = Math.max(1, Math.ceil(monthCount / 6));
  const monthLabels: LandscapeLabel[] = [];
  model.months.forEach((key, i) => {
    if (i % every !== 0 && i !== monthCount - 1) return;
    const at = rowOf(i) * cols * 3;
    const { x, y } = project(points[at]! - 0.12, 0, points[at + 2]!);
    monthLabels.push({ text: key, at: { x, y } });
  });

  return { faces, genreLabels, monthLabels, highlight: monthLine(selected), compare: monthLine(compare) };
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export function turnView(view: LandscapeView, dx: number, dy: number, zoomFactor = 1): LandscapeView {
  return {
    yaw: view.yaw + dx * 0.008,
    pitch: clamp(view.pitch + dy * 0.006, PITCH_MIN, PITCH_MAX),
    zoom: clamp(view.zoom * zoomFactor, ZOOM_MIN, ZOOM_MAX),
  };
}

/** The part of a 2D context the landscape paints with. */
export type LandscapeContext = Pick<
  CanvasRenderingContext2D,
  | "clearRect"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "closePath"
  | "fill"
  | "stroke"
  | "fillText"
  | "setLineDash"
  | "save"
  | "restore"
  | "fillStyle"
  | "strokeStyle"
  | "lineWidth"
  | "lineJoin"
  | "shadowColor"
  | "shadowBlur"
  | "font"
  | "textAlign"
>;

function strokeLine(ctx: LandscapeContext, line: readonly ScreenPoint[]) {
  ctx.beginPath();
  line.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.stroke();
}

/** Paints a whole scene; sizes are in element units. */
export function paintLandscape(
  ctx: LandscapeContext,
  scene: LandscapeScene,
  size: LandscapeSize,
  fontFamily: string,
): void {
  ctx.clearRect(0, 0, size.width, size.height);
  ctx.lineWidth = 0.6;
  ctx.lineJoin = "round";
  for (const face of scene.faces) {
    const [a, b, c, d] = face.points;
    ctx.beginPath();
    ctx.moveTo(a.x, a.y);
    ctx.lineTo(b.x, b.y);
    ctx.lineTo(c.x, c.y);
    ctx.lineTo(d.x, d.y);
    ctx.closePath();
    ctx.fillStyle = face.fill;
    ctx.strokeStyle = face.fill;
    ctx.fill();
    ctx.stroke();
  }

  if (scene.compare || scene.highlight) {
    ctx.save();
    ctx.shadowColor = "rgba(0,0,0,0.6)";
    ctx.shadowBlur = 6;
    if (scene.compare) {
      ctx.strokeStyle = "rgba(255,255,255,0.55)";
      ctx.lineWidth = 1.5;
      ctx.setLineDash([5, 5]);
      strokeLine(ctx, scene.compare);
    }
    if (scene.highlight) {
      ctx.strokeStyle = "#ffffff";
      ctx.lineWidth = 2.4;
      ctx.setLineDash([]);
      strokeLine(ctx, scene.highlight);
    }
    ctx.restore();
  }

  const family = fontFamily.trim() || "system-ui, sans-serif";
  ctx.font = `600 12px ${family}`;
  ctx.textAlign = "center";
  for (const label of scene.genreLabels) {
    ctx.fillStyle = label.color ?? "#ffffff";
    ctx.fillText(label.text, label.at.x, label.at.y);
  }
  ctx.font = `500 11px ${family}`;
  ctx.textAlign = "right";
  ctx.fillStyle = "rgba(255,255,255,0.45)";
  for (const label of scene.monthLabels) ctx.fillText(label.text, label.at.x, label.at.y);
}
