import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import * as Dialog from "@radix-ui/react-dialog";
import { AnimatePresence, m } from "framer-motion";
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import {
  ChevronDown,
  Disc3,
  Image as ImageIcon,
  ListMusic,
  Mic2,
  Minimize2,
  MoreHorizontal,
  User,
  UserRound,
} from "lucide-react";
import type { Track } from "../../../api/contracts";
import { shortId } from "../../../api/endpoints";
import { ContextMenu, type ContextMenuState, type MenuItem } from "../../../components/ContextMenu";
import { Modal } from "../../../components/Modal";
import { useFocusReturn, type FocusReturn } from "../../../components/focus-return";
import { useUIStore } from "../../../components/ui-store";
import { DecodedArtwork } from "../Artwork";
import { EqualizerPanel } from "../equalizer/EqualizerPanel";
import { LyricsView } from "../lyrics/LyricsView";
import { Transport, VolumeControls } from "../PlayerBar";
import { playerStore, usePlayerStore } from "../playerStore";
import { MOVING_QUEUE_ROW } from "../QueueList";
import { QueuePanel } from "../QueuePanel";
import { usePlayerSlots } from "../slots";
import { copyTrackLink, useCloseWithTrack } from "../trackMenu";
import { contextHeading } from "../viewRules";
import { ArtistSide, artistDetailQuery } from "./ArtistSide";
import { bindDesktopFullScreen } from "./binding";
import { artistStageImage, backdropUrl } from "./pictures";

export type VisualMode = "artwork" | "artist";

/**
 * The full-screen player's host in the signed-in frame: binds the full-screen
 * toggle to window fullscreen while mounted and shows the view while the
 * store says so (the queue panel closes with it by its own rule).
 */
export function FullScreenPlayer() {
  const isFullScreen = usePlayerStore((s) => s.isFullScreen);
  const focusReturn = useFocusReturn(isFullScreen);
  useEffect(() => bindDesktopFullScreen(playerStore), []);
  return <AnimatePresence>{isFullScreen && <FullScreenView key="full-screen" focusReturn={focusReturn} />}</AnimatePresence>;
}

const STAGE_PICTURE = "aspect-square h-full max-h-[28rem] object-cover shadow-2xl";

const ICON_BUTTON =
  "flex size-9 items-center justify-center rounded-full text-fg/80 hover:bg-ink/10 hover:text-fg disabled:opacity-40 aria-pressed:text-accent-bright";

function firstArtistId(track: Track | null): string {
  const first = track?.artists[0];
  return first ? shortId(first.id) : "";
}


/**
 * The view. Its focus return is its host's, read as the store opens it, so that it outlives a view
 * drawn again (after the mini player).
 */
