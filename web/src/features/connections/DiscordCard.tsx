// The Discord connection of the account screen: connect or disconnect, the
// sharing switch and a preview of what Discord shows while music plays.

import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import type { QueryKey } from "@tanstack/react-query";
import { Loader2 } from "lucide-react";
import type { DiscordSettings } from "../../api/account-contracts";
import * as api from "../../api/endpoints";
import { busyButton, useFocusAfterRemoval } from "../../components/keep-focus";
import { Switch } from "../../components/Switch";
import { useUIStore } from "../../components/ui-store";
import type { Result } from "../../api/client";
import { runChange, THROWN_REASON, type ChangeSpec } from "../../query/change";
import { discordSettingsQuery } from "../../query/queries";
import { DISCORD_TOUCHES } from "./flows";
import { usePlayerStore } from "../player";
import { connectDiscord } from "./flows";
import {
  DISCORD_CONNECTED_FLASH,
  disconnectFailure,
  discordFlashMessage,
  failureReason,
  sharingFailure,
} from "./messages";
import { formatPreviewTime, previewArtwork, previewTimes } from "./preview";

/** What the account screen heard from a Discord connection link. */
export interface DiscordFlash {
  connected: boolean;
  error: string | null;
}

export interface DiscordCardProps {
  initialSettings: DiscordSettings;
  flash: DiscordFlash | null;
}

export const DISCORD_COLOUR = "#5865F2";
export const DISCONNECT_ARM_MS = 4_000;
export const CONNECTIONS_ADDRESS = "/account?tab=connections";

export function DiscordMark({ className = "size-6" }: { className?: string }) {
  return (
    <svg viewBox="0 0 24 24" aria-hidden className={className} fill="currentColor">
      <path d="M7 5.5c1.6-.7 3.2-1 5-1s3.4.3 5 1c1.9 2.6 2.9 5.6 3 9.3-1.5 1.4-3.2 2.3-5 2.7l-1-1.8c-.6.2-1.3.3-2 .3s-1.4-.1-2-.3l-1 1.8c-1.8-.4-3.5-1.3-5-2.7.1-3.7 1.1-6.7 3-9.3Zm2.7 5.3a1.4 1.5 0 1 0 0 3 1.4 1.5 0 0 0 0-3Zm4.6 0a1.4 1.5 0 1 0 0 3 1.4 1.5 0 0 0 0-3Z" />
    </svg>
  );
}

/** A Discord setting sent as a change; its failure's reason is the service's own code. */
function discordChange<V>(send: (vars: V) => Promise<Result<unknown>>, touches: readonly QueryKey[]): ChangeSpec<V, object> {
  return {
    action: async (vars) => {
      const result = await send(vars);
      return result.ok ? { ok: true } : { ok: false, reason: failureReason(result.failure) };
    },
    touches: () => touches,
  };
}

const sharingChange = discordChange((enabled: boolean) => api.updateDiscordSharing(enabled), [discordSettingsQuery().queryKey]);
const disconnectChange = discordChange(() => api.disconnectDiscord(), DISCORD_TOUCHES);
/** A thrown call has no reason the texts know. */
const knownReason = (reason: string) => (reason === THROWN_REASON ? null : reason);

const button =
  "rounded-full px-5 py-2 text-sm font-bold transition-transform hover:scale-[1.03] disabled:pointer-events-none disabled:opacity-50";

