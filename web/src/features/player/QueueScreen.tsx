// The "/queue" screen: what plays and what comes next, in the main panel.

import { useRef, type KeyboardEvent } from "react";
import { useFocusAfterRemoval } from "../../components/keep-focus";
import { usePlayerSlots } from "./slots";
import { playerStore, usePlayerStore } from "./playerStore";
import { QueueEmpty } from "./QueuePanel";
import { QueueRow, TrackLine, UpcomingList, useQueueRowFocus } from "./QueueList";
import type { PlaybackContext } from "./store";

export const QUEUE_CONTEXT: PlaybackContext = { type: "queue", id: null, label: "Queue" };

export function QueueScreen() {
  const nowPlaying = usePlayerStore((s) => s.nowPlaying);
  const queue = usePlayerStore((s) => s.queue);
  const queueIndex = usePlayerStore((s) => s.queueIndex);
  const { TrackRow } = usePlayerSlots();
  const upcoming = queue.slice(queueIndex + 1);
  const heading = useRef<HTMLHeadingElement>(null);
  // A row played from the keyboard leaves the upcoming list (it is what plays now), and Clear queue
  // goes with the list: the focus goes to the row now in its place, else to the heading.
  const rowFocus = useQueueRowFocus(heading);
  const noteRowGoes = useFocusAfterRemoval(heading, '[role="row"]');
  const noteRowKey = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "Enter") noteRowGoes(event);
  };
  const noteClearGoes = useFocusAfterRemoval(heading);

  if (nowPlaying === null && upcoming.length === 0) {
    return (
      <section className="px-8 pb-16 pt-6" data-screen="QueueScreen">
        <QueueEmpty />
      </section>
    );
  }
  return (
    <section className="px-8 pb-16 pt-6" data-screen="QueueScreen">
      <div className="mb-6 flex items-center gap-4">
        <h1 ref={heading} tabIndex={-1} className="flex-1 text-3xl font-bold tracking-tight">
          Queue
        </h1>
        {upcoming.length > 0 && (
          <button
            type="button"
            onClick={(event) => {
              noteClearGoes(event);
              playerStore.getState().clearQueue();
            }}
            className="rounded-full border border-ink/30 px-4 py-1.5 text-sm font-semibold hover:border-ink"
          >
            Clear queue
          </button>
        )}
      </div>
      {nowPlaying !== null && (
        <section aria-labelledby="queue-screen-now" className="mb-8">
          <h2 id="queue-screen-now" className="mb-2 text-lg font-bold">
            Now playing
          </h2>
          {TrackRow ? (
            <TrackRow track={nowPlaying} index={0} playbackContext={QUEUE_CONTEXT} />
          ) : (
            <TrackLine track={nowPlaying} />
          )}
        </section>
      )}
      {upcoming.length > 0 && (
        <section aria-labelledby="queue-screen-next">
          <h2 id="queue-screen-next" className="mb-2 text-lg font-bold">
            Next in queue
          </h2>
          <UpcomingList
            label="Next in queue"
            upcoming={upcoming}
            renderRow={(item, position) =>
              TrackRow ? (
                <div onClickCapture={noteRowGoes} onKeyDownCapture={noteRowKey}>
                  <TrackRow
                    track={item.track}
                    index={position}
                    isCurrent={false}
                    onPlay={() => playerStore.getState().jumpToQueueIndex(queueIndex + 1 + position)}
                  />
                </div>
              ) : (
                <QueueRow item={item} queuePosition={queueIndex + 1 + position} focus={rowFocus} />
              )
            }
          />
        </section>
      )}
    </section>
  );
}
