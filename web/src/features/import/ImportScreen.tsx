// "/import": bring Spotify playlists, albums and songs into Quorvane, by link,
// by public profile or by signing in with Spotify; follow the running import
// and list the earlier ones.

import { useEffect, useRef, useState, type FormEvent, type MouseEvent } from "react";
import { useQuery, type QueryKey } from "@tanstack/react-query";
import { useLocation, useNavigate } from "react-router";
import { Check, Loader2, Music } from "lucide-react";
import type { ImportJob, ImportOverview, SpotifyPlaylist } from "../../api/account-contracts";
import * as api from "../../api/endpoints";
import { entityPath } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { LoadState } from "../../components/fallbacks";
import { AppLink } from "../../components/AppLink";
import { busyButton, useFocusAfterRemoval } from "../../components/keep-focus";
import { useUIStore } from "../../components/ui-store";
import { listenForConnectCallbacks } from "../../desktop/plugins";
import type { Result } from "../../api/client";
import { runChange, THROWN_REASON, type ChangeSpec } from "../../query/change";
import { importQuery, invalidateImport, meQuery } from "../../query/queries";
import { connectSpotify } from "../connections";
import { refreshLibrarySnapshot } from "../library";
import { PAGE_SIZE, SEARCH_DEBOUNCE_MS, useDebouncedValue, useImportJob, usePlaylistsPage } from "./hooks";
import {
  cardStatus,
  finishedJobToast,
  historyCounts,
  historyDate,
  historyStatus,
  isFinished,
  jobProgress,
  pageRange,
  PLAYLIST_BUTTON,
  playlistState,
  quoted,
  type PlaylistState,
} from "./jobs";
import {
  callbackMessage,
  generalMessage,
  importReason,
  jobErrorMessage,
  linkFailureMessage,
  profileFailureMessage,
  type ImportReason,
} from "./messages";

const CALLBACK_KEYS = ["spotify_error", "spotify_connected"];

interface CallbackResult {
  error: string | null;
  justConnected: boolean;
}

/**
 * Spotify links that come back without a "state" (the running sign-in flow
 * owns those that carry one): their error or success shows here.
 */
function useSpotifyCallbacks() {
  const [result, setResult] = useState<CallbackResult | null>(null);
  const navigate = useNavigate();
  const location = useLocation();

  useEffect(
    () =>
      listenForConnectCallbacks((provider, query) => {
        if (provider !== "spotify" || query.has("state")) return;
        const error = query.get("spotify_error");
        setResult({ error, justConnected: error === null });
        void invalidateImport();
      }),
    [],
  );

  useEffect(() => {
    if (result === null) return;
    if (result.error !== null) useUIStore.getState().showError(callbackMessage(result.error));
    else if (result.justConnected) useUIStore.getState().showToast("Spotify connected.");
  }, [result]);

  useEffect(() => {
    const params = new URLSearchParams(location.search);
    if (!CALLBACK_KEYS.some((key) => params.has(key))) return;
    for (const key of CALLBACK_KEYS) params.delete(key);
    const search = params.toString();
    void navigate({ pathname: location.pathname, search: search ? `?${search}` : "" }, { replace: true });
  }, [location.pathname, location.search, navigate, result]);
}

export function ImportScreen() {
  useSpotifyCallbacks();
  const query = useQuery(importQuery());
  return (
    <div className="flex flex-col gap-8 px-8 pb-16 pt-6">
      {/* A reload that fails keeps the overview shown (and the import being followed). */}
      <LoadState isLoading={query.isPending} error={query.data ? null : query.error} onRetry={() => void query.refetch()}>
        {query.data && <ImportContent overview={query.data} />}
      </LoadState>
    </div>
  );
}

const primaryButton =
  "inline-flex items-center justify-center gap-2 rounded-full bg-accent-bright px-5 py-2 text-sm font-bold text-on-accent transition-transform hover:scale-[1.03] disabled:pointer-events-none disabled:opacity-50";
const outlineButton =
  "inline-flex items-center justify-center gap-2 rounded-full border border-border-muted px-5 py-2 text-sm font-bold transition-transform hover:scale-[1.03] disabled:pointer-events-none disabled:opacity-50 aria-disabled:opacity-50 aria-disabled:hover:scale-100";

const IMPORT_KEY = importQuery().queryKey;

