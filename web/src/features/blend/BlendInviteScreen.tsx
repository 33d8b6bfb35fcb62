// "/blend/:inviteCode": the target of Blend invite links.

import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useNavigate, useParams } from "react-router";
import type { BlendInvite } from "../../api/account-contracts";
import { resolveArtworkUrl } from "../../api/images";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { Modal } from "../../components/Modal";
import { useStillShown } from "../../components/still-shown";
import { useUIStore } from "../../components/ui-store";
import { blendInviteQuery } from "../../query/queries";
import { BLEND_TOUCHES, blendInviteDescription, joinBlendAction, joinFailureText, lookupBlendInvite, sendBlendChange } from "./actions";

export function BlendInviteScreen() {
  const code = useParams().inviteCode ?? "";
  const invite = useQuery(blendInviteQuery(code, lookupBlendInvite));
  return (
    <div className="flex flex-col gap-6 px-6 pb-16 pt-6" data-screen="BlendInviteScreen">
      <LoadState {...queryFrame(invite)}>
        {invite.data ? (
          // Another invite is another dialog: nothing of this one carries over.
          <InviteDialog key={code} invite={invite.data} />
        ) : (
          <p role="status" className="py-16 text-center text-lg text-fg-muted">
            That Blend invite is no longer valid.
          </p>
        )}
      </LoadState>
    </div>
  );
}

function InviteDialog({ invite }: { invite: BlendInvite }) {
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const shown = useStillShown();
  const creator = invite.creatorDisplayName;
  const cancel = () => void navigate("/home", { replace: true });

  const join = async () => {
    if (busy) return;
    setBusy(true);
    const result = await sendBlendChange(() => joinBlendAction(invite.inviteCode), BLEND_TOUCHES.join);
    setBusy(false);
    if (!result.ok) {
      useUIStore.getState().showError(joinFailureText(result.reason));
      return;
    }
    useUIStore.getState().showToast("You joined the Blend");
    if (!shown.current) return;
    void navigate(result.playlistId ? `/playlist/${encodeURIComponent(result.playlistId)}` : "/blend", { replace: true });
  };

  return (
    <Modal isOpen onClose={cancel} className="max-w-[26rem]">
      <div className="flex flex-col items-center gap-4 text-center" data-testid="blend-invite-dialog">
        {invite.creatorAvatarUrl ? (
          <img src={resolveArtworkUrl(invite.creatorAvatarUrl, 192)} alt="" className="size-20 rounded-full object-cover" />
        ) : (
          <span aria-hidden className="flex size-20 items-center justify-center rounded-full bg-accent-bright text-3xl font-bold text-on-accent">
            {creator.charAt(0).toUpperCase()}
          </span>
        )}
        <h2 className="text-2xl font-bold">{creator} has invited you to join a Blend</h2>
        <p className="text-sm text-fg-muted">{blendInviteDescription(invite.memberDisplayNames)}</p>
        <div className="flex w-full gap-2">
          <button type="button" onClick={cancel} className="flex-1 rounded-full border border-ink/30 px-6 py-2.5 text-sm font-bold hover:border-ink">
            Cancel
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() => void join()}
            className="flex-1 rounded-full bg-accent-bright px-6 py-2.5 text-sm font-bold text-on-accent hover:scale-[1.02] disabled:opacity-50"
          >
            {busy ? "Joining…" : "Join Blend"}
          </button>
        </div>
        <p className="text-xs text-fg-muted">
          Joining creates a shared Blend playlist that mixes everyone&apos;s taste. People in the Blend will see your display name and the songs you contribute.
        </p>
      </div>
    </Modal>
  );
}
