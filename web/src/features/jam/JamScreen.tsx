// "/jam": start or join a room, or run the room the user is in.

import { useRef, useState, type FormEvent, type ReactNode } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Music, Pause, Play, Radio, X } from "lucide-react";
import { resolveArtworkUrl } from "../../api/images";
import { bindingFromSeed } from "../../api/jam-binding";
import type { JamSeed } from "../../api/account-contracts";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { FormMessage } from "../../components/FormMessage";
import { busyButton, useFocusAfterRemoval, useFocusKeptOnReplace, type NoteRemoval } from "../../components/keep-focus";
import { Switch } from "../../components/Switch";
import { useRunningKeys } from "../../components/running-keys";
import { useUIStore } from "../../components/ui-store";
import { useSession } from "../../query/session";
import { jamSummaryQuery, type JamSummary } from "../../query/queries";
import { jamBinding } from "../player";
import {
  cleanJoinCodeInput,
  endJamRoom,
  isJoinCode,
  JOIN_CODE_MAX_LENGTH,
  joinFailureText,
  joinJamRoom,
  jamStatusLabel,
  leaveJamRoom,
  removeJamMember,
  sendJamChange,
  setJamPermissions,
  startFailureText,
  startJamRoom,
} from "./actions";
import { InvitePanel } from "./InvitePanel";

const primaryButton =
  "rounded-full bg-accent-bright px-6 py-2.5 text-sm font-bold text-on-accent hover:scale-[1.03] disabled:opacity-50 disabled:hover:scale-100 aria-disabled:opacity-50 aria-disabled:hover:scale-100";
const secondaryButton =
  "rounded-full border border-ink/30 px-5 py-2 text-sm font-bold hover:border-ink disabled:opacity-50 aria-disabled:opacity-50";
const card = "flex flex-col gap-4 rounded-xl bg-elevated p-6";
const muted = "text-fg-muted";

/** Binds the player to a room just started or joined. */
export function bindRoom(seed: JamSeed): void {
  jamBinding.bindJam(bindingFromSeed(seed, Date.now()));
}

const toast = () => useUIStore.getState();

export function JamScreen() {
  const { user } = useSession();
  const summary = useQuery(jamSummaryQuery(user?.id ?? null, useQueryClient()));
  const heading = useRef<HTMLHeadingElement>(null);
  // Starting, joining, leaving or ending replaces the panel with the focused button in it.
  const notePanelGoes = useFocusAfterRemoval(heading);
  // The room can also go from under the user (the host ends it, the user is removed): the panel
  // holding the focus is replaced without a press here, and the focus would fall to the page's body.
  const keepFocusOnReplace = useFocusKeptOnReplace(heading);

  return (
    <div
      className="flex flex-col gap-6 px-6 pb-16 pt-6"
      data-screen="JamScreen"
      onFocus={keepFocusOnReplace}
    >
      <header className="flex flex-col gap-1">
        <p className={`text-xs font-bold uppercase tracking-widest ${muted}`}>Live Sessions</p>
        <h1 ref={heading} tabIndex={-1} className="text-4xl font-bold tracking-tight">
          Jam
        </h1>
        <p className={`max-w-2xl text-sm ${muted}`}>
          Listen together in perfect sync. Everyone in the room hears the same moment of the same track.
        </p>
      </header>
      <LoadState {...queryFrame(summary)}>
        {summary.data ? <RoomPanel summary={summary.data} onPanelGoes={notePanelGoes} /> : <StartJoinPanel onPanelGoes={notePanelGoes} />}
      </LoadState>
    </div>
  );
}