/** An import call as a change that settles `touches`; a failure's reason is the import's own. */
function importChange<V, T>(send: (vars: V) => Promise<Result<T>>, touches: readonly QueryKey[]): ChangeSpec<V, { value: T }> {
  return {
    action: async (vars) => {
      const result = await send(vars);
      return result.ok ? { ok: true, value: result.value } : { ok: false, reason: importReason(result.failure, true) };
    },
    touches: () => touches,
  };
}

/** The import reason of a failed change (a thrown call is an internal error). */
const reasonOfChange = (reason: string): ImportReason => (reason === THROWN_REASON ? "internal_error" : (reason as ImportReason));

// Every start, link and disconnect changes the overview (history, connection); a disconnect also the profile answer.
const startImportChange = importChange(api.startSpotifyImport, [IMPORT_KEY]);
const startLinkImportChange = importChange(api.startSpotifyLinkImport, [IMPORT_KEY]);
const linkProfileChange = importChange(api.linkSpotifyProfile, [IMPORT_KEY]);
const disconnectChange = importChange(() => api.disconnectSpotify(), [IMPORT_KEY, meQuery().queryKey]);

function ImportContent({ overview }: { overview: ImportOverview }) {
  // The history is the ["import"] answer's: every change settles that answer.
  const history = overview.history;
  const [current, setCurrent] = useState<ImportJob | null>(() => overview.history.find((job) => !isFinished(job)) ?? null);
  const [startingId, setStartingId] = useState<string | null>(null);
  const [disconnecting, setDisconnecting] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);
  // A dismissed import's card goes with its focused Dismiss button, and a disconnect changes the
  // view, taking its focused button away.
  const noteRemoval = useFocusAfterRemoval(heading);

  const job = useImportJob(current, (finished) => {
    const { message, error } = finishedJobToast(finished);
    useUIStore.getState().showToast(message, error ? "error" : "success");
    // A finished import changed the history and the library.
    void invalidateImport();
    void refreshLibrarySnapshot();
  });

  const started = (next: ImportJob, name: string) => {
    setCurrent(next);
    useUIStore.getState().showToast(`Importing ${quoted(name)}…`);
  };

  const startFromTile = async (playlist: SpotifyPlaylist) => {
    setStartingId(playlist.id);
    const result = await runChange(startImportChange, playlist.id);
    setStartingId(null);
    if (!result.ok) {
      useUIStore.getState().showError(generalMessage(reasonOfChange(result.reason)) ?? "Could not start the import.");
      return;
    }
    started(result.value.job, playlist.name);
  };

  const startFromLink = async (link: string): Promise<boolean> => {
    const result = await runChange(startLinkImportChange, link);
    if (!result.ok) {
      useUIStore.getState().showError(linkFailureMessage(reasonOfChange(result.reason)));
      return false;
    }
    started(result.value.job, result.value.job.spotifyPlaylistName);
    return true;
  };

  const linkProfile = async (profile: string): Promise<boolean> => {
    const result = await runChange(linkProfileChange, profile);
    if (!result.ok) {
      useUIStore.getState().showError(profileFailureMessage(reasonOfChange(result.reason)));
      return false;
    }
    useUIStore.getState().showToast(`Showing public playlists of ${result.value.connectedAccountLabel}.`);
    return true;
  };

  const disconnect = async () => {
    setDisconnecting(true);
    const result = await runChange(disconnectChange, undefined);
    setDisconnecting(false);
    if (result.ok) {
      useUIStore.getState().showToast("Spotify disconnected.");
    } else {
      useUIStore.getState().showError("Could not disconnect Spotify.");
    }
  };

  const linkForm = (
    <div className="flex flex-col gap-4">
      <TextForm form={LINK_FORM} onSubmit={startFromLink} />
      {job && (
        <JobCard
          job={job}
          onDismiss={(event) => {
            noteRemoval(event);
            setCurrent(null);
          }}
        />
      )}
    </div>
  );
  const kind = overview.connectionKind === "profile" ? "profile" : "account";

  return (
    <>
      {!overview.configured ? (
        <>
          <h1 ref={heading} tabIndex={-1} className="text-3xl font-bold">
            Import your music
          </h1>
          {linkForm}
        </>
      ) : !overview.connected ? (
        <>
          <header className="flex flex-col gap-3">
            <h1 ref={heading} tabIndex={-1} className="text-3xl font-bold">
            Import your music
          </h1>
            <p className="max-w-3xl text-fg-muted">
              Bring your Spotify playlists to Quorvane. Enter your Spotify profile to pick from your public playlists,
              or paste a link to any public playlist, album or song. We build a native Quorvane playlist you fully own,
              in the same order. Nothing is streamed from Spotify, and some tracks may not be available.
            </p>
          </header>
          <TextForm form={PROFILE_FORM} onSubmit={linkProfile} />
          <p className="text-center text-sm font-bold uppercase text-fg-muted">or</p>
          {linkForm}
          <div className="flex flex-wrap items-center gap-4 rounded-xl bg-card p-5">
            <p className="flex-1 text-sm text-fg-muted">
              Private playlists need you to sign in to Spotify instead. Spotify only lets a limited number of accounts
              sign in to Quorvane for now.
            </p>
            <button type="button" className={outlineButton} onClick={() => void connectSpotify()}>
              Sign in with Spotify
            </button>
          </div>
        </>
      ) : (
        <>
          <header className="flex flex-wrap items-end gap-4">
            <div className="flex flex-1 flex-col gap-1">
              <p className="text-xs font-bold uppercase tracking-wider text-fg-muted">
                Import your music
              </p>
              <h1 ref={heading} tabIndex={-1} className="text-3xl font-bold">
                Your Spotify Playlists
              </h1>
              <p className="text-fg-muted">Bring your favorite Spotify music natively into Quorvane.</p>
              {overview.connectedAccountLabel && (
                <p className="text-sm text-fg-muted">
                  {kind === "profile" ? "Public playlists of" : "Connected as"} {overview.connectedAccountLabel}
                </p>
              )}
            </div>
            <button
              type="button"
              className={outlineButton}
              {...busyButton(disconnecting, (event) => {
                noteRemoval(event);
                void disconnect();
              })}
            >
              {disconnecting ? "Disconnecting…" : kind === "profile" ? "Change profile" : "Disconnect"}
            </button>
          </header>
          {linkForm}
          <PlaylistsArea
            kind={kind}
            renderState={(playlist) => playlistState(playlist.id, startingId, job, history)}
            anyStarting={startingId !== null}
            onStart={(playlist) => void startFromTile(playlist)}
          />
        </>
      )}
      <History jobs={history} />
    </>
  );
}

