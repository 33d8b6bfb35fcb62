// The user-facing side of Connect: the picker button and its panel (the
// account's devices, the remote player's controls, moving playback), and the
// strip in the player bar while another device plays.

import { useEffect, useReducer, useRef, useState, type MouseEvent, type ReactElement } from "react";
import { AnimatePresence, m } from "framer-motion";
import { Car, Globe, Laptop, MonitorSpeaker, Pause, Play, SkipBack, SkipForward, Smartphone, Speaker, Tablet, Tv, X } from "lucide-react";
import { forgetConnectDevice } from "../../api/endpoints";
import { imageUrl } from "../../api/images";
import { busyButton, useFocusAfterRemoval, useFocusKeptOnReplace } from "../../components/keep-focus";
import { Popover } from "../../components/Popover";
import { useRunningKeys } from "../../components/running-keys";
import { useUIStore } from "../../components/ui-store";
import { answerOf, runChange, type ChangeSpec } from "../../query/change";
import type { RemotePlaybackStripProps } from "../player";
import type { ConnectClient } from "./client";
import { useConnectClient, useConnectPlayer, useConnectState } from "./ConnectProvider";
import { projectPosition } from "./describe";
import {
  clockText,
  deviceDetail,
  FORGET_FAILED,
  NOTHING_TO_MOVE,
  remotePlayer,
  thisDevice,
  UNREACHABLE,
} from "./picker";
import type { ConnectDevice } from "./records";

const QUEUE_SHOWN = 6;

/**
 * Forgetting a device: the device list is the Connect channel's (refreshed on
 * success), not a query, so the change settles no key. A failed request (the
 * call answers it, it never throws) tells the user; an answer of "not
 * forgotten" changes nothing.
 */
const forgetChange: ChangeSpec<string, { value: { forgotten: boolean } }> = {
  action: async (id) => answerOf(await forgetConnectDevice(id)),
  touches: () => [],
  onFailure: () => useUIStore.getState().showToast(FORGET_FAILED, "error"),
};

/** The time now, read again every second while `active`; `readNow` reads it at once (it may have stood still for long). */
function useTicking(active: boolean): { now: number; readNow: () => void } {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return { now, readNow: () => setNow(Date.now()) };
}

function useDevices() {
  const devices = useConnectState((s) => s.devices);
  const deviceId = useConnectState((s) => s.deviceId);
  return { devices, deviceId, self: thisDevice(devices, deviceId), remote: remotePlayer(devices, deviceId) };
}

function DeviceIcon({ type, className = "size-5" }: { type: string; className?: string }) {
  const Icon = { mobile: Smartphone, tablet: Tablet, desktop: Laptop, speaker: Speaker, tv: Tv, automobile: Car }[type] ?? Globe;
  return <Icon aria-hidden className={className} />;
}

function LevelBars() {
  return (
    <span aria-hidden className="flex h-4 items-end gap-0.5" data-testid="level-bars">
      {[0, 1, 2].map((i) => (
        <m.span
          key={i}
          className="w-1 rounded-sm bg-accent"
          animate={{ height: ["30%", "100%", "50%", "80%", "30%"] }}
          transition={{ duration: 1.1, repeat: Infinity, delay: i * 0.18 }}
        />
      ))}
    </span>
  );
}

/** Moves playback to a device; a move that did not happen is told, and true when it did. */
function move(client: ConnectClient, device: ConnectDevice): boolean {
  const outcome = client.transfer(device.id, true);
  if (outcome === "moved") return true;
  useUIStore.getState().showToast(outcome === "unreachable" ? UNREACHABLE : NOTHING_TO_MOVE, "error");
  return false;
}

/** Moves playback to a picked device and says how it went. */
function pick(client: ConnectClient, device: ConnectDevice, canMove: boolean): void {
  if (!canMove) {
    useUIStore.getState().showToast(NOTHING_TO_MOVE, "error");
    return;
  }
  if (move(client, device)) useUIStore.getState().showToast(`Playing on ${device.name}`);
}

export function DeviceBadge({ label, device, playing }: { label: string; device: ConnectDevice; playing: boolean }) {
  return (
    <div className="flex items-center gap-3 rounded-md bg-ink/5 p-3">
      <span className="text-accent">{playing ? <LevelBars /> : <DeviceIcon type={device.type} />}</span>
      <span className="min-w-0">
        <span className="block text-xs text-fg-muted">{label}</span>
        <span className="block truncate font-semibold text-accent">{device.name}</span>
      </span>
    </div>
  );
}

