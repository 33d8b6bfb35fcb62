// The browser round trip of an account connection: a proof key, the
// provider's authorize page opened in the desktop's browser, the wait for the
// program's own link to come back, and the completion with the service.

import type { Failure, Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { useUIStore } from "../../components/ui-store";
import {
  notifyDesktop,
  openExternalUrl,
  waitForConnectCallback,
  type ConnectProvider,
} from "../../desktop/plugins";
import type { QueryKey } from "@tanstack/react-query";
import { runChange } from "../../query/change";
import { discordSettingsQuery, importQuery, meQuery } from "../../query/queries";
import { connectionFailure, failureReason } from "./messages";
import { codeChallengeFor, createCodeVerifier } from "./proof-key";

export type ConnectionOutcome = { kind: "connected" } | { kind: "cancelled" } | { kind: "failed"; message: string };

const failed = (reason: string): ConnectionOutcome => ({ kind: "failed", message: connectionFailure(reason) });
const failedBy = (failure: Failure) => failed(failureReason(failure));

/**
 * Runs a flow as a change and reports its outcome: a toast when it failed;
 * once connected, the answers in `touches` are settled (a cancelled or failed
 * flow changed nothing).
 */
export async function runConnection(
  flow: () => Promise<ConnectionOutcome>,
  fallbackMessage: string,
  touches: readonly QueryKey[] = [],
): Promise<ConnectionOutcome> {
  let outcome: ConnectionOutcome = { kind: "failed", message: fallbackMessage };
  await runChange<void, object>(
    {
      action: async () => {
        try {
          outcome = await flow();
        } catch {
          outcome = { kind: "failed", message: fallbackMessage };
        }
        return outcome.kind === "connected" ? { ok: true } : { ok: false, reason: outcome.kind };
      },
      touches: (_, result) => (result?.ok ? touches : []),
    },
    undefined,
  );
  if (outcome.kind === "failed") useUIStore.getState().showError(outcome.message);
  return outcome;
}

interface Started {
  authorizeUrl: string;
  state: string;
}

interface ProviderSteps {
  provider: ConnectProvider;
  start: (challenge: string) => Promise<Result<Started>>;
  complete: (handoff: string, verifier: string) => Promise<Result<unknown>>;
  /** The callback's error key, and whether it is read before the state. */
  errorKey: string;
  errorBeforeState: boolean;
  notice: readonly [title: string, body: string];
}

/** The callback's verdict for this flow: a failure reason, or the hand-off code. */
function readCallback(steps: ProviderSteps, query: URLSearchParams, state: string): { reason: string } | { handoff: string } {
  const error = query.get(steps.errorKey);
  const stateMatches = query.get("state") === state;
  if (steps.errorBeforeState && error !== null) return { reason: error };
  if (!stateMatches) return { reason: "invalid_state" };
  if (error !== null) return { reason: error };
  const handoff = query.get("handoff");
  return handoff ? { handoff } : { reason: "invalid_state" };
}

async function connectionFlow(steps: ProviderSteps): Promise<ConnectionOutcome> {
  const verifier = createCodeVerifier();
  const started = await steps.start(await codeChallengeFor(verifier));
  if (!started.ok) return failedBy(started.failure);

  // The link back is never queued: listen first, open the browser once listening.
  const giveUp = new AbortController();
  const wait = waitForConnectCallback(steps.provider, undefined, giveUp.signal);
  try {
    await wait.ready;
    await openExternalUrl(started.value.authorizeUrl);
  } catch (error) {
    giveUp.abort();
    throw error;
  }
  const query = await wait;
  if (query === null) return { kind: "cancelled" };

  const verdict = readCallback(steps, query, started.value.state);
  if ("reason" in verdict) return failed(verdict.reason);
  const completed = await steps.complete(verdict.handoff, verifier);
  if (!completed.ok) return failedBy(completed.failure);
  void notifyDesktop(...steps.notice);
  return { kind: "connected" };
}

const DISCORD: ProviderSteps = {
  provider: "discord",
  start: (challenge) => api.startDiscordConnect(challenge),
  complete: (handoff, verifier) => api.completeDiscordConnect(handoff, verifier),
  errorKey: "discord_error",
  errorBeforeState: false,
  notice: ["Discord connected", "Quorvane can now show what you are listening to."],
};

const SPOTIFY: ProviderSteps = {
  provider: "spotify",
  start: (challenge) => api.startSpotifyConnect(challenge),
  complete: (handoff, verifier) => api.completeSpotifyConnect(handoff, verifier),
  errorKey: "spotify_error",
  errorBeforeState: true,
  notice: ["Spotify connected", "Pick the playlists you want to import."],
};

/** A connected Discord account shows in its settings and in the profile answer; a Spotify one in the import overview. */
export const DISCORD_TOUCHES: readonly QueryKey[] = [discordSettingsQuery().queryKey, meQuery().queryKey];
export const SPOTIFY_TOUCHES: readonly QueryKey[] = [importQuery().queryKey, meQuery().queryKey];

export const DISCORD_CONNECT_FALLBACK = "We couldn't connect Discord. Try again shortly.";
export const SPOTIFY_CONNECT_FALLBACK = "We couldn't connect Spotify. Try again shortly.";

/** Connects the user's Discord account; the outcome shows as a toast. */
export function connectDiscord(): Promise<ConnectionOutcome> {
  return runConnection(() => connectionFlow(DISCORD), DISCORD_CONNECT_FALLBACK, DISCORD_TOUCHES);
}

/** Connects the user's Spotify account for the import; the outcome shows as a toast. */
export function connectSpotify(): Promise<ConnectionOutcome> {
  return runConnection(() => connectionFlow(SPOTIFY), SPOTIFY_CONNECT_FALLBACK, SPOTIFY_TOUCHES);
}
