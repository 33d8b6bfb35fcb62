import { useEffect, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { ChevronDown, ChevronRight } from "lucide-react";
import * as api from "../../api/endpoints";
import { resolveArtworkUrl } from "../../api/images";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu } from "../../components/context-menu";
import { TrackRow, useTrackMenu } from "./";
import type { PlaybackContext } from "../player";
import { recentsFirstPageQuery } from "../../query/queries";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { Page, plural } from "./common";
import { appendPage, groupEntries, toEntries, type RecentEntry } from "./recents";

const CONTEXT: PlaybackContext = { type: "playlist", id: "recents", label: "Recently Played" };
const PAGE_SIZE = 30;

export function RecentsScreen() {
  const query = useQuery(recentsFirstPageQuery());
  const [now] = useState(() => Date.now());
  const [later, setLater] = useState<{ entries: RecentEntry[]; nextOffset: number | null } | null>(null);
  const [loading, setLoading] = useState(false);
  const [folded, setFolded] = useState<ReadonlySet<number>>(new Set());
  const marker = useRef<HTMLDivElement>(null);
  const menu = useContextMenu();
  const buildMenu = useTrackMenu();

  const first = useMemo(() => (query.data ? toEntries(query.data.items, now) : []), [query.data, now]);
  const entries = later?.entries ?? first;
  const nextOffset = later ? later.nextOffset : (query.data?.nextOffset ?? null);
  const tracks = useMemo(() => entries.map((entry) => entry.track), [entries]);
  const groups = useMemo(() => groupEntries(entries), [entries]);

  const loadingRef = useRef(false);
  useEffect(() => {
    const element = marker.current;
    if (!element || nextOffset === null || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver(
      (seen) => {
        if (!seen.some((entry) => entry.isIntersecting) || loadingRef.current) return;
        loadingRef.current = true;
        setLoading(true);
        void api.fetchRecents(nextOffset, PAGE_SIZE).then((result) => {
          loadingRef.current = false;
          setLoading(false);
          // A failed page counts as the end.
          const page = result.ok ? result.value : { items: [], nextOffset: null };
          setLater({ entries: appendPage(entries, toEntries(page.items, now)), nextOffset: page.nextOffset });
        });
      },
      { rootMargin: "0px 0px 400px 0px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [nextOffset, entries, now]);

  return (
    <Page screen="RecentsScreen">
      <h1 className="px-8 pb-4 pt-6 text-3xl font-bold tracking-tight">Recently Played</h1>
      <LoadState {...queryFrame(query)}>
        <div className="flex flex-col gap-4 px-6">
          {groups.map((group) => {
            const isFolded = folded.has(group.start);
            const firstArtwork = group.entries[0]?.item.artworkUrl?.replace("150x150", "50x50") ?? null;
            return (
              <section key={group.start} aria-label={group.label}>
                <h2 className="px-2 text-xl font-bold">{group.label}</h2>
                <button
                  type="button"
                  aria-expanded={!isFolded}
                  onClick={() =>
                    setFolded((current) => {
                      const next = new Set(current);
                      if (next.has(group.start)) next.delete(group.start);
                      else next.add(group.start);
                      return next;
                    })
                  }
                  className="flex items-center gap-3 rounded px-2 py-2 text-sm text-fg-muted hover:bg-ink/5"
                >
                  {isFolded ? <ChevronRight aria-hidden className="size-4" /> : <ChevronDown aria-hidden className="size-4" />}
                  {firstArtwork && (
                    <img src={resolveArtworkUrl(firstArtwork, 64)} alt="" className="size-10 rounded object-cover" />
                  )}
                  {`${plural(group.entries.length, "song")} played`}
                </button>
                {!isFolded && (
                  <div role="grid" aria-rowcount={entries.length} className="@container">
                    {group.entries.map((entry, offset) => (
                      <TrackRow
                        key={entry.item.eventId}
                        index={group.start + offset}
                        track={entry.track}
                        variant="track"
                        showArtwork
                        contextTracks={tracks}
                        playbackContext={CONTEXT}
                        ariaRowIndex={group.start + offset + 1}
                        onRequestMenu={(event, track, info) => menu.open(event, buildMenu(track, { placement: "row", ...info }))}
                      />
                    ))}
                  </div>
                )}
              </section>
            );
          })}
          <ContextMenu state={menu.state} onClose={menu.close} />
          <div ref={marker} />
          {loading && <p className="px-2 text-sm text-fg-muted">Loading more…</p>}
          {!loading && nextOffset === null && entries.length > 0 && (
            <p className="px-2 text-sm text-fg-muted">You have reached the beginning of your history.</p>
          )}
        </div>
      </LoadState>
    </Page>
  );
}
