// "Your Library": the left column of the main layout.

import { useEffect, useMemo, useRef, useState, type MouseEvent, type RefObject } from "react";
import { useNavigate } from "react-router";
import * as Menu from "@radix-ui/react-dropdown-menu";
import {
  closestCenter,
  DndContext,
  KeyboardSensor,
  PointerSensor,
  useSensor,
  useSensors,
  type DragEndEvent,
} from "@dnd-kit/core";
import { rectSortingStrategy, SortableContext, sortableKeyboardCoordinates, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { Check, LayoutGrid, Library, List, ListCollapse, Maximize2, Minimize2, Plus, Search, X } from "lucide-react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { dragAnnouncements } from "../../components/drag-announcements";
import { useMenuButton } from "../../components/menu-button";
import { useUIStore } from "../../components/ui-store";
import { changeOptions, type ChangeSpec } from "../../query/change";
import { libraryQuery } from "../../query/queries";
import {
  CREATE_FAILED,
  CreateFolderDialog,
  createNamedPlaylist,
  DUPLICATE_NAME,
  loadAndApplyLibrarySnapshot,
  movePlaylistToFolderAction,
  ORDER_FAILED,
  libraryAvailabilityOf,
  libraryChange,
  LibraryUnavailable,
  sidebarOrderChange,
  SNAPSHOT_TTL_MS,
  useLibraryStore,
  type LibraryFilter,
  type LibrarySortMode,
  type LibraryViewMode,
} from "../library";
import { buildSidebarItems, decideDrop, isReorderable, sidebarDragWords, sidebarViewOf } from "./items";
import { WindowedEntries } from "./WindowedEntries";

export const MOVED_TO_FOLDER = "Moved playlist to folder";
export const MOVE_FAILED = "Couldn't move the playlist. Try again.";
const NARROW_PX = 150;
/** Space picks an entry up and drops it; Enter opens it. */
const DRAG_INSTRUCTIONS =
  "To pick up an entry, press Space. Move it with the arrow keys, press Space again to drop it, or Escape to put it back.";

/** Reordering: the new order shows at once; a failed save puts the old one back with its error. */
const reorderChange = sidebarOrderChange(() => useUIStore.getState().showError(ORDER_FAILED));
const moveToFolderChange: ChangeSpec<{ playlistId: string; folderId: string }, object> = {
  ...libraryChange(movePlaylistToFolderAction),
  onFailure: () => useUIStore.getState().showError(MOVE_FAILED),
};

const SORTS: readonly (readonly [LibrarySortMode, string])[] = [
  ["recents", "Recents"],
  ["alpha", "Alphabetical"],
  ["custom", "Custom order"],
];
const VIEWS: readonly (readonly [LibraryViewMode, string, typeof List])[] = [
  ["compact", "Compact", ListCollapse],
  ["list", "List", List],
  ["grid", "Grid", LayoutGrid],
];
const CHIPS: readonly (readonly [LibraryFilter, string])[] = [
  ["playlists", "Playlists"],
  ["artists", "Artists"],
  ["albums", "Albums"],
];

export const CREATE_ENTRIES = [
  { id: "playlist", label: "Playlist", hint: "Create a playlist with songs or episodes" },
  { id: "blend", label: "Blend", hint: "Combine your friends' tastes into a playlist" },
  { id: "folder", label: "Folder", hint: "Organize your playlists" },
  { id: "jam", label: "Jam", hint: "Listen together from anywhere" },
  { id: "import", label: "Import", hint: "Import your Spotify music natively" },
] as const;

/** Creates an empty playlist with the first free name and opens it. */
export async function createPlaylistAndOpen(navigate: (path: string) => void): Promise<void> {
  const created = await createNamedPlaylist();
  if (!created.ok) {
    useUIStore.getState().showError(created.reason === "duplicate_name" ? DUPLICATE_NAME : CREATE_FAILED);
    return;
  }
  useUIStore.getState().showToast("Playlist added to your library");
  navigate(`/playlist/${encodeURIComponent(created.playlistId)}`);
}

const MENU_SURFACE =
  "z-[200] min-w-56 rounded-lg bg-elevated p-1.5 shadow-2xl ring-1 ring-ink/10 focus:outline-none";
const MENU_ROW = "cursor-default rounded px-3 py-2 focus-ring-inset hover:bg-ink/10 data-[highlighted]:bg-ink/10";

function CreateMenu({ onFolder }: { onFolder: () => void }) {
  const navigate = useNavigate();
  const choose = (id: (typeof CREATE_ENTRIES)[number]["id"]) => {
    if (id === "playlist") void createPlaylistAndOpen((path) => void navigate(path));
    else if (id === "folder") onFolder();
    else void navigate(`/${id}`);
  };
  const menu = useMenuButton();
  return (
    <Menu.Root {...menu.root}>
      <Menu.Trigger
        {...menu.trigger}
        data-testid="sidebar-create"
        className="flex items-center gap-1 rounded-full bg-ink/10 px-3 py-1.5 text-sm font-bold hover:bg-ink/20"
      >
        <Plus aria-hidden className="size-4" /> Create
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content aria-label="Create" align="end" sideOffset={4} loop className={MENU_SURFACE}>
          {CREATE_ENTRIES.map((entry) => (
            <Menu.Item
              key={entry.id}
              textValue={entry.label}
              data-create-entry={entry.id}
              onSelect={() => choose(entry.id)}
              className={`flex w-full flex-col items-start text-left ${MENU_ROW}`}
            >
              <span className="text-sm font-bold">{entry.label}</span>
              <span className="text-xs text-fg-muted">{entry.hint}</span>
            </Menu.Item>
          ))}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

function SortMenu() {
  const sortMode = useLibraryStore((s) => s.sortMode);
  const viewMode = useLibraryStore((s) => s.viewMode);
  const { setSortMode, setViewMode } = useLibraryStore.getState();
  const sortLabel = SORTS.find(([mode]) => mode === sortMode)?.[1] ?? "";
  const ViewIcon = VIEWS.find(([mode]) => mode === viewMode)?.[2] ?? List;
  const menu = useMenuButton();
  return (
    <Menu.Root {...menu.root}>
      <Menu.Trigger
        {...menu.trigger}
        aria-label={`Sort and view: ${sortLabel}`}
        data-testid="sidebar-sort"
        className="flex items-center gap-1 rounded px-2 py-1 text-sm text-fg-muted hover:text-fg"
      >
        {sortLabel}
        <ViewIcon aria-hidden className="size-4" />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content aria-label="Sort and view" align="end" sideOffset={4} loop className={MENU_SURFACE}>
          <Menu.Label className="px-3 py-1 text-xs font-bold text-fg-muted">Sort by</Menu.Label>
          <Menu.RadioGroup value={sortMode} onValueChange={(mode) => setSortMode(mode as typeof sortMode)}>
            {SORTS.map(([mode, label]) => (
              <Menu.RadioItem key={mode} value={mode} className={`flex w-full items-center justify-between text-sm ${MENU_ROW}`}>
                {label}
                <Menu.ItemIndicator>
                  <Check aria-hidden className="size-4 text-accent-bright" />
                </Menu.ItemIndicator>
              </Menu.RadioItem>
            ))}
          </Menu.RadioGroup>
          <Menu.Separator className="my-1 h-px bg-ink/10" />
          <Menu.Label className="px-3 py-1 text-xs font-bold text-fg-muted">View as</Menu.Label>
          <Menu.RadioGroup value={viewMode} onValueChange={(mode) => setViewMode(mode as typeof viewMode)}>
            {VIEWS.map(([mode, label, Icon]) => (
              <Menu.RadioItem
                key={mode}
                value={mode}
                // Choosing a view keeps the menu open, so both can be set in one go.
                onSelect={(event) => event.preventDefault()}
                className={`flex w-full items-center gap-2 text-sm ${MENU_ROW}`}
              >
                <Icon aria-hidden className="size-4" />
                <span className="flex-1 text-left">{label}</span>
                <Menu.ItemIndicator>
                  <Check aria-hidden className="size-4 text-accent-bright" />
                </Menu.ItemIndicator>
              </Menu.RadioItem>
            ))}
          </Menu.RadioGroup>
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

function SearchField({ input }: { input: RefObject<HTMLInputElement | null> }) {
  const query = useLibraryStore((s) => s.searchQuery);
  const setQuery = useLibraryStore((s) => s.setSearchQuery);
  const [open, setOpen] = useState(query !== "");
  const button = useRef<HTMLButtonElement>(null);
  // Closed from the field's own keys or its clear button, the focus would go with the field: it goes to the button in its place.
  const focusButton = useRef(false);
  useEffect(() => {
    if (open || !focusButton.current) return;
    focusButton.current = false;
    button.current?.focus();
  }, [open]);
  const close = (keepFocus = false) => {
    focusButton.current = keepFocus;
    setQuery("");
    setOpen(false);
  };
  if (!open) {
    return (
      <button
        ref={button}
        type="button"
        aria-label="Search in Your Library"
        onClick={() => setOpen(true)}
        className="rounded-full p-1.5 text-fg-muted hover:bg-ink/10 hover:text-fg"
      >
        <Search aria-hidden className="size-4" />
      </button>
    );
  }
  return (
    <div className="flex min-w-0 flex-1 items-center gap-1 rounded bg-ink/10 px-2 focus-ring-within">
      <Search aria-hidden className="size-4 shrink-0 text-fg-muted" />
      <input
        ref={input}
        autoFocus
        aria-label="Search in Your Library"
        placeholder="Search in Your Library"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            close(true);
          }
        }}
        onBlur={() => query.trim() === "" && close()}
        className="h-8 min-w-0 flex-1 bg-transparent text-sm outline-none"
      />
      {query !== "" && (
        <button type="button" aria-label="Clear search" onMouseDown={(event) => event.preventDefault()} onClick={() => close(true)} className="p-1">
          <X aria-hidden className="size-3.5" />
        </button>
      )}
    </div>
  );
}

const noShift = () => null;

type ModeButton = "library" | "size";

/**
 * The mode button that held the focus when it was pressed. The frame draws the sidebar anew for each
 * mode, so the pressed button goes and the focus with it: the new sidebar gives it to the same button.
 */
let modeButtonToRefocus: ModeButton | null = null;

function pressModeButton(which: ModeButton, event: MouseEvent<HTMLButtonElement>, change: () => void): void {
  if (event.currentTarget === document.activeElement) modeButtonToRefocus = which;
  change();
}

function refocusModeButton(which: ModeButton) {
  return (node: HTMLButtonElement | null) => {
    if (node === null || modeButtonToRefocus !== which) return;
    modeButtonToRefocus = null;
    node.focus();
  };
}

export function LibrarySidebar() {
  const library = useLibraryStore();
  // The sidebar keeps the library answer observed, so every change that settles it refreshes the store;
  // a read that failed is asked again by itself, and until one answers the store's empty values are no library.
  const answer = useQuery({ ...libraryQuery(), staleTime: SNAPSHOT_TTL_MS, retry: false });
  const availability = libraryAvailabilityOf(answer);
  const [creatingFolder, setCreatingFolder] = useState(false);
  const [width, setWidth] = useState(1000);
  const [entriesWidth, setEntriesWidth] = useState(0);
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLElement>(null);
  const searchInput = useRef<HTMLInputElement>(null);
  const firstChip = useRef<HTMLButtonElement>(null);

  // A focus to give back is taken by the button as the new sidebar is drawn, or not at all.
  useEffect(() => {
    modeButtonToRefocus = null;
  }, []);

  useEffect(() => {
    void loadAndApplyLibrarySnapshot();
  }, []);

  useEffect(() => {
    const element = root.current;
    if (!element || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(([entry]) => entry && setWidth(entry.contentRect.width));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // The width inside the entries' scroll area (without its padding and scroll bar), for the grid's columns.
  useEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(([entry]) => entry && setEntriesWidth(entry.contentRect.width));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 5 } }),
    // Space picks an entry up and drops it; Enter opens the entry.
    useSensor(KeyboardSensor, {
      coordinateGetter: sortableKeyboardCoordinates,
      keyboardCodes: { start: ["Space"], cancel: ["Escape"], end: ["Space"] },
    }),
  );

  const { isCollapsed, isExpanded, filter, viewMode, searchQuery } = library;
  const view = sidebarViewOf(library);
  // Built again only when the library or the view changes: a drag, a resize or a menu leaves a long list as it is.
  const { playlists, folders, albums, artists, likedTracksCount, sidebarOrder } = library;
  const items = useMemo(
    () => buildSidebarItems({ playlists, folders, albums, artists, likedTracksCount, sidebarOrder }, { kind: view.kind, query: view.query, sort: view.sort }),
    [playlists, folders, albums, artists, likedTracksCount, sidebarOrder, view.kind, view.query, view.sort],
  );
  const ids = useMemo(() => items.map((item) => item.id), [items]);
  const reorderable = isReorderable(view);
  const dragSpeech = useMemo(
    () => ({
      announcements: dragAnnouncements(sidebarDragWords(items, reorderable)),
      screenReaderInstructions: { draggable: DRAG_INSTRUCTIONS },
    }),
    [items, reorderable],
  );
  const narrow = width < NARROW_PX;
  const showTools = !isCollapsed && !narrow;
  const asCard = !isCollapsed && (isExpanded || viewMode === "grid");
  const trimmed = searchQuery.trim();

  const client = useQueryClient();
  const reorder = useMutation(changeOptions(reorderChange, client));
  const move = useMutation(changeOptions(moveToFolderChange, client));

  const onDragEnd = async ({ active, over }: DragEndEvent) => {
    setDraggingId(null);
    const outcome = decideDrop(items, String(active.id), over ? String(over.id) : null, reorderable);
    if (outcome === null) return;
    if (outcome.kind === "move") {
      move.mutate(
        { playlistId: outcome.playlistId, folderId: outcome.folderId },
        { onSuccess: () => useUIStore.getState().showToast(MOVED_TO_FOLDER) },
      );
      return;
    }
    reorder.mutate(outcome.order);
  };

  return (
    <div ref={root} className="flex h-full flex-col" data-testid="library-sidebar-content">
      <header className={`flex shrink-0 flex-col gap-3 px-3 pt-3 ${isCollapsed ? "items-center" : ""}`}>
        <div className={`flex items-center gap-2 ${isCollapsed ? "flex-col" : "justify-between"}`}>
          <button
            type="button"
            aria-label={isCollapsed ? "Open Your Library" : "Collapse Your Library"}
            title={isCollapsed ? "Open Your Library" : "Collapse Your Library"}
            ref={refocusModeButton("library")}
            onClick={(event) => pressModeButton("library", event, () => library.setCollapsed(!isCollapsed))}
            className="flex items-center gap-2 rounded px-1 py-1 font-bold text-fg-muted hover:text-fg"
          >
            <Library aria-hidden className="size-6" />
            {!isCollapsed && <span className="whitespace-nowrap">Your Library</span>}
          </button>
          {!isCollapsed && (
            <div className="flex items-center">
              <CreateMenu onFolder={() => setCreatingFolder(true)} />
              {!narrow && (
                <button
                  type="button"
                  aria-label={isExpanded ? "Show less of Your Library" : "Show more of Your Library"}
                  title={isExpanded ? "Show less" : "Show more"}
                  ref={refocusModeButton("size")}
                  onClick={(event) => pressModeButton("size", event, () => library.setExpanded(!isExpanded))}
                  className="rounded-full p-1.5 text-fg-muted hover:bg-ink/10 hover:text-fg"
                >
                  {isExpanded ? <Minimize2 aria-hidden className="size-4" /> : <Maximize2 aria-hidden className="size-4" />}
                </button>
              )}
            </div>
          )}
        </div>
        {showTools && (
          <div role="group" aria-label="Filter Your Library" className="flex flex-wrap items-center gap-2">
            {filter !== "all" && (
              <button
                type="button"
                aria-label="Clear filter"
                onClick={() => {
                  // The button goes as the filter clears: the focus goes to the chip in its place, not to the page.
                  firstChip.current?.focus();
                  library.setFilter("all");
                }}
                className="rounded-full bg-ink/10 p-1.5 hover:bg-ink/20"
              >
                <X aria-hidden className="size-3.5" />
              </button>
            )}
            {CHIPS.map(([kind, label], index) => (
              <button
                key={kind}
                ref={index === 0 ? firstChip : undefined}
                type="button"
                aria-pressed={filter === kind}
                onClick={() => library.setFilter(filter === kind ? "all" : kind)}
                className={`rounded-full px-3 py-1 text-sm ${filter === kind ? "bg-fg text-paper" : "bg-ink/10 hover:bg-ink/20"}`}
              >
                {label}
              </button>
            ))}
          </div>
        )}
        {showTools && (
          <div className="flex items-center justify-between gap-2">
            <SearchField input={searchInput} />
            <SortMenu />
          </div>
        )}
      </header>
      <nav ref={scroller} aria-label="Library entries" className="min-h-0 flex-1 overflow-y-auto px-2 pb-2 pt-2">
        {availability !== "ready" ? (
          <>
            {(availability === "offline" || availability === "failed") && (
              <LibraryUnavailable availability={availability} onRetry={() => void answer.refetch()} compact={isCollapsed} />
            )}
            <ul aria-hidden data-testid="sidebar-placeholder" className="flex flex-col gap-2">
              {Array.from({ length: 8 }, (_, i) => (
                <li key={i} className="flex items-center gap-3 p-2">
                  <span className="size-12 rounded bg-highlight" />
                  {!isCollapsed && <span className="h-3 w-2/3 rounded bg-highlight" />}
                </li>
              ))}
            </ul>
          </>
        ) : items.length === 0 ? (
          !isCollapsed && (
            <div className="flex flex-col items-start gap-2 p-3 text-sm text-fg-muted">
              {trimmed !== "" ? (
                <>
                  <p>Nothing in Your Library matches “{trimmed}”.</p>
                  <button
                    type="button"
                    onClick={() => {
                      // The button goes with the empty list: the focus goes to the emptied field, not to the page.
                      searchInput.current?.focus();
                      library.setSearchQuery("");
                    }}
                    className="font-bold text-fg hover:underline"
                  >
                    Clear search
                  </button>
                </>
              ) : (
                <p>Your library is empty</p>
              )}
            </div>
          )
        ) : (
          <DndContext
            sensors={sensors}
            collisionDetection={closestCenter}
            // Scrolls the list only when the pointer is right at its edge.
            autoScroll={{ threshold: { x: 0, y: 0.08 } }}
            onDragStart={({ active }) => setDraggingId(String(active.id))}
            onDragCancel={() => setDraggingId(null)}
            onDragEnd={(event) => void onDragEnd(event)}
            accessibility={dragSpeech}
          >
            <SortableContext
              items={ids}
              strategy={reorderable ? (asCard ? rectSortingStrategy : verticalListSortingStrategy) : noShift}
            >
              <WindowedEntries
                items={items}
                scrollRef={scroller}
                width={entriesWidth}
                asCard={asCard}
                isExpanded={isExpanded}
                isCollapsed={isCollapsed}
                viewMode={viewMode}
                draggingId={draggingId}
              />
            </SortableContext>
          </DndContext>
        )}
      </nav>
      <CreateFolderDialog isOpen={creatingFolder} onClose={() => setCreatingFolder(false)} />
    </div>
  );
}