function StartJoinPanel({ onPanelGoes }: { onPanelGoes: NoteRemoval }) {
  const [starting, setStarting] = useState(false);
  const [joining, setJoining] = useState(false);
  const [code, setCode] = useState("");
  const [codeError, setCodeError] = useState<string | null>(null);

  const start = async () => {
    if (starting) return;
    setStarting(true);
    const result = await sendJamChange(() => startJamRoom(), (started) => bindRoom(started.seed));
    setStarting(false);
    if (!result.ok) {
      toast().showError(startFailureText(result.reason));
      return;
    }
    toast().showToast("Jam started");
  };

  const join = async (event: FormEvent) => {
    event.preventDefault();
    if (joining) return;
    if (!isJoinCode(code)) {
      setCodeError("Enter the 6–12 character code from the Jam host.");
      return;
    }
    setCodeError(null);
    setJoining(true);
    const result = await sendJamChange(() => joinJamRoom(code, "local"), (joined) => bindRoom(joined.seed));
    setJoining(false);
    if (!result.ok) toast().showError(joinFailureText(result.reason));
  };

  return (
    <div className="grid gap-4 md:grid-cols-2">
      <section aria-labelledby="jam-start-heading" className={card}>
        <h2 id="jam-start-heading" className="text-2xl font-bold">
          Start a Jam
        </h2>
        <p className={`text-sm ${muted}`}>Open a room, share the link, and everyone hears the same track at the same moment.</p>
        <div>
          <button
            type="button"
            {...busyButton(starting, (event) => {
              onPanelGoes(event);
              void start();
            })}
            className={primaryButton}
          >
            {starting ? "Working…" : "Start a Jam"}
          </button>
        </div>
      </section>
      <section aria-labelledby="jam-join-heading" className={card}>
        <h2 id="jam-join-heading" className="text-2xl font-bold">
          Join with a code
        </h2>
        <p className={`text-sm ${muted}`}>Already invited? Enter the 6-12 character code the host shared with you.</p>
        <form
          onSubmit={(event) => {
            onPanelGoes(event);
            void join(event);
          }}
          className="flex flex-col gap-2"
          noValidate
        >
          <label htmlFor="jam-code" className="text-sm font-bold">
            Jam code
          </label>
          <div className="flex gap-2">
            <input
              id="jam-code"
              value={code}
              placeholder="ABC12345"
              maxLength={JOIN_CODE_MAX_LENGTH}
              autoComplete="off"
              spellCheck={false}
              aria-invalid={codeError !== null}
              aria-describedby={codeError ? "jam-code-error" : undefined}
              onChange={(event) => {
                setCode(cleanJoinCodeInput(event.target.value));
                setCodeError(null);
              }}
              className="min-w-0 flex-1 rounded-md bg-highlight px-3 py-2 font-mono tracking-widest placeholder:text-fg-muted"
            />
            <button type="submit" disabled={code.length < 6} {...busyButton(joining)} className={primaryButton}>
              Join
            </button>
          </div>
          {codeError && (
            <div id="jam-code-error">
              <FormMessage tone="error" message={codeError} />
            </div>
          )}
        </form>
      </section>
    </div>
  );
}

function Chip({ children }: { children: ReactNode }) {
  return <span className="inline-flex items-center gap-1.5 rounded-full bg-ink/10 px-3 py-1 text-xs font-bold">{children}</span>;
}