export interface DeviceRowProps {
  device: ConnectDevice;
  name?: string;
  now: number;
  canForget?: boolean;
  /** Its forget request runs: the remove button is busy. */
  forgetting?: boolean;
  onPick(event: MouseEvent<HTMLButtonElement>): void;
  onForget(): void;
}

export function DeviceRow({ device, name = device.name, now, canForget = true, forgetting = false, onPick, onForget }: DeviceRowProps) {
  const offline = !device.isOnline;
  return (
    <li className="group relative flex items-center">
      <button
        type="button"
        disabled={offline}
        onClick={onPick}
        className="flex min-w-0 flex-1 items-center gap-3 rounded-md px-2 py-2 text-left hover:bg-ink/10 disabled:opacity-50 disabled:hover:bg-transparent"
      >
        <DeviceIcon type={device.type} />
        <span className="min-w-0">
          <span className="block truncate text-sm">{name}</span>
          <span className="block truncate text-xs capitalize text-fg-muted">{deviceDetail(device, now)}</span>
        </span>
      </button>
      {offline && canForget && (
        <button
          type="button"
          aria-label={`Forget ${device.name}`}
          {...busyButton(forgetting, onForget)}
          className="absolute right-1 rounded p-1 opacity-0 hover:bg-ink/10 focus-visible:opacity-100 group-hover:opacity-100"
        >
          <X aria-hidden className="size-4" />
        </button>
      )}
    </li>
  );
}

