// "/friends": what friends and followed people play now and played recently,
// listening along, joining a friend's Jam, and who sees this user's listening.

import { useCallback, useEffect, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Play, Radio } from "lucide-react";
import type { FriendActivity, FriendListening } from "../../api/account-contracts";
import { fetchFriendsListening } from "../../api/endpoints";
import { pathSegment } from "../../api/ids";
import { artworkImageProps } from "../../api/images";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { AppLink } from "../../components/AppLink";
import { formatDuration } from "../collection";
import { friendsActivityQuery } from "../../query/queries";
import { useFriendActivity } from "../connect";
import { playerStore, usePlayerStore } from "../player";
import {
  activityAge,
  activityTrack,
  FRIEND_NOTICE_DELAY_MS,
  FRIENDS_CLOCK_TICK_MS,
  FRIENDS_RELOAD_MS,
  friendPosition,
  friendProgress,
  isSameListenedTrack,
  jamLabel,
  listenAlong,
  liveCount,
  serviceClockOffset,
  statusLine,
} from "./friends";
import { Avatar } from "./Avatar";
import { ListeningPrivacyMenu } from "./ListeningPrivacyMenu";

export const JAM_HOST_CONTROLS = "The Jam host controls playback";
export const FRIENDS_LOAD_FAILED = "Couldn't load your friends' listening. It retries in a minute.";
export const NO_FRIENDS_LISTENING =
  "No one is sharing their listening with you yet. Add friends or follow people, and what they play shows up here as it happens.";
export const NO_ACTIVITY = "Nothing yet. Activity appears when friends who share their listening are playing something.";

interface FriendsListeningState {
  friends: FriendListening[] | null;
  failed: boolean;
  offsetMs: number;
}

/** The "Friends listening" list: loaded by hand on mount, every minute, on becoming visible and after a friend's notice. */
export function useFriendsListening(): FriendsListeningState {
  const [state, setState] = useState<FriendsListeningState>({ friends: null, failed: false, offsetMs: 0 });
  const latestLoad = useRef(0);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const load = useCallback(async () => {
    const load = ++latestLoad.current;
    const before = Date.now();
    const result = await fetchFriendsListening().catch(() => null);
    const after = Date.now();
    // A slower, older answer never replaces a newer one.
    if (load !== latestLoad.current) return;
    if (result?.ok) {
      setState({ friends: result.value.friends, failed: false, offsetMs: serviceClockOffset(result.value.serverTimeMs, before, after) });
    } else {
      setState((current) => (current.friends === null ? { ...current, failed: true } : current));
    }
  }, []);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the list changes only once the request has answered
    void load();
    const every = setInterval(() => void load(), FRIENDS_RELOAD_MS);
    const visible = () => {
      if (document.visibilityState === "visible") void load();
    };
    document.addEventListener("visibilitychange", visible);
    return () => {
      clearInterval(every);
      document.removeEventListener("visibilitychange", visible);
      if (noticeTimer.current !== null) clearTimeout(noticeTimer.current);
      noticeTimer.current = null;
      latestLoad.current += 1;
    };
  }, [load]);

  useFriendActivity(() => {
    if (noticeTimer.current !== null) return;
    noticeTimer.current = setTimeout(() => {
      noticeTimer.current = null;
      void load();
    }, FRIEND_NOTICE_DELAY_MS);
  });

  return state;
}

/** The local time, ticking every second. */
function useDisplayClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const tick = setInterval(() => setNow(Date.now()), FRIENDS_CLOCK_TICK_MS);
    return () => clearInterval(tick);
  }, []);
  return now;
}

/** True while this user is in a Jam without the right to control playback. */
function useJamLocked(): boolean {
  return usePlayerStore((state) => state.jam !== null && !state.jam.canControlPlayback);
}

function PulseDot({ className = "" }: { className?: string }) {
  return (
    <span aria-hidden className={`relative flex size-2.5 ${className}`}>
      <span className="absolute inline-flex size-full animate-ping rounded-full bg-accent opacity-75" />
      <span className="relative inline-flex size-2.5 rounded-full bg-accent" />
    </span>
  );
}

export interface FriendCardProps {
  friend: FriendListening;
  serviceNowMs: number;
  playingTrackId: string | null;
  jamLocked: boolean;
}

