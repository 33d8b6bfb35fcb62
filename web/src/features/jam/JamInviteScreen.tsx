// "/jam/:joinCode": the target of invite links and QR codes; asks where the
// room should play and joins it.

import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useNavigate, useParams } from "react-router";
import { resolveArtworkUrl } from "../../api/images";
import type { JamInvite } from "../../api/account-contracts";
import { LoadState } from "../../components/fallbacks";
import { Modal } from "../../components/Modal";
import { useUIStore } from "../../components/ui-store";
import { jamInviteQuery } from "../../query/queries";
import { inviteJoinFailureText, joinJamRoom, lookupJamInvite, sendJamChange } from "./actions";
import { bindRoom } from "./JamScreen";

export function JamInviteScreen() {
  const code = useParams().joinCode ?? "";
  const invite = useQuery(jamInviteQuery(code, lookupJamInvite));
  return (
    <div className="flex flex-col gap-6 px-6 pb-16 pt-6" data-screen="JamInviteScreen">
      <LoadState isLoading={code !== "" && invite.isPending}>
        {invite.data ? (
          // A new link (a deep link while the dialog is open) starts its own choice and its own join.
          <InviteDialog key={code} invite={invite.data} />
        ) : (
          <p role="status" className="py-16 text-center text-lg text-fg-muted">
            That Jam invite is no longer valid.
          </p>
        )}
      </LoadState>
    </div>
  );
}

type Mode = "local" | "remote";

function InviteDialog({ invite }: { invite: JamInvite }) {
  const navigate = useNavigate();
  const [mode, setMode] = useState<Mode>("local");
  const [busy, setBusy] = useState(false);
  const host = invite.hostDisplayName;
  const leave = () => void navigate("/home", { replace: true });

  const join = async () => {
    if (busy) return;
    setBusy(true);
    const result = await sendJamChange(() => joinJamRoom(invite.joinCode, mode), (joined) => bindRoom(joined.seed));
    setBusy(false);
    if (!result.ok) {
      useUIStore.getState().showError(inviteJoinFailureText(result.reason));
      return;
    }
    void navigate("/jam", { replace: true });
  };

  const choices: { value: Mode; label: string; hint: string }[] = [
    { value: "local", label: "Continue on this computer", hint: "Choose if you're joining remotely" },
    { value: "remote", label: `Play from ${host}'s speaker`, hint: "Choose if you're joining in person" },
  ];

  return (
    <Modal isOpen onClose={leave} className="max-w-[26rem]">
      <div className="flex flex-col items-center gap-4 text-center" data-testid="jam-invite-dialog">
        {invite.hostAvatarUrl ? (
          <img src={resolveArtworkUrl(invite.hostAvatarUrl, 192)} alt="" className="size-20 rounded-full object-cover" />
        ) : (
          <span aria-hidden className="flex size-20 items-center justify-center rounded-full bg-accent-bright text-3xl font-bold text-on-accent">
            {host.charAt(0).toUpperCase()}
          </span>
        )}
        <h2 className="text-2xl font-bold">Join {host}&apos;s Jam</h2>
        <fieldset className="flex w-full flex-col gap-2 text-left">
          <legend className="mb-2 text-sm font-bold">Where should this Jam play?</legend>
          {choices.map((choice) => (
            // eslint-disable-next-line jsx-a11y/label-has-associated-control -- the label wraps its radio and the choice's text, which the rule cannot read
            <label
              key={choice.value}
              className={`flex cursor-pointer items-start gap-3 rounded-lg border px-4 py-3 ${
                mode === choice.value ? "border-accent-bright bg-ink/5" : "border-ink/15"
              }`}
            >
              <input
                type="radio"
                name="jam-playback"
                value={choice.value}
                checked={mode === choice.value}
                onChange={() => setMode(choice.value)}
                className="mt-1 accent-accent-bright"
              />
              <span className="flex flex-col">
                <span className="font-bold">{choice.label}</span>
                <span className="text-xs text-fg-muted">{choice.hint}</span>
              </span>
            </label>
          ))}
        </fieldset>
        <div className="flex w-full flex-col gap-2">
          <button
            type="button"
            disabled={busy}
            onClick={() => void join()}
            className="rounded-full bg-accent-bright px-6 py-2.5 text-sm font-bold text-on-accent hover:scale-[1.02] disabled:opacity-50"
          >
            {busy ? "Joining…" : "Join"}
          </button>
          <button type="button" onClick={leave} className="rounded-full px-6 py-2 text-sm font-bold hover:bg-ink/10">
            Not now
          </button>
        </div>
        <p className="text-xs text-fg-muted">
          People in the Jam will see your username, profile picture, and suggested songs based on your taste profile.
        </p>
      </div>
    </Modal>
  );
}
