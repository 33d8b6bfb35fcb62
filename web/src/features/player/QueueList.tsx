// The upcoming items of the queue as rows that can be dragged into a new
// order; a drop hands the new order to the store.

import { useMemo, type CSSProperties, type ReactNode, type RefObject } from "react";
import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
} from "@dnd-kit/core";
import {
  arrayMove,
  SortableContext,
  sortableKeyboardCoordinates,
  useSortable,
  verticalListSortingStrategy,
} from "@dnd-kit/sortable";
import { Play, X } from "lucide-react";
import type { Track } from "../../api/contracts";
import { ContextMenu } from "../../components/ContextMenu";
import { dragAnnouncements, type DragWords } from "../../components/drag-announcements";
import { useContextMenu } from "../../components/context-menu";
import { useFocusAfterRemoval, type NoteRemoval } from "../../components/keep-focus";
import { Artwork } from "./Artwork";
import { formatTime } from "./viewRules";
import { playerStore } from "./playerStore";
import type { QueueItem } from "./store";
import { useTrackMenu } from "./trackMenu";

/** "A, B", or "Unknown artist". */
export function artistNames(track: Track): string {
  const names = track.artists.map((artist) => artist.name).filter((name) => name.trim() !== "");
  return names.length > 0 ? names.join(", ") : "Unknown artist";
}

/** How a drag among the upcoming items is told: each by its song's title, at its place among them. */
export function queueDragWords(items: readonly QueueItem[]): DragWords {
  const indexOf = (uid: string) => items.findIndex((item) => item.uid === uid);
  const placeAt = (index: number) => (index < 0 ? null : { position: index + 1, of: items.length });
  return {
    nameOf: (uid) => items[indexOf(uid)]?.track.title ?? "this song",
    placeOf: (uid) => placeAt(indexOf(uid)),
    dropPlace: (activeUid, overUid) => (reorderUpcoming(items, activeUid, overUid) === null ? null : placeAt(indexOf(overUid))),
  };
}

/** The move of one upcoming item from `from` to `to`, or null when the drop changes nothing. */
export function reorderUpcoming(items: readonly QueueItem[], activeUid: string, overUid: string | null): QueueItem[] | null {
  if (overUid === null || activeUid === overUid) return null;
  const from = items.findIndex((item) => item.uid === activeUid);
  const to = items.findIndex((item) => item.uid === overUid);
  if (from < 0 || to < 0) return null;
  return arrayMove([...items], from, to);
}

/** A compact row of a track: artwork, title, artists, duration; `action` sits on the artwork. */
export function TrackLine({ track, action, trailing }: { track: Track; action?: ReactNode; trailing?: ReactNode }) {
  return (
    <div className="group flex min-w-0 items-center gap-3 rounded-md px-2 py-1.5 hover:bg-ink/5">
      <div className="relative size-10 shrink-0">
        <Artwork url={track.artworkUrl} size={64} className="size-10 rounded object-cover" />
        {action}
      </div>
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm">{track.title}</div>
        <div className="truncate text-xs text-fg-muted">{artistNames(track)}</div>
      </div>
      <span className="shrink-0 text-xs tabular-nums text-fg-muted">
        {formatTime(track.durationMs)}
      </span>
      {trailing}
    </div>
  );
}

/** Notes, as a row's button is pressed, that the button may go with its row. */
export interface QueueRowFocus {
  play: NoteRemoval;
  remove: NoteRemoval;
}

/**
 * Where the focus goes when a row's play or remove button takes its row out of the upcoming list:
 * to the same button of the row now in its place, else to `fallback`. Use it in the component that
 * draws the whole queue (the list itself goes with its last row).
 */
export function useQueueRowFocus(fallback: RefObject<HTMLElement | null>): QueueRowFocus {
  const play = useFocusAfterRemoval(fallback, "[data-queue-play]");
  const remove = useFocusAfterRemoval(fallback, "[data-queue-remove]");
  return { play, remove };
}