export function FullScreenView({ focusReturn }: { focusReturn: FocusReturn }) {
  const navigate = useNavigate();
  const { DevicePicker } = usePlayerSlots();
  const track = usePlayerStore((s) => s.nowPlaying);
  const context = usePlayerStore((s) => s.context);
  const toggleFullScreen = usePlayerStore((s) => s.toggleFullScreen);
  const addToQueue = usePlayerStore((s) => s.addToQueue);
  const queuePanelOpen = useUIStore((s) => s.queuePanelOpen);
  const toggleQueuePanel = useUIStore((s) => s.toggleQueuePanel);
  const [mode, setMode] = useState<VisualMode>("artwork");
  const [showLyrics, setShowLyrics] = useState(false);
  const [equalizerOpen, setEqualizerOpen] = useState(false);
  const [menu, setMenu] = useState<ContextMenuState | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  useCloseWithTrack(track?.id, closeMenu);
  const moreButton = useRef<HTMLButtonElement>(null);
  const view = useRef<HTMLDivElement>(null);
  const artistId = firstArtistId(track);
  const artist = useQuery({ ...artistDetailQuery(artistId), enabled: artistId !== "" && mode === "artist" });
  const artistImage = mode === "artist" ? artistStageImage(artist.data?.imageUrl) : null;
  const heading = contextHeading(context) ?? { eyebrow: "Now playing", title: "Quorvane" };
  const lyricsShown = showLyrics && track !== null;

  // The page behind does not scroll while the view is shown (focus is the dialog's).
  useEffect(() => {
    const body = document.body;
    const overflow = body.style.overflow;
    body.style.overflow = "hidden";
    return () => {
      body.style.overflow = overflow;
    };
  }, []);

  // Escape closes the innermost layer: a menu or dialog on top takes its own (a moved queue row too); then the
  // queue panel; then the view.
  const onEscape = (event: KeyboardEvent) => {
    event.preventDefault();
    // A queued row being moved takes the Escape itself: the move is cancelled, the panel stays.
    if (view.current?.querySelector(MOVING_QUEUE_ROW)) return;
    const ui = useUIStore.getState();
    if (ui.queuePanelOpen) ui.closeQueuePanel();
    else playerStore.getState().toggleFullScreen();
  };

  const openMenu = () => {
    const rect = moreButton.current?.getBoundingClientRect();
    const equalizer: MenuItem = { id: "equalizer", label: "Equalizer & sound", onSelect: () => setEqualizerOpen(true) };
    const items: MenuItem[] = track
      ? [
          { id: "add-to-queue", label: "Add to queue", onSelect: () => addToQueue(track) },
          {
            id: "view-artist",
            label: "View artist",
            disabled: artistId === "",
            onSelect: () => {
              toggleFullScreen();
              navigate(`/artist/${encodeURIComponent(artistId)}`);
            },
          },
          equalizer,
          { id: "separator-1", label: "", separator: true },
          { id: "copy-link", label: "Copy song link", onSelect: () => void copyTrackLink(track) },
          { id: "separator-2", label: "", separator: true },
          { id: "exit", label: "Exit full screen", onSelect: () => toggleFullScreen() },
        ]
      : [equalizer];
    setMenu({ x: rect ? rect.right - 224 : 0, y: rect ? rect.bottom + 4 : 0, items, ...(moreButton.current ? { opener: moreButton.current } : {}) });
  };

  const choose = (next: VisualMode) => {
    setMode(next);
    setShowLyrics(false);
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && toggleFullScreen()}>
      <Dialog.Content
        asChild
        aria-modal="true"
        aria-label="Now playing"
        aria-describedby={undefined}
        onEscapeKeyDown={onEscape}
        onOpenAutoFocus={focusReturn.onOpenAutoFocus}
        onCloseAutoFocus={focusReturn.onCloseAutoFocus}
        onPointerDownOutside={(event) => event.preventDefault()}
        onInteractOutside={(event) => event.preventDefault()}
      >
        <m.div
          ref={view}
          tabIndex={-1}
          data-on-media=""
          data-testid="full-screen-player"
          initial={{ y: "100%" }}
          animate={{ y: 0 }}
          exit={{ y: "100%" }}
          transition={{ type: "tween", duration: 0.25 }}
          className="fixed inset-0 z-[200] flex flex-col overflow-hidden bg-surface text-fg outline-none"
        >
          <BlurredBackdrop url={backdropUrl(artistImage ?? track?.artworkUrl)} />
          <header className="relative flex items-center gap-3 px-6 pb-2 pt-4">
            <button type="button" aria-label="Close player" title="Close player" className={ICON_BUTTON} onClick={toggleFullScreen}>
              <ChevronDown aria-hidden className="size-6" />
            </button>
            <div className="min-w-0 flex-1 text-center">
              <p className="truncate text-xs font-bold uppercase tracking-wider text-fg/70">{heading.eyebrow}</p>
              <p className="truncate text-sm font-bold">{heading.title}</p>
            </div>
            <button
              type="button"
              aria-label={lyricsShown ? "Hide lyrics" : "Lyrics"}
              title={lyricsShown ? "Hide lyrics" : "Lyrics"}
              aria-pressed={lyricsShown}
              disabled={track === null}
              className={ICON_BUTTON}
              onClick={() => setShowLyrics((shown) => !shown)}
            >
              <Mic2 aria-hidden className="size-5" />
            </button>
            <button
              type="button"
              aria-label="Show artwork"
              title="Show artwork"
              aria-pressed={mode === "artwork" && !lyricsShown}
              className={ICON_BUTTON}
              onClick={() => choose("artwork")}
            >
              <ImageIcon aria-hidden className="size-5" />
            </button>
            <button
              type="button"
              aria-label="Show artist image"
              title="Show artist image"
              aria-pressed={mode === "artist" && !lyricsShown}
              className={ICON_BUTTON}
              onClick={() => choose("artist")}
            >
              <UserRound aria-hidden className="size-5" />
            </button>
            <button
              ref={moreButton}
              type="button"
              aria-label="More options"
              title="More options"
              aria-haspopup="menu"
              className={ICON_BUTTON}
              onClick={openMenu}
            >
              <MoreHorizontal aria-hidden className="size-5" />
            </button>
            <button type="button" aria-label="Exit full screen" title="Exit full screen" className={ICON_BUTTON} onClick={toggleFullScreen}>
              <Minimize2 aria-hidden className="size-5" />
            </button>
          </header>

          <div className="relative flex min-h-0 flex-1 gap-6 px-6 pb-4">
            <div className="flex min-w-0 flex-1 flex-col gap-4">
              <div className="relative flex min-h-0 flex-1 items-center justify-center" data-testid="full-screen-stage">
                {lyricsShown && track ? (
                  <div className="absolute inset-0 mx-auto max-w-3xl">
                    <LyricsView key={track.id} trackId={track.id} />
                  </div>
                ) : mode === "artist" ? (
                  artistImage ? (
                    <DecodedArtwork url={artistImage} className={`${STAGE_PICTURE} rounded-full`} />
                  ) : (
                    <Placeholder icon={<User aria-hidden className="size-24" />} />
                  )
                ) : track?.artworkUrl ? (
                  <DecodedArtwork url={track.artworkUrl} className={`${STAGE_PICTURE} rounded-lg`} />
                ) : (
                  <Placeholder icon={<Disc3 aria-hidden className="size-24" />} />
                )}
              </div>

              <section aria-label="Player controls" className="flex flex-col gap-3">
                <div className="min-w-0">
                  <p className="truncate text-2xl font-bold">{track ? track.title : "Nothing playing"}</p>
                  <p className="truncate text-fg/70">
                    {track ? track.artists.map((a) => a.name).join(", ") : "Pick a track to start"}
                  </p>
                </div>
                <div className="flex justify-center">
                  <Transport />
                </div>
                <div className="flex items-center justify-end gap-2">
                  <button
                    type="button"
                    aria-label="Show lyrics"
                    title="Show lyrics"
                    aria-pressed={lyricsShown}
                    disabled={track === null}
                    className={ICON_BUTTON}
                    onClick={() => setShowLyrics((shown) => !shown)}
                  >
                    <Mic2 aria-hidden className="size-5" />
                  </button>
                  {DevicePicker && <DevicePicker />}
                  <VolumeControls showQueueToggle={false} />
                  <button
                    type="button"
                    aria-label="Queue"
                    title="Queue"
                    aria-pressed={queuePanelOpen}
                    className={ICON_BUTTON}
                    onClick={toggleQueuePanel}
                  >
                    <ListMusic aria-hidden className="size-5" />
                  </button>
                </div>
              </section>
            </div>

            {track !== null && track.artists.length > 0 && <ArtistSide track={track} onLeave={toggleFullScreen} />}
            <QueuePanel />
          </div>

          <ContextMenu state={menu} onClose={closeMenu} />
          <Modal isOpen={equalizerOpen} onClose={() => setEqualizerOpen(false)} title="Equalizer & sound" className="max-w-2xl">
            <EqualizerPanel compact />
          </Modal>
        </m.div>
      </Dialog.Content>
    </Dialog.Root>
  );
}

