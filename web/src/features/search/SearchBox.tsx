// The title bar's search field: suggestions and results while typing, recent
// searches before, a combobox driven by the keyboard.

import { useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useLocation, useNavigate } from "react-router";
import { Disc3, ListMusic, Loader2, Music, Search, User, X, Compass } from "lucide-react";
import type { SearchResult } from "../../api/contracts";
import { resolveArtworkUrl } from "../../api/images";
import { normaliseQuery, searchWithCache } from "./cache";
import { useSearchHistory } from "./history";
import { Highlighted } from "./Highlighted";
import { openHref } from "./open-href";
import { usePlayById } from "../collection";
import { buildSuggestions, describeResult, isPlayableSong, type SuggestionEntry } from "./suggestions";
import { isSearchable, useSearch, UNAVAILABLE_MESSAGE } from "./useSearch";
import { AnchoredList } from "../../components/Popover";

type Option =
  | { kind: "recent"; id: string; text: string }
  | SuggestionEntry;

const KIND_ICON = { track: Music, artist: User, album: Disc3, playlist: ListMusic } as const;

/** Where a search of `text` opens. */
export function searchPagePath(text: string): string {
  return `/search?q=${encodeURIComponent(text.trim())}`;
}

/**
 * A pointer shortcut inside a suggestion. An option's content is read as its text, not as controls, so
 * this is no button: the keyboard and assistive technology reach the same things through the option
 * itself and the search page.
 */
function PointerAction({ title, onClick, className, children }: { title: string; onClick: () => void; className: string; children: ReactNode }) {
  return (
    <span
      aria-hidden
      title={title}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
      className={`cursor-pointer ${className}`}
    >
      {children}
    </span>
  );
}

function ResultArtwork({ result }: { result: SearchResult }) {
  const Icon = KIND_ICON[result.entityType];
  const round = result.entityType === "artist" ? "rounded-full" : "rounded";
  if (!result.artworkUrl) {
    return (
      <span className={`flex size-10 shrink-0 items-center justify-center bg-highlight ${round}`}>
        <Icon aria-hidden className="size-5 text-fg-muted" />
      </span>
    );
  }
  return <img src={resolveArtworkUrl(result.artworkUrl, 80)} alt="" className={`size-10 shrink-0 object-cover ${round}`} />;
}