/** The queue panel's row of an upcoming item. */
export function QueueRow({ item, queuePosition, focus }: { item: QueueItem; queuePosition: number; focus?: QueueRowFocus }) {
  const { track } = item;
  const menu = useContextMenu();
  const trackMenu = useTrackMenu();
  return (
    <div onContextMenu={(event) => menu.open(event, trackMenu(track))}>
      <TrackLine
        track={track}
        action={
          <button
            type="button"
            aria-label={`Play ${track.title}`}
            data-queue-play=""
            onClick={(event) => {
              focus?.play(event);
              playerStore.getState().jumpToQueueIndex(queuePosition);
            }}
            onPointerDown={(event) => event.stopPropagation()}
            className="absolute inset-0 flex items-center justify-center rounded bg-black/60 opacity-0 focus-visible:opacity-100 group-hover:opacity-100"
          >
            <Play aria-hidden className="size-4 fill-current" />
          </button>
        }
        trailing={
          <button
            type="button"
            aria-label={`Remove ${track.title} from queue`}
            title="Remove from queue"
            data-queue-remove=""
            onClick={(event) => {
              focus?.remove(event);
              playerStore.getState().removeFromQueue(item.uid);
            }}
            onPointerDown={(event) => event.stopPropagation()}
            className="flex size-7 shrink-0 items-center justify-center rounded-full text-fg-muted opacity-0 hover:text-fg focus-visible:opacity-100 group-hover:opacity-100"
          >
            <X aria-hidden className="size-4" />
          </button>
        }
      />
      <ContextMenu state={menu.state} onClose={menu.close} />
    </div>
  );
}

/** A queued row being moved (by the pointer or the keyboard): an Escape now puts it back. */
export const MOVING_QUEUE_ROW = "[data-queue-moving]";

function SortableRow({ uid, children }: { uid: string; children: ReactNode }) {
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({ id: uid });
  // The row itself is what a key picks up: Enter or Space on its buttons (play, remove) press them.
  const setRow = (node: HTMLLIElement | null) => {
    setNodeRef(node);
    setActivatorNodeRef(node);
  };
  const style: CSSProperties = {
    transform: transform ? `translate3d(${Math.round(transform.x)}px, ${Math.round(transform.y)}px, 0)` : undefined,
    transition,
    opacity: isDragging ? 0.6 : undefined,
    position: "relative",
    zIndex: isDragging ? 1 : undefined,
  };
  return (
    <li
      ref={setRow}
      style={style}
      data-queue-uid={uid}
      data-queue-moving={isDragging || undefined}
      {...attributes}
      {...listeners}
      aria-roledescription="Draggable item"
    >
      {children}
    </li>
  );
}

/**
 * The upcoming items (those after `queueIndex`) as draggable rows; a row's
 * position among them is handed to `renderRow`.
 */
export function UpcomingList({
  upcoming,
  renderRow,
  label,
}: {
  upcoming: readonly QueueItem[];
  renderRow: (item: QueueItem, position: number) => ReactNode;
  label: string;
}) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const speech = useMemo(() => ({ announcements: dragAnnouncements(queueDragWords(upcoming)) }), [upcoming]);
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    const order = reorderUpcoming(upcoming, String(active.id), over ? String(over.id) : null);
    if (order !== null) playerStore.getState().setUpcomingQueue(order);
  };
  return (
    <DndContext
      sensors={sensors}
      collisionDetection={closestCenter}
      onDragEnd={onDragEnd}
      accessibility={speech}
    >
      <SortableContext items={upcoming.map((item) => item.uid)} strategy={verticalListSortingStrategy}>
        <ul aria-label={label} className="flex flex-col">
          {upcoming.map((item, position) => (
            <SortableRow key={item.uid} uid={item.uid}>
              {renderRow(item, position)}
            </SortableRow>
          ))}
        </ul>
      </SortableContext>
    </DndContext>
  );
}