export function FriendCard({ friend, serviceNowMs, playingTrackId, jamLocked }: FriendCardProps) {
  const profile = `/user/${pathSegment(friend.handle)}`;
  const name = friend.displayName;
  const track = friend.track;
  const progress = friendProgress(friend, serviceNowMs);
  const highlighted = track !== null && isSameListenedTrack(playingTrackId, track.providerTrackId);

  const play = () => {
    const along = listenAlong(friend, serviceNowMs);
    if (along === null) return;
    playerStore.getState().playTrack(along.track, {
      context: along.context,
      contextTracks: [along.track],
      startPositionMs: along.startPositionMs,
    });
  };

  return (
    <article data-testid="friend-card" aria-label={name} className="flex flex-col gap-3 rounded-lg bg-card p-4">
      <div className="flex items-center gap-3">
        <AppLink href={profile} aria-label={`${name}'s profile`} className="relative shrink-0">
          <Avatar
            url={friend.avatarUrl}
            width={128}
            className="size-12 bg-ink/10 text-lg font-bold"
            fallback={name.charAt(0).toUpperCase()}
          />
          {friend.status === "playing" && <PulseDot className="absolute -right-0.5 -top-0.5" />}
        </AppLink>
        <div className="min-w-0 flex-1">
          <AppLink href={profile} className="block truncate font-bold hover:underline">
            {name}
          </AppLink>
          <p className="flex items-center gap-2 truncate text-xs text-fg-muted">
            <span>{statusLine(friend, serviceNowMs)}</span>
            {friend.jam !== null && (
              <span className="rounded-full bg-accent/20 px-2 py-0.5 font-semibold text-accent">
                <Radio aria-hidden className="mr-1 inline size-3" />
                Jam
              </span>
            )}
          </p>
        </div>
      </div>
      {track === null ? (
        <p className="text-sm text-fg-muted">In a Jam right now.</p>
      ) : (
        <div className="flex items-center gap-3">
          <img {...artworkImageProps(track.artworkUrl, 160)} alt="" className="size-14 shrink-0 rounded object-cover" />
          <div className="min-w-0 flex-1">
            <p
              data-testid="friend-track-title"
              className={`truncate text-sm font-semibold ${highlighted ? "text-accent" : ""}`}
            >
              {track.title}
            </p>
            <p className="truncate text-xs text-fg-muted">{track.artistNames.join(", ")}</p>
            {progress !== null && (
              <div
                role="progressbar"
                aria-label={`${name}'s position`}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={Math.round(progress * 100)}
                className="mt-2 h-1 overflow-hidden rounded-full bg-ink/10"
              >
                <div className="h-full bg-accent" style={{ width: `${progress * 100}%` }} />
              </div>
            )}
            {progress !== null && (
              <p className="mt-1 flex justify-between text-[0.6875rem] tabular-nums text-fg-muted">
                <span data-testid="friend-position">{formatDuration(friendPosition(friend, serviceNowMs))}</span>
                <span>{formatDuration(track.durationMs)}</span>
              </p>
            )}
          </div>
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2">
        {track !== null && (
          <button
            type="button"
            onClick={play}
            disabled={jamLocked}
            title={jamLocked ? JAM_HOST_CONTROLS : undefined}
            className="rounded-full bg-ink px-4 py-1.5 text-xs font-bold text-paper hover:scale-[1.03] disabled:cursor-not-allowed disabled:opacity-50"
          >
            {friend.status === "recent" ? "Play" : "Listen along"}
          </button>
        )}
        {friend.jam !== null && (
          <AppLink
            href={`/jam/${pathSegment(friend.jam.joinCode)}`}
            className="rounded-full bg-ink/10 px-4 py-1.5 text-xs font-bold hover:bg-ink/15"
          >
            {" Join "}
            {jamLabel(friend.jam)}
          </AppLink>
        )}
      </div>
    </article>
  );
}

function FriendsListeningSection() {
  const { friends, failed, offsetMs } = useFriendsListening();
  const now = useDisplayClock();
  const playingTrackId = usePlayerStore((state) => state.nowPlaying?.id ?? null);
  const jamLocked = useJamLocked();
  const live = friends === null ? 0 : liveCount(friends);

  let body;
  if (friends === null && failed) {
    body = (
      <p role="alert" className="text-sm text-fg-muted">
        {FRIENDS_LOAD_FAILED}
      </p>
    );
  } else if (friends === null) {
    body = (
      <div aria-busy="true" aria-label="Loading friends" className="grid grid-cols-[repeat(auto-fill,minmax(260px,1fr))] gap-3">
        {[0, 1, 2].map((i) => (
          <div key={i} data-testid="friend-card-placeholder" className="h-40 animate-pulse rounded-lg bg-ink/5" />
        ))}
      </div>
    );
  } else if (friends.length === 0) {
    body = <p className="text-sm text-fg-muted">{NO_FRIENDS_LISTENING}</p>;
  } else {
    body = (
      <div className="grid grid-cols-[repeat(auto-fill,minmax(260px,1fr))] gap-3">
        {friends.map((friend) => (
          <FriendCard
            key={friend.userId}
            friend={friend}
            serviceNowMs={now + offsetMs}
            playingTrackId={playingTrackId}
            jamLocked={jamLocked}
          />
        ))}
      </div>
    );
  }

  return (
    <section aria-labelledby="friends-listening-title" className="flex flex-col gap-4">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div className="flex flex-col gap-2">
          <span
            data-testid="live-chip"
            className="flex w-fit items-center gap-2 rounded-full bg-ink/10 px-3 py-1 text-xs font-bold tracking-wide"
          >
            {live > 0 ? (
              <>
                <PulseDot />
                {`${live} live`}
              </>
            ) : (
              "Live"
            )}
          </span>
          <h1 id="friends-listening-title" className="text-3xl font-bold tracking-tight">
            Friends listening
          </h1>
          <p className="text-sm text-fg-muted">
            What friends and people you follow are playing, as far as each of them shares it.
          </p>
        </div>
        <ListeningPrivacyMenu />
      </header>
      {body}
    </section>
  );
}

function ActivityRow({
  entry,
  serviceNowMs,
  playingTrackId,
  jamLocked,
}: {
  entry: FriendActivity;
  serviceNowMs: number;
  playingTrackId: string | null;
  jamLocked: boolean;
}) {
  const highlighted = isSameListenedTrack(playingTrackId, entry.trackId);
  return (
    <li data-testid="activity-row" className="flex items-center gap-3 rounded-md px-2 py-2 hover:bg-ink/5">
      <img {...artworkImageProps(entry.artworkUrl)} alt="" className="size-10 shrink-0 rounded object-cover" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-semibold">{entry.actorName}</p>
        <p className={`truncate text-xs ${highlighted ? "text-accent" : "text-fg-muted"}`}>
          {`${entry.trackTitle} · ${entry.artistNames.join(", ")}`}
        </p>
      </div>
      <span className="shrink-0 text-xs tabular-nums text-fg-muted">
        {entry.isPlaying ? activityAge(entry.occurredAtMs, serviceNowMs) : formatDuration(entry.positionMs)}
      </span>
      <button
        type="button"
        aria-label={`Play ${entry.trackTitle}`}
        disabled={jamLocked}
        title={jamLocked ? JAM_HOST_CONTROLS : undefined}
        onClick={() => playerStore.getState().playTrack(activityTrack(entry))}
        className="shrink-0 rounded-full p-2 hover:bg-ink/10 disabled:cursor-not-allowed disabled:opacity-50"
      >
        <Play aria-hidden className="size-4" />
      </button>
    </li>
  );
}

function RecentActivitySection() {
  const query = useQuery(friendsActivityQuery());
  const now = useDisplayClock();
  const playingTrackId = usePlayerStore((state) => state.nowPlaying?.id ?? null);
  const jamLocked = useJamLocked();
  const data = query.data;
  // Ages are told by the service's clock: its time at the answer against the local time it arrived.
  const offsetMs = data ? data.serverTimeMs - query.dataUpdatedAt : 0;

  return (
    <section aria-labelledby="recent-activity-title" className="flex flex-col gap-2">
      <h2 id="recent-activity-title" className="text-2xl font-bold">
        Recent activity
      </h2>
      <p className="text-sm text-fg-muted">Only people who share their activity with you appear here.</p>
      <LoadState {...queryFrame(query)}>
        {data &&
          (data.entries.length === 0 ? (
            <p className="text-sm text-fg-muted">{NO_ACTIVITY}</p>
          ) : (
            <ul className="flex flex-col">
              {data.entries.map((entry) => (
                <ActivityRow
                  key={`${entry.actorId}:${entry.occurredAtMs}`}
                  entry={entry}
                  serviceNowMs={now + offsetMs}
                  playingTrackId={playingTrackId}
                  jamLocked={jamLocked}
                />
              ))}
            </ul>
          ))}
      </LoadState>
    </section>
  );
}

export function FriendsScreen() {
  return (
    <div data-screen="FriendsScreen" className="flex flex-col gap-10 px-8 pb-16 pt-6">
      <FriendsListeningSection />
      <RecentActivitySection />
    </div>
  );
}