// ---------------------------------------------------------------------------
// Link and profile forms

interface FormText {
  id: string;
  label: string;
  placeholder: string;
  button: string;
  hint: string;
}

const LINK_FORM: FormText = {
  id: "import-link",
  label: "Spotify link",
  placeholder: "Paste a Spotify playlist, album or song link",
  button: "Import",
  hint: "Public playlists, albums and songs. No Spotify account needed; order is kept, and songs Quorvane can't find are skipped.",
};

const PROFILE_FORM: FormText = {
  id: "import-profile",
  label: "Spotify profile link or user id",
  placeholder: "Your Spotify profile link or user id",
  button: "Show my playlists",
  hint: "In Spotify, open your profile, then Share › Copy link to profile. No Spotify login; Quorvane lists your public playlists.",
};

function TextForm({ form, onSubmit }: { form: FormText; onSubmit: (text: string) => Promise<boolean> }) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const trimmed = text.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || busy) return;
    setBusy(true);
    try {
      if (await onSubmit(trimmed)) setText("");
    } finally {
      setBusy(false);
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-2" aria-label={form.label}>
      <label htmlFor={form.id} className="text-sm font-semibold">
        {form.label}
      </label>
      <div className="flex gap-3">
        <input
          id={form.id}
          value={text}
          onChange={(event) => setText(event.target.value)}
          placeholder={form.placeholder}
          autoComplete="off"
          spellCheck={false}
          className="min-w-0 flex-1 rounded-full bg-highlight px-5 py-2.5 text-sm"
        />
        <button type="submit" className={primaryButton} disabled={busy || trimmed === ""}>
          {busy && <Loader2 aria-hidden className="size-4 animate-spin" />}
          {form.button}
        </button>
      </div>
      <p className="text-xs text-fg-muted">{form.hint}</p>
    </form>
  );
}

// ---------------------------------------------------------------------------
// The current job

