// The queue panel on the right of the frame: what plays and what comes next.

import { useEffect, useRef, type ReactNode } from "react";
import { AnimatePresence, m } from "framer-motion";
import { X } from "lucide-react";
import { useFocusReturn } from "../../components/focus-return";
import { useUIStore } from "../../components/ui-store";
import { playerStore, usePlayerStore } from "./playerStore";
import { QueueRow, TrackLine, UpcomingList, useQueueRowFocus } from "./QueueList";

export const QUEUE_PANEL_WIDTH = 320;

/** The queue's empty state, shared by the panel and the "/queue" screen. */
export function QueueEmpty() {
  return (
    <div className="flex flex-col items-center gap-1 px-4 py-12 text-center">
      <p className="font-semibold">Your queue is empty</p>
      <p className="text-sm text-fg-muted">Play a song to get started</p>
    </div>
  );
}

function PanelContent() {
  const nowPlaying = usePlayerStore((s) => s.nowPlaying);
  const queue = usePlayerStore((s) => s.queue);
  const queueIndex = usePlayerStore((s) => s.queueIndex);
  const upcoming = queue.slice(queueIndex + 1);
  const heading = useRef<HTMLHeadingElement>(null);
  const rowFocus = useQueueRowFocus(heading);
  return (
    <>
      <header className="flex items-center gap-2 px-4 pb-2 pt-4">
        <h2 ref={heading} tabIndex={-1} className="flex-1 text-base font-bold">
          Queue
        </h2>
        {queue.length > 0 && (
          <button
            type="button"
            aria-label="Clear queue"
            onClick={() => playerStore.getState().clearQueue()}
            className="rounded-full px-3 py-1 text-xs font-semibold text-fg-muted hover:text-fg"
          >
            Clear
          </button>
        )}
        <button
          type="button"
          aria-label="Close queue"
          title="Close queue"
          onClick={() => useUIStore.getState().closeQueuePanel()}
          className="flex size-8 items-center justify-center rounded-full text-fg-muted hover:bg-ink/10 hover:text-fg"
        >
          <X aria-hidden className="size-4" />
        </button>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">
        {nowPlaying === null && upcoming.length === 0 ? (
          <QueueEmpty />
        ) : (
          <>
            {nowPlaying !== null && (
              <section aria-labelledby="queue-now-playing" className="mb-4">
                <h3 id="queue-now-playing" className="px-2 pb-1 text-sm font-semibold">
                  Now playing
                </h3>
                <TrackLine track={nowPlaying} />
              </section>
            )}
            {upcoming.length > 0 && (
              <section aria-labelledby="queue-next">
                <h3 id="queue-next" className="px-2 pb-1 text-sm font-semibold">
                  Next in queue
                </h3>
                <UpcomingList
                  label="Next in queue"
                  upcoming={upcoming}
                  renderRow={(item, position) => (
                    <QueueRow item={item} queuePosition={queueIndex + 1 + position} focus={rowFocus} />
                  )}
                />
              </section>
            )}
          </>
        )}
      </div>
    </>
  );
}

/** The panel, sliding in while open; it closes whenever the full-screen player closes. */
export function QueuePanel() {
  const open = useUIStore((s) => s.queuePanelOpen);
  useEffect(
    () =>
      playerStore.subscribe(
        (s) => s.isFullScreen,
        (isFullScreen, was) => {
          if (was && !isFullScreen) useUIStore.getState().closeQueuePanel();
        },
      ),
    [],
  );
  return (
    <SidePanel open={open} label="Queue" testId="queue-panel" width={QUEUE_PANEL_WIDTH}>
      <PanelContent />
    </SidePanel>
  );
}

/**
 * A panel on the right of the frame that slides in while open. Closed with the focus inside (its close
 * button, Escape in the full-screen player), it gives the focus back to what had it when it opened,
 * rather than leave it to go with the panel.
 */
export function SidePanel({
  open,
  label,
  testId,
  width,
  children,
}: {
  open: boolean;
  label: string;
  testId: string;
  width: number;
  children: ReactNode;
}) {
  const panel = useRef<HTMLElement>(null);
  const { onCloseAutoFocus } = useFocusReturn(open);
  useEffect(() => {
    if (!open && panel.current?.contains(document.activeElement)) onCloseAutoFocus(new Event("close"));
  }, [open]); // eslint-disable-line react-hooks/exhaustive-deps -- at the close only
  return (
    <AnimatePresence initial={false}>
      {open && (
        <m.aside
          ref={panel}
          key={testId}
          aria-label={label}
          data-testid={testId}
          initial={{ width: 0, opacity: 0 }}
          animate={{ width, opacity: 1 }}
          exit={{ width: 0, opacity: 0 }}
          transition={{ duration: 0.2 }}
          className="flex shrink-0 flex-col overflow-hidden rounded-lg bg-surface"
        >
          <div className="flex h-full flex-col" style={{ width }}>
            {children}
          </div>
        </m.aside>
      )}
    </AnimatePresence>
  );
}
