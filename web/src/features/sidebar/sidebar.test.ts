import { describe, expect, it } from "vitest";
import type { LibraryPlaylist } from "../../api/contracts";
import type { Active, Over } from "@dnd-kit/core";
import { dragAnnouncements } from "../../components/drag-announcements";
import { buildSidebarItems, decideDrop, routeOf, sidebarDragWords, subtitleOf, type SidebarSource, type SidebarView } from "./items";

const playlist = (id: string, name: string, over: Partial<LibraryPlaylist> = {}): LibraryPlaylist => ({
  id,
  name,
  description: null,
  artworkUrl: null,
  trackCount: 3,
  isCollaborative: false,
  isOwned: true,
  isPinned: false,
  excludeFromTaste: false,
  visibility: "public",
  ...over,
});

const source = (over: Partial<SidebarSource> = {}): SidebarSource => ({
  playlists: [playlist("p1", "Zebra"), playlist("p2", "émile"), playlist("p3", "Inside", { isPinned: false }), playlist("p4", "Pinned P", { isPinned: true })],
  folders: [{ id: "f1", name: "Workout", isPinned: false, playlistIds: ["p3"] }],
  albums: [{ id: "quorvane:album:al1", title: "Emile", artworkUrl: null, savedAt: "2026-01-01" }],
  artists: [{ id: "quorvane:artist:qa1", name: "Liked Artist", imageUrl: null, isPinned: false }],
  likedTracksCount: 60,
  sidebarOrder: null,
  ...over,
});

const ids = (src: SidebarSource, view: Partial<SidebarView>) =>
  buildSidebarItems(src, { kind: "all", query: "", sort: "recents", ...view }).map((item) => item.id);

describe("buildSidebarItems", () => {
  it.each<[string, Partial<SidebarSource>, Partial<SidebarView>, string[]]>([
    ["recents: liked first, pinned next, then folders, top-level playlists, albums, artists", {}, {}, ["liked-songs", "p4", "f1", "p1", "p2", "quorvane:album:al1", "artist:quorvane:artist:qa1"]],
    ["a search finds a playlist inside a folder and hides folders", {}, { query: "  INSIDE " }, ["p3"]],
    ["a search for liked keeps Liked Songs and matching entries", {}, { query: "liked" }, ["liked-songs", "artist:quorvane:artist:qa1"]],
    ["the artists filter drops Liked Songs and folders", {}, { kind: "artists" }, ["artist:quorvane:artist:qa1"]],
    ["the playlists filter keeps folders, playlists and Liked Songs", {}, { kind: "playlists" }, ["liked-songs", "p4", "f1", "p1", "p2"]],
    ["the albums filter with a search that misses is empty", {}, { kind: "albums", query: "zzz" }, []],
    [
      "alphabetical ignores case and accents, stable for equal names; pinned still first",
      {},
      { sort: "alpha" },
      ["liked-songs", "p4", "p2", "quorvane:album:al1", "artist:quorvane:artist:qa1", "f1", "p1"],
    ],
    [
      "custom order: listed ids first in that order, the rest after in their own order",
      { sidebarOrder: ["p2", "artist:quorvane:artist:qa1", "p1"] },
      { sort: "custom" },
      ["liked-songs", "p4", "p2", "artist:quorvane:artist:qa1", "p1", "f1", "quorvane:album:al1"],
    ],
    ["custom without an order keeps the service's order", {}, { sort: "custom" }, ["liked-songs", "p4", "f1", "p1", "p2", "quorvane:album:al1", "artist:quorvane:artist:qa1"]],
    [
      "a pinned folder precedes unpinned entries; Liked Songs shows with no liked song",
      { folders: [{ id: "f1", name: "Workout", isPinned: true, playlistIds: [] }], likedTracksCount: 0, playlists: [playlist("p3", "Inside")] },
      { kind: "playlists" },
      ["liked-songs", "f1", "p3"],
    ],
  ])("%s", (_name, over, view, expected) => {
    expect(ids(source(over), view)).toEqual(expected);
  });

  it("routes and subtitles", () => {
    const items = buildSidebarItems(source({ playlists: [playlist("a/b", "One", { trackCount: 1 })], folders: [] }), { kind: "all", query: "", sort: "recents" });
    expect(items.map(routeOf)).toEqual(["/liked", "/playlist/a%2Fb", "/album/quorvane%3Aalbum%3Aal1", "/artist/qa1"]);
    expect(items.map(subtitleOf)).toEqual(["Playlist • 60 songs", "Playlist • 1 song", "Album", "Artist"]);
  });
});