function RoomPanel({ summary, onPanelGoes }: { summary: JamSummary; onPanelGoes: NoteRemoval }) {
  const [inviteShown, setInviteShown] = useState(true);
  const inviteButton = useRef<HTMLButtonElement>(null);
  const [closing, setClosing] = useState(false);
  const changing = useRunningKeys<"control" | "queue">();
  const removing = useRunningKeys<string>();
  const membersHeading = useRef<HTMLHeadingElement>(null);
  const noteMemberGoes = useFocusAfterRemoval(membersHeading, "button[data-remove-member]");
  const isHost = summary.role === "host";

  const close = async () => {
    if (closing) return;
    setClosing(true);
    const result = await sendJamChange(isHost ? endJamRoom : leaveJamRoom, () => jamBinding.leaveJam());
    setClosing(false);
    if (!result.ok) {
      toast().showError(isHost ? "Could not end this Jam." : "Could not leave this Jam.");
      return;
    }
    toast().showToast(isHost ? "Jam ended" : "You left the Jam");
  };

  const toggle = async (which: "control" | "queue") => {
    const result = await changing.run(which, () =>
      sendJamChange(() =>
        setJamPermissions(
          which === "control" ? { guestsCanControlPlayback: !summary.guestsCanControlPlayback } : { guestsCanAddToQueue: !summary.guestsCanAddToQueue },
        ),
      ),
    );
    if (result !== null && !result.ok) toast().showError("Could not update Jam permissions.");
  };

  const remove = async (userId: string, name: string) => {
    const result = await removing.run(userId, () => sendJamChange(() => removeJamMember(userId)));
    if (result === null) return;
    if (!result.ok) {
      toast().showError(`Could not remove ${name}.`);
      return;
    }
    toast().showToast(`${name} was removed from the Jam`);
  };

  const facts: { label: string; value: string; which: "control" | "queue" | null; checked: boolean; switchLabel: string }[] = [
    { label: "Join code", value: summary.joinCode, which: null, checked: false, switchLabel: "" },
    {
      label: "Guest playback",
      value: summary.guestsCanControlPlayback ? "Everyone can control" : "Host only",
      which: "control",
      checked: summary.guestsCanControlPlayback,
      switchLabel: "Allow guests to control playback",
    },
    {
      label: "Guest queue",
      value: summary.guestsCanAddToQueue ? "Open to all" : "Host only",
      which: "queue",
      checked: summary.guestsCanAddToQueue,
      switchLabel: "Allow guests to manage the queue",
    },
  ];

  return (
    <div className="flex flex-col gap-6" data-testid="jam-room">
      <section className={card} aria-labelledby="jam-room-title">
        <div className="flex flex-wrap gap-2">
          <Chip>
            <Radio aria-hidden className="size-3.5 text-accent-bright" /> Live
          </Chip>
          <Chip>
            {summary.isPlaying ? <Pause aria-hidden className="size-3.5" /> : <Play aria-hidden className="size-3.5" />}
            {jamStatusLabel(summary.status)}
          </Chip>
          <Chip>{summary.participantCount} listening</Chip>
        </div>
        <div className="flex flex-col gap-1">
          <h2 id="jam-room-title" className="text-3xl font-bold">
            {summary.name || "Your Jam"}
          </h2>
          <p className={`text-sm ${muted}`}>
            You are the <span className="capitalize">{summary.role}</span> of this room.
          </p>
        </div>
        <div className="flex flex-wrap gap-2">
          <button
            ref={inviteButton}
            type="button"
            aria-pressed={inviteShown}
            onClick={() => setInviteShown((shown) => !shown)}
            className={secondaryButton}
          >
            Invite Friends
          </button>
          <button
            type="button"
            {...busyButton(closing, (event) => {
              onPanelGoes(event);
              void close();
            })}
            className={secondaryButton}
          >
            {isHost ? "End Jam" : "Leave Jam"}
          </button>
        </div>
        <dl className="grid gap-3 sm:grid-cols-3">
          {facts.map((fact) => (
            <div key={fact.label} className="flex items-center justify-between gap-3 rounded-lg bg-ink/5 px-4 py-3">
              <div className="flex min-w-0 flex-col">
                <dt className={`text-xs ${muted}`}>{fact.label}</dt>
                <dd className={fact.which === null ? "font-mono font-bold tracking-widest" : "font-bold"}>{fact.value}</dd>
              </div>
              {isHost && fact.which !== null && (
                <Switch
                  checked={fact.checked}
                  label={fact.switchLabel}
                  busy={fact.which !== null && changing.has(fact.which)}
                  onChange={() => void toggle(fact.which as "control" | "queue")}
                />
              )}
            </div>
          ))}
        </dl>
      </section>
      {inviteShown && (
        <InvitePanel
          joinCode={summary.joinCode}
          onDismiss={() => {
            // The dismiss button goes with the panel: the focus goes to the button that shows it again.
            setInviteShown(false);
            inviteButton.current?.focus();
          }}
        />
      )}
      <section aria-labelledby="jam-members-heading" className={card}>
        <h2 id="jam-members-heading" ref={membersHeading} tabIndex={-1} className="text-xl font-bold">
          In this Jam
        </h2>
        <ul className="flex flex-col gap-2">
          {summary.members.map((member) => {
            const name = member.displayName || member.handle;
            const isRoomHost = member.userId === summary.hostUserId;
            return (
              <li key={member.userId} className="flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-ink/5" data-testid="jam-member">
                {member.avatarUrl ? (
                  <img src={resolveArtworkUrl(member.avatarUrl, 96)} alt="" className="size-10 rounded-full object-cover" />
                ) : (
                  <span aria-hidden className="flex size-10 items-center justify-center rounded-full bg-ink/10">
                    <Music className="size-5" />
                  </span>
                )}
                <span
                  aria-hidden
                  data-connected={member.isConnected}
                  className={`size-2 shrink-0 rounded-full ${member.isConnected ? "bg-accent-bright" : "bg-ink/30"}`}
                />
                <div className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate font-bold">{name}</span>
                  <span className={`text-xs ${muted}`}>
                    {isRoomHost ? "Host" : "Guest"}
                    {member.isConnected ? "" : " · Offline"}
                  </span>
                </div>
                {isHost && !isRoomHost && (
                  <button
                    type="button"
                    aria-label={`Remove ${name} from the Jam`}
                    data-remove-member=""
                    {...busyButton(removing.has(member.userId), (event) => {
                      noteMemberGoes(event);
                      void remove(member.userId, name);
                    })}
                    className={`rounded-full p-1.5 ${muted} hover:bg-ink/10 hover:text-fg aria-disabled:opacity-40`}
                  >
                    <X aria-hidden className="size-4" />
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      </section>
    </div>
  );
}