export function DiscordCard({ initialSettings: settings, flash }: DiscordCardProps) {
  const navigate = useNavigate();
  const [sharing, setSharing] = useState(settings.enabled);
  const [busy, setBusy] = useState(false);
  const [armed, setArmed] = useState(false);
  const shownFlash = useRef<DiscordFlash | null>(null);
  // A confirmed disconnect takes its button away with the connected view: the focus goes to the heading.
  const heading = useRef<HTMLHeadingElement>(null);
  const noteDisconnectGoes = useFocusAfterRemoval(heading);

  // Fresh settings from the service replace the shown value unless a change runs.
  const [seenEnabled, setSeenEnabled] = useState(settings.enabled);
  if (seenEnabled !== settings.enabled) {
    setSeenEnabled(settings.enabled);
    if (!busy) setSharing(settings.enabled);
  }

  // An armed Disconnect falls back after a while; the second press (or leaving) ends the wait.
  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => setArmed(false), DISCONNECT_ARM_MS);
    return () => clearTimeout(timer);
  }, [armed]);

  // A refusal shows at once; success only once the service says connected.
  useEffect(() => {
    if (flash === null || shownFlash.current === flash) return;
    if (flash.error !== null) useUIStore.getState().showError(discordFlashMessage(flash.error));
    else if (flash.connected && settings.connected) useUIStore.getState().showToast(DISCORD_CONNECTED_FLASH);
    else return;
    shownFlash.current = flash;
    void navigate(CONNECTIONS_ADDRESS, { replace: true, preventScrollReset: true });
  }, [flash, settings.connected, navigate]);

  const changeSharing = async (next: boolean) => {
    const previous = sharing;
    setSharing(next);
    setBusy(true);
    const result = await runChange(sharingChange, next);
    setBusy(false);
    if (!result.ok) {
      setSharing(previous);
      useUIStore.getState().showError(sharingFailure(knownReason(result.reason)));
    }
  };

  const disconnect = async () => {
    if (!armed) {
      setArmed(true);
      return;
    }
    setArmed(false);
    setBusy(true);
    const result = await runChange(disconnectChange, undefined);
    setBusy(false);
    if (result.ok) {
      setSharing(false);
      useUIStore.getState().showToast("Discord disconnected. Your listening activity is no longer shared.");
    } else {
      useUIStore.getState().showError(disconnectFailure(knownReason(result.reason)));
    }
  };

  const { configured, connected, needsReconnect } = settings;
  const sharingOn = connected && sharing;

  return (
    <section
      aria-label="Discord"
      className="flex flex-col gap-5 rounded-xl bg-card p-6"
      data-testid="discord-card"
    >
      <header className="flex items-center gap-3">
        <span className="flex size-10 items-center justify-center rounded-lg text-fg" style={{ background: DISCORD_COLOUR }}>
          <DiscordMark />
        </span>
        <div className="flex-1">
          <h3 ref={heading} tabIndex={-1} className="text-lg font-bold">
            Discord
          </h3>
          <p className="text-sm text-fg-muted">Show what you're listening to on your Discord profile.</p>
        </div>
        {busy && (
          <span role="status" aria-label="Saving" className="text-fg-muted">
            <Loader2 aria-hidden className="size-5 animate-spin" />
          </span>
        )}
      </header>

      {needsReconnect && !connected && (
        <p role="alert" className="rounded-lg bg-amber-500/15 px-4 py-3 text-sm text-warning">
          Discord access expired or was removed. Reconnect to keep sharing your listening activity.
        </p>
      )}

      {connected ? (
        <div className="flex flex-wrap items-center gap-4">
          {settings.avatarUrl ? (
            <img src={settings.avatarUrl} alt="" className="size-12 rounded-full object-cover" />
          ) : (
            <span className="flex size-12 items-center justify-center rounded-full text-fg" style={{ background: DISCORD_COLOUR }}>
              <DiscordMark />
            </span>
          )}
          <div className="flex min-w-0 flex-1 flex-col gap-1">
            <span className="truncate font-semibold">{settings.username || "Discord account"}</span>
            <StatusPill sharing={sharing} live={settings.sharingLive} />
          </div>
          <button
            type="button"
            // Busy while a change runs, yet focusable: a press does nothing.
            {...busyButton(busy, (event) => {
              if (armed) noteDisconnectGoes(event);
              void disconnect();
            })}
            className={`${button} border border-border-muted aria-disabled:opacity-50 ${armed ? "bg-red-600 text-fg" : ""}`}
          >
            {armed ? "Confirm disconnect" : "Disconnect Discord"}
          </button>
        </div>
      ) : configured ? (
        <div className="flex flex-wrap items-center gap-4">
          <p className="flex-1 text-sm text-fg-muted">
            Connect your Discord account to share what you're listening to, just like Spotify.
          </p>
          <button
            type="button"
            onClick={() => void connectDiscord()}
            // Light text on the brand colour in either theme.
            data-on-media=""
            className={`${button} text-fg`}
            style={{ background: DISCORD_COLOUR }}
          >
            {needsReconnect ? "Reconnect Discord" : "Connect Discord"}
          </button>
        </div>
      ) : (
        <div className="flex flex-wrap items-center gap-4">
          <p className="flex-1 text-sm text-fg-muted">
            Discord sharing isn't available right now. Check back soon.
          </p>
          <button type="button" disabled className={`${button} text-fg`} style={{ background: DISCORD_COLOUR }}>
            Connect Discord
          </button>
        </div>
      )}

      <div className="flex items-center gap-4 border-t border-border-subtle pt-4">
        <div className="flex-1">
          <p className="font-semibold">Share listening activity on Discord</p>
          <p className="text-sm text-fg-muted">
            {connected ? "Show what you're listening to in real time." : "Connect Discord to turn this on."}
          </p>
        </div>
        <Switch
          label="Share listening activity on Discord"
          checked={sharingOn}
          disabled={!connected || !configured}
          busy={busy}
          onChange={(next) => void changeSharing(next)}
        />
      </div>

      {connected && <Preview sharing={sharing} />}
    </section>
  );
}