function JobCard({ job, onDismiss }: { job: ImportJob; onDismiss: (event: MouseEvent<HTMLButtonElement>) => void }) {
  const finished = isFinished(job);
  const failed = job.status === "failed";
  const progress = jobProgress(job);
  const error = jobErrorMessage(job.errorCode);
  return (
    <section aria-label="Current import" className="flex flex-col gap-3 rounded-xl bg-card p-5" data-testid="import-job">
      <div className="flex flex-wrap items-center gap-3">
        <div className="flex min-w-0 flex-1 flex-col">
          <span className="text-xs font-bold uppercase tracking-wider text-fg-muted">
            {cardStatus(job.status)}
          </span>
          <span className="truncate text-lg font-bold">{job.spotifyPlaylistName}</span>
        </div>
        {finished && (
          <>
            {job.targetPlaylistId && (
              <AppLink href={entityPath("playlist", job.targetPlaylistId)} className={primaryButton}>
                Open playlist
              </AppLink>
            )}
            <button type="button" className={outlineButton} onClick={onDismiss}>
              Dismiss
            </button>
          </>
        )}
      </div>
      <div
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={progress}
        aria-label="Import progress"
        className="h-2 overflow-hidden rounded-full bg-highlight"
      >
        <div
          className={`h-full ${failed ? "bg-red-500" : "bg-accent-bright"}`}
          style={{ width: `${progress}%` }}
        />
      </div>
      <div className="flex justify-between text-sm text-fg-muted">
        <span>
          {job.processedTracks} / {job.totalTracks} tracks processed
        </span>
        <span>{progress}%</span>
      </div>
      <dl className="flex gap-6 text-sm">
        {(
          [
            ["Matched", job.matchedTracks],
            ["Unavailable", job.unmatchedTracks],
            ["Failed", job.failedTracks],
          ] as const
        ).map(([label, value]) => (
          <div key={label} className="flex flex-col">
            <dt className="text-fg-muted">{label}</dt>
            <dd className="font-bold">{value}</dd>
          </div>
        ))}
      </dl>
      {error && <p className="text-sm text-danger">{error}</p>}
      {!finished && (
        <p className="text-sm text-fg-muted">
          You can leave this page — the import continues in the background.
        </p>
      )}
    </section>
  );
}

// ---------------------------------------------------------------------------
// The connected account's playlists

interface PlaylistsAreaProps {
  kind: "profile" | "account";
  renderState: (playlist: SpotifyPlaylist) => PlaylistState;
  anyStarting: boolean;
  onStart: (playlist: SpotifyPlaylist) => void;
}

function PlaylistsArea({ kind, renderState, anyStarting, onStart }: PlaylistsAreaProps) {
  const [search, setSearch] = useState("");
  const debounced = useDebouncedValue(search, SEARCH_DEBOUNCE_MS);
  const { page, loading, error, goTo } = usePlaylistsPage(debounced);
  const searching = debounced.trim() !== "";

  let body;
  if (loading) {
    body = (
      <div className="grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-4" aria-busy="true" data-testid="playlist-placeholders">
        {Array.from({ length: 10 }, (_, i) => (
          <div key={i} className="flex animate-pulse flex-col gap-2 rounded-lg bg-card p-3">
            <div className="aspect-square rounded-md bg-highlight" />
            <div className="h-3 w-2/3 rounded bg-highlight" />
          </div>
        ))}
      </div>
    );
  } else if (error !== null) {
    body = <EmptyState title="Could not load playlists" text={error} />;
  } else if (page.items.length === 0) {
    body = searching ? (
      <EmptyState title="No playlists match that search" text="Try a different search term." />
    ) : (
      <EmptyState
        title="No playlists found"
        text={
          kind === "profile"
            ? "This profile has no public playlists. In Spotify, open a playlist and choose Make public, then try again."
            : "This Spotify account does not have any playlists we can read."
        }
      />
    );
  } else {
    body = (
      <div className="grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-4">
        {page.items.map((playlist) => (
          <PlaylistTile
            key={playlist.id}
            playlist={playlist}
            state={renderState(playlist)}
            anyStarting={anyStarting}
            onStart={() => onStart(playlist)}
          />
        ))}
      </div>
    );
  }

  return (
    <section aria-label="Spotify playlists" className="flex flex-col gap-4">
      <input
        type="search"
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        placeholder="Search your Spotify playlists..."
        aria-label="Search your Spotify playlists"
        className="w-full max-w-md rounded-full bg-highlight px-5 py-2.5 text-sm"
      />
      {body}
      {page.total > PAGE_SIZE && (
        <nav aria-label="Pages" className="flex items-center justify-center gap-4 text-sm">
          <button
            type="button"
            className={outlineButton}
            disabled={page.offset === 0 || loading}
            onClick={() => goTo(Math.max(0, page.offset - PAGE_SIZE))}
          >
            Previous
          </button>
          <span className="tabular-nums text-fg-muted">
            {pageRange(page.offset, page.items.length, page.total)}
          </span>
          <button
            type="button"
            className={outlineButton}
            disabled={loading || page.offset + PAGE_SIZE >= page.total}
            onClick={() => goTo(page.offset + PAGE_SIZE)}
          >
            {loading && <Loader2 aria-hidden className="size-4 animate-spin" />}
            Next
          </button>
        </nav>
      )}
    </section>
  );
}