export function RemoteDeviceCard({ device }: { device: ConnectDevice }) {
  const client = useConnectClient();
  const offset = useConnectState((s) => s.clockOffsetMs);
  const state = device.state;
  const { now } = useTicking(state !== null && state.isPlaying);
  const [dragged, setDragged] = useState<number | null>(null);
  if (client === null || state === null || state.track === null) return null;
  const track = state.track;
  const duration = state.durationMs > 0 ? state.durationMs : track.durationMs;
  const position = projectPosition(state, now + offset);
  const fraction = duration > 0 ? Math.min(1, position / duration) : 0;
  const send = (command: Parameters<ConnectClient["command"]>[1]) => client.command(device.id, command);
  const volume = dragged ?? Math.round(state.volume * 100);
  const release = () => {
    if (dragged === null) return;
    send({ kind: "set_volume", volume: dragged / 100 });
    setDragged(null);
  };
  const art = track.artworkUrl === null ? null : imageUrl(track.artworkUrl, 128);
  return (
    <div className="flex flex-col gap-2 rounded-md bg-ink/5 p-3" data-testid="remote-device-card">
      <div className="flex items-center gap-3">
        {art !== null ? <img src={art} alt="" className="size-12 rounded object-cover" /> : <div className="size-12 rounded bg-ink/10" />}
        <div className="min-w-0">
          <p className="truncate text-sm font-semibold">{track.title}</p>
          <p className="truncate text-xs text-fg-muted">{track.artists.map((a) => a.name).join(", ")}</p>
        </div>
      </div>
      <button
        type="button"
        aria-label="Seek"
        className="h-1.5 w-full rounded bg-ink/20"
        onClick={(event) => {
          // A press from the keyboard has no pointer position to read: it must not seek to the start.
          if (duration <= 0 || event.detail === 0) return;
          const box = event.currentTarget.getBoundingClientRect();
          const at = box.width > 0 ? Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)) : 0;
          send({ kind: "seek", positionMs: Math.round(at * duration) });
        }}
      >
        <span className="block h-full rounded bg-accent" style={{ width: `${fraction * 100}%` }} />
      </button>
      <div className="flex justify-between text-xs tabular-nums text-fg-muted">
        <span>{clockText(position)}</span>
        <span>{clockText(duration)}</span>
      </div>
      <div className="flex items-center justify-center gap-4">
        <button type="button" aria-label="Previous" onClick={() => send({ kind: "previous" })}>
          <SkipBack aria-hidden className="size-5" />
        </button>
        <button
          type="button"
          aria-label={state.isPlaying ? "Pause" : "Play"}
          className="rounded-full bg-ink p-2 text-paper"
          onClick={() => send({ kind: state.isPlaying ? "pause" : "play" })}
        >
          {state.isPlaying ? <Pause aria-hidden className="size-4" /> : <Play aria-hidden className="size-4" />}
        </button>
        <button type="button" aria-label="Next" onClick={() => send({ kind: "next" })}>
          <SkipForward aria-hidden className="size-5" />
        </button>
      </div>
      {device.supportsVolume && (
        <input
          type="range"
          min={0}
          max={100}
          step={1}
          value={volume}
          aria-label={`Volume on ${device.name}`}
          onChange={(event) => setDragged(Number(event.currentTarget.value))}
          onPointerUp={release}
          onKeyUp={release}
        />
      )}
      {state.queue.length > 0 && (
        <div>
          <p className="text-xs font-semibold">{`Next on ${device.name}`}</p>
          <ul className="text-xs text-fg-muted">
            {state.queue.slice(0, QUEUE_SHOWN).map((t, i) => (
              <li key={`${t.id}-${i}`} className="truncate">{`${t.title} · ${t.artists.map((a) => a.name).join(", ")}`}</li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

export interface DevicePickerProps {
  placement?: "up" | "down";
  variant?: "icon" | "chip";
}

export function DevicePicker({ placement = "up", variant = "icon" }: DevicePickerProps) {
  const client = useConnectClient();
  const phase = useConnectState((s) => s.phase);
  const { devices, self, remote } = useDevices();
  const localPlaying = useConnectPlayer((s) => s.isPlaying, false);
  const hasLocalTrack = useConnectPlayer((s) => s.nowPlaying !== null, false);
  const [open, setOpen] = useState(false);
  const { now, readNow } = useTicking(open);
  const forgetting = useRunningKeys<string>();
  const heading = useRef<HTMLHeadingElement>(null);
  // A picked device that starts playing leaves the list (it becomes the device listened on), and
  // taking playback back removes this device's row: the focus on the row must stay in the panel.
  const panel = () => heading.current?.closest<HTMLElement>('[role="dialog"]') ?? null;
  const notePicked = useFocusAfterRemoval(panel, "button");
  // The list and the remote player's controls change with the devices' reports: a row or a control
  // that goes with the focus on it leaves the focus in the panel.
  const keepFocus = useFocusKeptOnReplace(panel);
  if (client === null) return null;

  const onOpenChange = (opening: boolean) => {
    if (opening) {
      client.wake();
      client.refresh();
      // The clock stood still while the panel was closed.
      readNow();
    }
    setOpen(opening);
  };
  const forget = async (device: ConnectDevice) => {
    const from = document.activeElement;
    const result = await forgetting.run(device.id, () => runChange(forgetChange, device.id));
    if (!result?.ok || !result.value.forgotten) return;
    // The row goes with the refreshed list, and the focus on its Forget button would fall to the
    // page's body with the panel still open: it goes to the panel instead.
    if (from instanceof HTMLElement && from === document.activeElement) panel()?.focus();
    client.refresh();
  };
  const canMove = remote !== null || hasLocalTrack;
  const others = devices.filter((d) => d.id !== self?.id && d.id !== remote?.id);
  const noOtherOnline = !devices.some((d) => d.isOnline && d.id !== self?.id && d.id !== remote?.id);
  const label = remote !== null ? `Playing on ${remote.name}` : "Connect to a device";

  let button: ReactElement;
  if (variant === "chip") {
    const text = remote !== null ? `Playing on ${remote.name}` : self !== null ? `${self.name} · this device` : "Connect to a device";
    button = (
      <button
        type="button"
        className={`flex items-center gap-2 rounded-full px-3 py-1 text-xs ${remote !== null ? "bg-accent text-on-accent" : "bg-ink/10"}`}
      >
        <MonitorSpeaker aria-hidden className="size-4" />
        {text}
      </button>
    );
  } else {
    button = (
      <button
        type="button"
        aria-label="Connect to a device"
        title={label}
        className={`relative rounded p-1 ${remote !== null ? "text-accent" : ""}`}
      >
        <MonitorSpeaker aria-hidden className="size-5" />
        {remote !== null && <span aria-hidden className="absolute -bottom-0.5 left-1/2 size-1 -translate-x-1/2 rounded-full bg-current" />}
      </button>
    );
  }

  return (
    <Popover
      open={open}
      onOpenChange={onOpenChange}
      trigger={button}
      label="Connect to a device"
      side={placement === "up" ? "top" : "bottom"}
      className="flex w-80 flex-col gap-3 shadow-xl"
    >
      <div className="contents" onFocus={keepFocus}>
        <div className="flex items-center justify-between">
          <h2 ref={heading} className="text-base font-bold">
            Connect to a device
          </h2>
          <span
            title={phase === "open" ? "Connected" : "Connecting"}
            className={`size-2 rounded-full ${phase === "open" ? "bg-green-500" : "bg-yellow-500"}`}
          />
        </div>
        {remote !== null ? (
          <>
            <DeviceBadge label="Listening on" device={remote} playing={remote.state?.isPlaying === true} />
            <RemoteDeviceCard device={remote} />
          </>
        ) : (
          self !== null && <DeviceBadge label="Current device" device={self} playing={localPlaying} />
        )}
        <p className="text-sm font-semibold">Select another device</p>
        <ul className="max-h-64 overflow-y-auto">
          {remote !== null && self !== null && (
            <DeviceRow
              device={self}
              name={`${self.name} (this device)`}
              now={now}
              canForget={false}
              onPick={(event) => {
                notePicked(event);
                pick(client, self, canMove);
              }}
              onForget={() => {}}
            />
          )}
          {others.map((d) => (
            <DeviceRow
              key={d.id}
              device={d}
              now={now}
              forgetting={forgetting.has(d.id)}
              onPick={(event) => {
                notePicked(event);
                pick(client, d, canMove);
              }}
              onForget={() => void forget(d)}
            />
          ))}
        </ul>
        {noOtherOnline && (
          <div className="rounded-md bg-ink/5 p-3 text-sm">
            {phase === "open" ? (
              <>
                <p className="font-semibold">Don{"\u2019"}t see your device?</p>
                <p className="text-fg-muted">
                  Open Quorvane on your phone, computer or another browser, signed in to this account. It shows up here in a moment.
                </p>
              </>
            ) : (
              <p>Connecting…</p>
            )}
          </div>
        )}
      </div>
    </Popover>
  );
}

/** The Now Playing View's chip, opening downwards. */
export function DeviceChip() {
  return <DevicePicker placement="down" variant="chip" />;
}

export function RemotePlaybackBanner({ focusAfterClose = () => null }: RemotePlaybackStripProps) {
  const client = useConnectClient();
  const { self, remote } = useDevices();
  const show = client !== null && remote !== null;
  // The strip goes once playback is here again (its own "Play on this device" or a move from
  // elsewhere) or the device leaves: the focus on one of its buttons goes to the bar's control.
  const keepFocus = useFocusKeptOnReplace(focusAfterClose);
  // The strip leaves the page only once it has folded away: drawn again then, for that check.
  const [, folded] = useReducer((n: number) => n + 1, 0);
  return (
    <AnimatePresence initial={false} onExitComplete={folded}>
      {show && (
        <m.div
          key="remote"
          initial={{ height: 0 }}
          animate={{ height: "auto" }}
          exit={{ height: 0 }}
          transition={{ duration: 0.32 }}
          className="overflow-hidden bg-accent text-on-accent"
          onClick={(event) => event.stopPropagation()}
          onFocus={keepFocus}
          data-testid="remote-playback-banner"
        >
          <div className="flex items-center gap-3 px-4 py-1 text-xs font-semibold">
            {self !== null && (
              <button type="button" className="underline" onClick={() => move(client, self)}>
                Play on this device
              </button>
            )}
            <button
              type="button"
              aria-label={remote.state?.isPlaying ? `Pause on ${remote.name}` : `Play on ${remote.name}`}
              onClick={() => client.command(remote.id, { kind: remote.state?.isPlaying ? "pause" : "play" })}
            >
              {remote.state?.isPlaying ? <Pause aria-hidden className="size-3" /> : <Play aria-hidden className="size-3" />}
            </button>
            <MonitorSpeaker aria-hidden className="size-4" />
            <span>{`Playing on ${remote.name}`}</span>
          </div>
        </m.div>
      )}
    </AnimatePresence>
  );
}
