// What a list whose entries can be dragged into a new order says while an
// entry moves: the entries' names and positions, never their ids.

import type { Announcements } from "@dnd-kit/core";

/** Where an entry stands, or would stand after a drop: a position in the list, or inside another entry. */
export type DragPlace = { position: number; of: number } | { into: string };

export interface DragWords {
  /** The name an entry is told by. */
  nameOf: (id: string) => string;
  /** Where the entry stands now, or null when it has no position the user can choose. */
  placeOf: (id: string) => DragPlace | null;
  /** Where a drop of `activeId` over `overId` puts it, or null when that drop changes nothing. */
  dropPlace: (activeId: string, overId: string) => DragPlace | null;
}

const where = (place: DragPlace) => ("into" in place ? `into ${place.into}` : `to position ${place.position} of ${place.of}`);
const at = (place: DragPlace | null) =>
  place === null ? "" : "into" in place ? ` in ${place.into}` : ` at position ${place.position} of ${place.of}`;

/** The live region's texts for a drag in a list told by `words`. */
export function dragAnnouncements(words: DragWords): Announcements {
  const { nameOf, placeOf, dropPlace } = words;
  const drop = (activeId: string, overId: string | null) =>
    overId === null || overId === activeId ? null : dropPlace(activeId, overId);
  return {
    onDragStart: ({ active }) => {
      const place = placeOf(String(active.id));
      const name = nameOf(String(active.id));
      return place !== null && "position" in place ? `Picked up ${name}, position ${place.position} of ${place.of}` : `Picked up ${name}${at(place)}`;
    },
    onDragOver: ({ active, over }) => {
      const name = nameOf(String(active.id));
      if (over === null) return `${name} is not over a place to drop it`;
      if (over.id === active.id) return `${name} is back where it was${at(placeOf(String(active.id)))}`;
      const place = drop(String(active.id), String(over.id));
      if (place === null) return `${name} can't be dropped on ${nameOf(String(over.id))}`;
      return "into" in place ? `${name} is over ${place.into}` : `${name} is over position ${place.position} of ${place.of}`;
    },
    onDragEnd: ({ active, over }) => {
      const name = nameOf(String(active.id));
      const place = drop(String(active.id), over === null ? null : String(over.id));
      return place === null ? `${name} was not moved` : `Moved ${name} ${where(place)}`;
    },
    onDragCancel: ({ active }) => `${nameOf(String(active.id))} was put back${at(placeOf(String(active.id)))}`,
  };
}