function EmptyState({ title, text }: { title: string; text: string }) {
  return (
    <div className="flex flex-col items-center gap-2 rounded-xl bg-card px-6 py-10 text-center">
      <p className="text-lg font-bold">{title}</p>
      <p className="text-sm text-fg-muted">{text}</p>
    </div>
  );
}

function PlaylistTile({
  playlist,
  state,
  anyStarting,
  onStart,
}: {
  playlist: SpotifyPlaylist;
  state: PlaylistState;
  anyStarting: boolean;
  onStart: () => void;
}) {
  const picture = playlist.imageUrl ? resolveArtworkUrl(playlist.imageUrl) : null;
  const busy = state === "starting" || state === "importing";
  const details = [
    playlist.ownerName,
    `${playlist.trackCount} ${playlist.trackCount === 1 ? "track" : "tracks"}`,
    playlist.isCollaborative ? "Collaborative" : null,
  ]
    .filter((part) => part)
    .join(" · ");
  return (
    <article
      aria-label={playlist.name}
      className="group relative flex flex-col gap-2 rounded-lg bg-card p-3 transition-colors hover:bg-highlight"
      data-state={state}
    >
      <div className="relative aspect-square overflow-hidden rounded-md bg-highlight">
        {picture ? (
          <img src={picture} alt="" className="size-full object-cover" loading="lazy" />
        ) : (
          <div className="flex size-full items-center justify-center text-fg-muted">
            <Music aria-hidden className="size-10" />
          </div>
        )}
        {state === "imported" && (
          <span
            aria-label="Imported"
            className="absolute right-2 top-2 flex size-7 items-center justify-center rounded-full bg-accent-bright text-on-accent"
          >
            <Check aria-hidden className="size-4" />
          </span>
        )}
        <button
          type="button"
          onClick={onStart}
          disabled={anyStarting || busy || state === "imported"}
          className={`${primaryButton} absolute bottom-2 left-2 right-2 ${
            busy ? "" : "opacity-0 focus-visible:opacity-100 group-hover:opacity-100"
          }`}
        >
          {busy && <Loader2 aria-hidden className="size-4 animate-spin" />}
          {PLAYLIST_BUTTON[state]}
        </button>
      </div>
      <p className="truncate font-semibold">{playlist.name}</p>
      <p className="truncate text-sm text-fg-muted">{details}</p>
    </article>
  );
}

// ---------------------------------------------------------------------------
// Earlier imports

function History({ jobs }: { jobs: readonly ImportJob[] }) {
  if (jobs.length === 0) return null;
  return (
    <section aria-label="Import history" className="flex flex-col gap-3">
      <h2 className="text-xl font-bold">Import history</h2>
      <ul className="flex flex-col divide-y divide-border-subtle">
        {jobs.map((job) => {
          const date = historyDate(job.createdAtIso);
          const error = jobErrorMessage(job.errorCode);
          return (
            <li key={job.id} className="flex items-center gap-4 py-3">
              <div className="flex min-w-0 flex-1 flex-col">
                <span className="truncate font-semibold">{job.spotifyPlaylistName}</span>
                <span className="text-sm text-fg-muted">
                  {date ? `${date} · ` : ""}
                  {historyCounts(job)}
                </span>
                {error && <span className="text-sm text-danger">{error}</span>}
              </div>
              <span className="rounded-full bg-highlight px-3 py-0.5 text-xs font-semibold">
                {historyStatus(job.status)}
              </span>
              {job.targetPlaylistId && (
                <AppLink href={entityPath("playlist", job.targetPlaylistId)} className="text-sm font-bold hover:underline">
                  Open
                </AppLink>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