describe("dropping an entry", () => {
  const items = buildSidebarItems(source({ playlists: [playlist("p1", "A"), playlist("p2", "B"), playlist("p4", "P", { isPinned: true })] }), {
    kind: "all",
    query: "",
    sort: "custom",
  });

  it.each<[string, string, string | null, boolean, ReturnType<typeof decideDrop>]>([
    ["a playlist onto a folder moves it, in any sort", "p2", "f1", false, { kind: "move", playlistId: "p2", folderId: "f1" }],
    ["onto another playlist outside custom order does nothing", "p2", "p1", false, null],
    ["onto itself does nothing", "p1", "p1", true, null],
    ["without a target does nothing", "p1", null, true, null],
    [
      "reordering keeps only the unpinned entries shown, in their new order",
      "quorvane:album:al1",
      "f1",
      true,
      { kind: "reorder", order: ["quorvane:album:al1", "f1", "p1", "p2", "artist:quorvane:artist:qa1"] },
    ],
    ["a pinned entry is no target of a reorder", "p1", "p4", true, null],
    ["Liked Songs is no target of a reorder", "p1", "liked-songs", true, null],
  ])("%s", (_name, active, over, reorderable, expected) => {
    expect(decideDrop(items, active, over, reorderable)).toEqual(expected);
  });
});

describe("what a drag says", () => {
  // Movable in custom order: Workout, Road Trip, B, Emile, Liked Artist (the pinned P and Liked Songs stay put).
  const items = buildSidebarItems(
    source({ playlists: [playlist("p1", "Road Trip"), playlist("p2", "B"), playlist("p4", "P", { isPinned: true })] }),
    { kind: "all", query: "", sort: "custom" },
  );
  const entry = (id: string | null) => (id === null ? null : ({ id } as Active & Over));
  type Event = "onDragStart" | "onDragOver" | "onDragEnd" | "onDragCancel";

  it.each<[Event, string, string | null, boolean, string]>([
    ["onDragStart", "p1", null, true, "Picked up Road Trip, position 2 of 5"],
    ["onDragStart", "p1", null, false, "Picked up Road Trip"],
    ["onDragOver", "p1", "p1", true, "Road Trip is back where it was at position 2 of 5"],
    ["onDragOver", "p1", "p2", true, "Road Trip is over position 3 of 5"],
    ["onDragOver", "p2", "f1", true, "B is over the folder Workout"],
    ["onDragOver", "p1", "p4", true, "Road Trip can't be dropped on P"],
    ["onDragOver", "p1", "liked-songs", true, "Road Trip can't be dropped on Liked Songs"],
    ["onDragOver", "p1", null, true, "Road Trip is not over a place to drop it"],
    ["onDragEnd", "p1", "p2", true, "Moved Road Trip to position 3 of 5"],
    ["onDragEnd", "quorvane:album:al1", "f1", true, "Moved Emile to position 1 of 5"],
    ["onDragEnd", "p2", "f1", false, "Moved B into the folder Workout"],
    ["onDragEnd", "p2", "p1", false, "B was not moved"],
    ["onDragEnd", "p1", "p1", true, "Road Trip was not moved"],
    ["onDragEnd", "p1", null, true, "Road Trip was not moved"],
    ["onDragCancel", "p1", "p2", true, "Road Trip was put back at position 2 of 5"],
    ["onDragCancel", "p1", null, false, "Road Trip was put back"],
  ])("%s %s over %s (reorderable %s): %s", (event, active, over, reorderable, said) => {
    const announcements = dragAnnouncements(sidebarDragWords(items, reorderable));
    expect(announcements[event]({ active: entry(active)!, over: entry(over) })).toBe(said);
  });
});
