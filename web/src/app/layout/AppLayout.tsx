import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { MotionConfig } from "framer-motion";
import { Group, Panel, Separator, usePanelRef } from "react-resizable-panels";
import { House, Library, Search } from "lucide-react";
import { installArtworkFallback, resolveArtworkUrl } from "../../api/images";
import { AppLink } from "../../components/AppLink";
import { ScrollContainerContext } from "../../components/scroll-container";
import { AppearanceBackdrop, AppearanceSync } from "../../features/appearance";
import { JamBanner } from "../../features/jam";
import { ConnectProvider } from "../../features/connect";
import {
  FullScreenPlayer,
  NowPlayingPanel,
  PlayerBar,
  PlayerSlotsProvider,
  playerStore,
  prefetchPlayerViews,
  QueuePanel,
  usePlayerStore,
} from "../../features/player";
import { LibrarySidebar } from "../../features/sidebar";
import type { JamBannerData } from "../../features/jam";
import { SIDEBAR_SIZES, sidebarMode, sidebarSizes, useSidebarStore, type SidebarMode } from "../../features/library";
import { Footer } from "./Footer";
import { PLAYER_SLOTS } from "./player-slots";

export interface AppLayoutProps {
  children?: ReactNode;
  jam: JamBannerData | null;
  titleBar: ReactNode;
  /** The account's appearance copy; omitted, so the appearance sync fetches it. */
  appearance?: unknown;
  hidden?: boolean;
}

const MODES = Object.keys(SIDEBAR_SIZES) as SidebarMode[];

function ArtworkFallback() {
  useEffect(() => installArtworkFallback(document), []);
  useEffect(() => prefetchPlayerViews(), []);
  return null;
}

function PhoneNavigation() {
  const link = "flex flex-1 flex-col items-center gap-1 py-2 text-xs text-fg-muted";
  return (
    <nav aria-label="Main" className="flex shrink-0 border-t border-ink/10 bg-paper md:hidden">
      <AppLink href="/home" className={link}>
        <House aria-hidden className="size-5" /> Home
      </AppLink>
      <AppLink href="/search" className={link}>
        <Search aria-hidden className="size-5" /> Search
      </AppLink>
      <AppLink href="/library" className={link}>
        <Library aria-hidden className="size-5" /> Your Library
      </AppLink>
    </nav>
  );
}

/** The signed-in frame: title bar, sidebar and main panel, side panels, player bar. */
export function AppLayout({ children, jam, titleBar, appearance, hidden = false }: AppLayoutProps) {
  const mode = useSidebarStore(sidebarMode);
  const scroller = useRef<HTMLElement>(null);
  const sidebar = usePanelRef();
  const group = useRef<HTMLDivElement>(null);
  // The sidebar's limits follow the group's width (a side panel narrows it). A new width is kept
  // only when it changes some mode's limits, so the frame draws again then, not at every step of a
  // panel sliding in.
  const [groupWidth, setGroupWidth] = useState(0);
  useLayoutEffect(() => {
    const element = group.current;
    if (!element) return;
    const measure = () => {
      const width = element.getBoundingClientRect().width;
      setGroupWidth((kept) => (MODES.every((each) => sidebarSizes(each, kept) === sidebarSizes(each, width)) ? kept : width));
    };
    measure();
    // A limit that changes moves the panels: in the next frame, not inside this round of resize
    // notices (the sidebar's own observers would be told again in the same round).
    let frame = 0;
    const observer = new ResizeObserver(() => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    });
    observer.observe(element);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
    };
  }, []);
  const sizes = sidebarSizes(mode, groupWidth);
  // The full-screen player lies over the frame: what moves on its own under it stands still
  // (`data-covered`, see components/motion.ts).
  const covered = usePlayerStore((s) => s.isFullScreen);
  // The playing song's artwork, for the backdrop (blurred: a small picture does).
  const nowPlayingArtwork = usePlayerStore((s) => s.nowPlaying?.artworkUrl ?? null);
  const backdropArtwork = nowPlayingArtwork ? resolveArtworkUrl(nowPlayingArtwork, 300) : null;

  // A new mode starts from its own default size (the group would otherwise keep the main panel's).
  useEffect(() => {
    const frame = requestAnimationFrame(() => sidebar.current?.resize(SIDEBAR_SIZES[mode].defaultSize));
    return () => cancelAnimationFrame(frame);
  }, [mode, sidebar]);

  return (
    <MotionConfig reducedMotion="user">
      <ConnectProvider player={playerStore}>
        <PlayerSlotsProvider slots={PLAYER_SLOTS}>
          <ScrollContainerContext.Provider value={scroller}>
            <div
              hidden={hidden}
              data-testid="app-layout"
              className="relative isolate flex h-screen flex-col overflow-hidden text-fg"
            >
              <AppearanceSync serverCopy={appearance} />
              <AppearanceBackdrop artworkUrl={backdropArtwork} />
              {titleBar}
              <div className="flex min-h-0 flex-1 gap-2 px-2" data-covered={covered ? "" : undefined}>
                <Group id="quorvane-layout" elementRef={group} orientation="horizontal" className="min-w-0 flex-1">
                  <Panel
                    key={mode}
                    id="sidebar"
                    panelRef={sidebar}
                    defaultSize={sizes.defaultSize}
                    minSize={sizes.minSize}
                    maxSize={sizes.maxSize}
                    groupResizeBehavior={sizes.keepPixels ? "preserve-pixel-size" : "preserve-relative-size"}
                    className="max-md:hidden"
                  >
                    <aside
                      aria-label="Your Library"
                      data-frame-region="library"
                      data-testid="library-sidebar"
                      data-mode={mode}
                      className="h-full overflow-hidden rounded-lg bg-surface"
                    >
                      <LibrarySidebar />
                    </aside>
                  </Panel>
                  {mode !== "collapsed" && (
                    <Separator
                      id="sidebar-handle"
                      className="w-1.5 cursor-col-resize rounded bg-transparent transition-colors hover:bg-ink/20 max-md:hidden"
                    />
                  )}
                  <Panel id="main">
                    <main
                      ref={scroller}
                      data-frame-region="main"
                      data-testid="main-panel"
                      className="h-full overflow-y-auto rounded-lg bg-surface"
                    >
                      <ArtworkFallback />
                      {children}
                      <Footer />
                    </main>
                  </Panel>
                </Group>
                <QueuePanel />
                <NowPlayingPanel />
              </div>
              <FullScreenPlayer hidden={hidden} />
              <PhoneNavigation />
              {jam && <JamBanner {...jam} />}
              <PlayerBar />
            </div>
          </ScrollContainerContext.Provider>
        </PlayerSlotsProvider>
      </ConnectProvider>
    </MotionConfig>
  );
}