export function SearchBox() {
  const navigate = useNavigate();
  const location = useLocation();
  const [open, setOpen] = useState(false);
  // A failed search asks again by itself only while its list is open.
  const search = useSearch("", undefined, open);
  const { recent, addRecent, removeRecent, clearRecent } = useSearchHistory();
  const player = usePlayById();
  const [active, setActive] = useState(-1);
  const input = useRef<HTMLInputElement>(null);
  const listId = useId();

  const text = search.query;
  const searchable = isSearchable(text);
  const busy = searchable && (search.status === "debouncing" || search.status === "loading");
  const entries = useMemo(() => (searchable ? buildSuggestions(text, search.response) : []), [searchable, text, search.response]);
  const current = search.responseKey === normaliseQuery(text);
  const options: Option[] = searchable
    ? search.response
      ? entries
      : []
    : recent.map((item) => ({ kind: "recent" as const, id: `recent:${item}`, text: item }));

  // Closes on a route change (path or query string).
  const route = location.pathname + location.search;
  const [seenRoute, setSeenRoute] = useState(route);
  if (seenRoute !== route) {
    setSeenRoute(route);
    setOpen(false);
    setActive(-1);
  }

  const close = () => {
    setOpen(false);
    setActive(-1);
  };

  const submit = (value: string) => {
    const trimmed = value.trim();
    if (trimmed === "") return;
    addRecent(trimmed);
    searchWithCache(trimmed).catch(() => {});
    if (location.pathname === "/search") close();
    void navigate(searchPagePath(trimmed));
  };

  const choose = (option: Option) => {
    if (option.kind === "recent") {
      search.setQuery(option.text);
      submit(option.text);
      return;
    }
    if (option.kind === "query") {
      search.setQuery(option.label);
      submit(option.label);
      return;
    }
    const result = option.result;
    close();
    if (isPlayableSong(result)) {
      void player.play(result.id, { type: "search", id: null, label: result.title }, "track");
      return;
    }
    addRecent(result.title);
    openHref(navigate, result.href);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const count = options.length;
    switch (event.key) {
      case "ArrowDown":
        event.preventDefault();
        if (!open) {
          setOpen(true);
          return;
        }
        if (count > 0) setActive((index) => (index + 1) % count);
        return;
      case "ArrowUp":
        event.preventDefault();
        if (open && count > 0) setActive((index) => (index <= 0 ? count - 1 : index - 1));
        return;
      case "Home":
      case "End":
        if (active >= 0 && count > 0) {
          event.preventDefault();
          setActive(event.key === "Home" ? 0 : count - 1);
        }
        return;
      case "Enter": {
        const option = open && active >= 0 ? options[active] : undefined;
        if (option) {
          event.preventDefault();
          choose(option);
        }
        return;
      }
      case "Escape":
        event.preventDefault();
        if (active >= 0) setActive(-1);
        else {
          close();
          input.current?.blur();
        }
        return;
      case "Tab":
        close();
        return;
    }
  };

  const firstResult = options.findIndex((option) => option.kind === "result");
  const showRecentHeader = !searchable && recent.length > 0;
  const placeholders = searchable && options.length === 0 && busy;
  const failed = searchable && options.length === 0 && search.status === "error";
  const noResults = searchable && current && search.status === "ready" && entries.length <= 1;
  const dimmed = searchable && search.responseKey !== null && !current;
  const showList = open && (showRecentHeader || searchable);

  return (
    <form
      role="search"
      className="relative min-w-0 flex-1"
      onSubmit={(event) => {
        event.preventDefault();
        submit(text);
      }}
    >
      <AnchoredList
        open={showList}
        onOpenChange={(opening) => !opening && close()}
        className="max-h-[70vh] w-[var(--radix-popover-trigger-width)] overflow-y-auto rounded-lg bg-elevated p-2 shadow-2xl ring-1 ring-ink/10"
        anchor={
          <div className="flex h-12 items-center gap-2 rounded-full bg-elevated px-4 focus-ring-within light:bg-surface">
            <Search aria-hidden className="size-5 shrink-0 text-fg-muted" />
            <input
              ref={input}
              role="combobox"
              aria-label="Search"
              aria-expanded={showList}
              aria-controls={listId}
              aria-autocomplete="list"
              aria-activedescendant={showList && active >= 0 ? `${listId}-${active}` : undefined}
              placeholder="What do you want to listen to?"
              value={text}
              onFocus={() => setOpen(true)}
              onChange={(event) => {
                search.setQuery(event.target.value);
                setOpen(true);
                setActive(-1);
              }}
              onKeyDown={onKeyDown}
              className="min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-fg-muted"
            />
            {busy ? (
              <Loader2 aria-label="Searching" role="status" className="size-5 shrink-0 animate-spin text-fg-muted" />
            ) : (
              text !== "" && (
                <button
                  type="button"
                  aria-label="Clear search"
                  onClick={() => {
                    search.setQuery("");
                    input.current?.focus();
                  }}
                  className="rounded-full p-1 text-fg-muted hover:text-fg"
                >
                  <X aria-hidden className="size-4" />
                </button>
              )
            )}
            <span aria-hidden className="h-6 w-px bg-ink/20" />
            <button
              type="button"
              aria-label="Browse"
              title="Browse"
              onClick={() => void navigate("/search")}
              className="rounded-full p-1 text-fg-muted hover:text-fg"
            >
              <Compass aria-hidden className="size-5" />
            </button>
          </div>
        }
      >
        {/* A press in the list leaves the focus in the field, which keeps the list's keys (Escape, the arrows, typing). */}
        {/* eslint-disable-next-line jsx-a11y/no-static-element-interactions -- it only keeps the focus where it is */}
        <div data-testid="search-dropdown" onMouseDown={(event) => event.preventDefault()}>
          {showRecentHeader && (
            <div className="flex items-center justify-between px-2 py-1">
              <span className="text-sm font-bold">Recent searches</span>
              <button type="button" onClick={clearRecent} className="text-xs text-fg-muted hover:underline">
                Clear all
              </button>
            </div>
          )}
          <ul id={listId} role="listbox" aria-label="Search suggestions" className={dimmed ? "opacity-60" : undefined}>
            {options.map((option, index) => (
              // eslint-disable-next-line jsx-a11y/click-events-have-key-events -- the options' keys are the combobox's (aria-activedescendant); a click picks one
              <li
                key={option.id}
                id={`${listId}-${index}`}
                role="option"
                aria-selected={index === active}
                onPointerMove={() => setActive(index)}
                onClick={() => choose(option)}
                className={`${index === firstResult && index > 0 ? "mt-1 border-t border-ink/10 pt-1" : ""}`}
              >
                <div className={`flex cursor-default items-center gap-3 rounded px-2 py-1.5 ${index === active ? "bg-highlight" : ""}`}>
                  {option.kind === "recent" && (
                    <>
                      <Search aria-hidden className="size-4 shrink-0 text-fg-muted" />
                      <span className="min-w-0 flex-1 truncate text-sm">{option.text}</span>
                      <PointerAction
                        title={`Remove "${option.text}" from recent searches`}
                        onClick={() => removeRecent(option.text)}
                        className="rounded-full p-1 text-fg-muted hover:text-fg"
                      >
                        <X className="size-4" />
                      </PointerAction>
                    </>
                  )}
                  {option.kind === "query" && (
                    <>
                      <Search aria-hidden className="size-4 shrink-0 text-fg-muted" />
                      <span className="min-w-0 flex-1 truncate text-sm text-fg-muted">
                        <Highlighted text={option.label} query={text} />
                      </span>
                    </>
                  )}
                  {option.kind === "result" && (
                    <>
                      <ResultArtwork result={option.result} />
                      <span className="flex min-w-0 flex-1 flex-col">
                        <span className="truncate text-sm text-fg-muted">
                          <Highlighted text={option.result.title} query={text} />
                        </span>
                        <span className="truncate text-xs text-fg-muted">{describeResult(option.result)}</span>
                      </span>
                      {isPlayableSong(option.result) && (
                        <PointerAction
                          title={`Go to ${option.result.title}`}
                          onClick={() => {
                            addRecent(option.result.title);
                            close();
                            openHref(navigate, option.result.href);
                          }}
                          className="rounded-full px-2 py-1 text-xs text-fg-muted hover:text-fg"
                        >
                          Go to
                        </PointerAction>
                      )}
                    </>
                  )}
                </div>
              </li>
            ))}
          </ul>
          {placeholders &&
            Array.from({ length: 3 }, (_, i) => (
              <div key={i} data-testid="search-placeholder" className="flex items-center gap-3 px-2 py-1.5">
                <div className="size-10 rounded bg-highlight" />
                <div className="h-3 w-1/2 rounded bg-highlight" />
              </div>
            ))}
          {failed && <p className="px-2 py-3 text-sm text-fg-muted">{UNAVAILABLE_MESSAGE}</p>}
          {noResults && (
            <div className="px-2 py-3">
              <p className="text-sm font-bold">No results for “{text}”</p>
              <p className="text-sm text-fg-muted">Check the spelling, or try fewer words.</p>
            </div>
          )}
        </div>
      </AnchoredList>
    </form>
  );
}
