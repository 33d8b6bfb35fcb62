import { useEffect, useMemo, useReducer, useRef, useState } from "react";
import { resolveArtworkUrl } from "../../../api/images";
import { turnView, type LandscapeView } from "../landscape/model";
import { prepareCanvas, useElementSize, useTurning, useWheelZoom } from "../canvas";
import { cachedImage, onImageReady } from "./imageCache";
import {
  DRAG_THRESHOLD_PX,
  SONG_MAP_DEFAULT_VIEW,
  coverSet,
  hitTest,
  paintSongMap,
  placeSongs,
  projectCube,
  type HitTarget,
  type SongMapTrack,
} from "./songMap";

const ROTATION_PER_SECOND = 0.1;
const WHEEL_ZOOM = 1.08;

export interface PlaylistSongMapProps {
  tracks: readonly SongMapTrack[];
  visible: ReadonlySet<number>;
  selected: number | null;
  onSelect: (index: number | null) => void;
  className?: string;
}

const imageFor = (url: string, width: number) => cachedImage(String(resolveArtworkUrl(url, width)));

export function PlaylistSongMap({ tracks, visible, selected, onSelect, className }: PlaylistSongMapProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [view, setView] = useState<LandscapeView>(SONG_MAP_DEFAULT_VIEW);
  const [hovered, setHovered] = useState<number | null>(null);
  const [rotating, setRotating] = useState(true);
  const [onScreen, setOnScreen] = useState(false);
  const [imagesArrived, imageArrived] = useReducer((n: number) => n + 1, 0);
  const hits = useRef<HitTarget[]>([]);
  const press = useRef<{ x: number; y: number; dragged: boolean } | null>(null);

  const placed = useMemo(() => placeSongs(tracks), [tracks]);
  const covers = useMemo(() => coverSet(tracks), [tracks]);

  // Selecting a song stops the turning for good.
  if (selected !== null && rotating) setRotating(false);

  useEffect(() => onImageReady(imageArrived), []);

  const size = useElementSize(canvasRef);
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const seen = new IntersectionObserver((entries) => setOnScreen(entries.some((e) => e.isIntersecting)));
    seen.observe(canvas);
    return () => seen.disconnect();
  }, []);
  useTurning(rotating && onScreen, ROTATION_PER_SECOND, setView);
  useWheelZoom(canvasRef, (event) => setView((v) => turnView(v, 0, 0, event.deltaY < 0 ? WHEEL_ZOOM : 1 / WHEEL_ZOOM)));

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !size) return;
    const ctx = prepareCanvas(canvas, size);
    if (!ctx) return;
    hits.current = paintSongMap(ctx, {
      tracks,
      projection: projectCube(placed, view, size),
      visible,
      selected,
      hovered,
      covers,
      zoom: view.zoom,
      size,
      fontFamily: getComputedStyle(canvas).fontFamily,
      imageFor,
    });
  }, [tracks, placed, covers, view, size, visible, selected, hovered, imagesArrived]);

  const pointAt = (event: React.PointerEvent<HTMLCanvasElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    return hitTest(hits.current, event.clientX - box.left, event.clientY - box.top);
  };

  return (
    <canvas
      ref={canvasRef}
      className={className}
      style={{ touchAction: "none", display: "block", width: "100%", height: "100%" }}
      role="img"
      aria-label="A 3D map of the playlist's songs by energy, mood and popularity. Drag to turn it, scroll to zoom, click a point to pick a song."
      onPointerDown={(event) => {
        event.currentTarget.setPointerCapture?.(event.pointerId);
        press.current = { x: event.clientX, y: event.clientY, dragged: false };
        setRotating(false);
      }}
      onPointerMove={(event) => {
        const held = press.current;
        if (!held) {
          setHovered(pointAt(event));
          return;
        }
        const dx = event.clientX - held.x;
        const dy = event.clientY - held.y;
        if (Math.abs(dx) + Math.abs(dy) > DRAG_THRESHOLD_PX) held.dragged = true;
        held.x = event.clientX;
        held.y = event.clientY;
        setView((v) => turnView(v, dx, dy));
      }}
      onPointerUp={(event) => {
        const held = press.current;
        press.current = null;
        if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
          event.currentTarget.releasePointerCapture(event.pointerId);
        }
        if (held && !held.dragged) onSelect(pointAt(event));
      }}
      onPointerCancel={() => {
        press.current = null;
      }}
      onPointerLeave={() => setHovered(null)}
      onDoubleClick={() => {
        setView(SONG_MAP_DEFAULT_VIEW);
        onSelect(null);
      }}
    />
  );
}