function StatusPill({ sharing, live }: { sharing: boolean; live: boolean }) {
  if (sharing && live) {
    return (
      <span className="inline-flex w-fit items-center gap-2 rounded-full bg-green-500/15 px-3 py-0.5 text-xs font-semibold text-success">
        <span aria-hidden className="qvn-pulse size-2 rounded-full bg-green-400" />
        Live on Discord
      </span>
    );
  }
  return (
    <span className="inline-flex w-fit rounded-full bg-highlight px-3 py-0.5 text-xs font-semibold">
      {sharing ? "Sharing on" : "Sharing off"}
    </span>
  );
}

function Preview({ sharing }: { sharing: boolean }) {
  const track = usePlayerStore((s) => s.nowPlaying);
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const progress = usePlayerStore((s) => s.progress);
  const playerDuration = usePlayerStore((s) => s.duration);
  const paused = track !== null && !isPlaying;
  const note = !sharing
    ? "Sharing is off, so Discord won't show this."
    : paused
      ? "Paused. Discord hides your activity until you resume."
      : null;
  const { duration, elapsed } = previewTimes(progress, playerDuration, track?.durationMs ?? 0);
  const artwork = previewArtwork(track?.artworkUrl);
  const share = duration > 0 ? Math.min(100, (elapsed / duration) * 100) : 0;

  return (
    <div className="flex flex-col gap-2" data-testid="discord-preview">
      <p className="text-xs font-bold uppercase tracking-wider text-fg-muted">Preview</p>
      {/* Discord's own dark card, in either theme. */}
      <div data-on-media="" className={`flex flex-col gap-3 rounded-lg bg-[#2b2d31] p-4 text-fg ${note ? "opacity-60" : ""}`}>
        <div className="flex items-center gap-2 text-xs font-bold uppercase">
          <img src="/marketing/quorvane-icon.png" alt="" className="size-4" />
          Listening to Quorvane
        </div>
        {track === null ? (
          <div>
            <p className="font-semibold">Nothing playing</p>
            <p className="text-sm text-fg/70">Start a track and it will show up here and on your Discord profile.</p>
          </div>
        ) : (
          <div className="flex items-center gap-3">
            {artwork ? (
              <img src={artwork} alt="" className="size-16 rounded-md object-cover" data-testid="discord-preview-artwork" />
            ) : (
              <span className="flex size-16 items-center justify-center rounded-md bg-ink/10">
                <img src="/marketing/quorvane-icon.png" alt="" className="size-8" />
              </span>
            )}
            <div className="flex min-w-0 flex-1 flex-col gap-1">
              <p className="truncate font-semibold">{track.title}</p>
              <p className="truncate text-sm text-fg/70">{track.artists.map((a) => a.name).join(", ")}</p>
              <div className="flex items-center gap-2 text-xs tabular-nums text-fg/70">
                <span>{formatPreviewTime(elapsed)}</span>
                <div className="h-1 flex-1 overflow-hidden rounded-full bg-ink/20">
                  <div className="h-full bg-white" style={{ width: `${share}%` }} />
                </div>
                <span>{duration > 0 ? formatPreviewTime(duration) : "--:--"}</span>
              </div>
            </div>
          </div>
        )}
      </div>
      {note && <p className="text-sm text-fg-muted">{note}</p>}
    </div>
  );
}