function Placeholder({ icon }: { icon: ReactNode }) {
  return (
    <div className="flex aspect-square h-full max-h-[28rem] items-center justify-center rounded-lg bg-ink/10 text-fg/50">
      {icon}
    </div>
  );
}

/** The blur drawn into the backdrop's 256 px canvas: about 64 px once the canvas is stretched over the window. */
const BACKDROP_BLUR_PX = 12;

/**
 * The picture, blurred and more saturated, behind the whole view. The blur is drawn into the canvas once
 * per picture, not applied as a style: a style's blur over the whole window is worked out again at every
 * repaint of anything above it (the seek bar, once a second), and without a GPU that costs as much as
 * the song's playback itself. It shows at 25 % over the view's dark surface, so that the lightest
 * picture stays below rgb(78, 78, 78): the view's muted marks (#B3B3B3) and a pressed toggle in any
 * accent of the palette (the dimmest, red, is 3.06:1 there) keep 3:1 over any artwork.
 */
function BlurredBackdrop({ url }: { url: string | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const context = canvas.current?.getContext("2d");
    if (!context) return;
    context.clearRect(0, 0, 256, 256);
    if (url === null) return;
    let live = true;
    const image = new Image();
    image.onload = () => {
      if (!live) return;
      const side = Math.min(image.naturalWidth, image.naturalHeight);
      // Drawn past the canvas's edges by twice the blur, so that the edges blur into the picture, not into nothing.
      const margin = 2 * BACKDROP_BLUR_PX;
      context.clearRect(0, 0, 256, 256);
      context.filter = `saturate(1.3) blur(${BACKDROP_BLUR_PX}px)`;
      context.drawImage(
        image,
        (image.naturalWidth - side) / 2,
        (image.naturalHeight - side) / 2,
        side,
        side,
        -margin,
        -margin,
        256 + 2 * margin,
        256 + 2 * margin,
      );
      context.filter = "none";
    };
    image.onerror = () => live && context.clearRect(0, 0, 256, 256);
    image.src = url;
    return () => {
      live = false;
    };
  }, [url]);
  return (
    <canvas
      ref={canvas}
      width={256}
      height={256}
      aria-hidden
      data-testid="full-screen-backdrop"
      className="pointer-events-none absolute inset-0 h-full w-full scale-110 opacity-25"
    />
  );
}
