// "/blend": create a Blend and share its invite link, and the user's Blends.

import { useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { Copy, MoreHorizontal, Trash2, Users } from "lucide-react";
import type { BlendSummary } from "../../api/account-contracts";
import { LoadState } from "../../components/fallbacks";
import { AppLink } from "../../components/AppLink";
import { ContextMenu } from "../../components/ContextMenu";
import { useFocusAfterRemoval, type NoteRemoval } from "../../components/keep-focus";
import { MENU_WIDTH, useContextMenu } from "../../components/context-menu";
import { copyToClipboard } from "../collection";
import { useUIStore } from "../../components/ui-store";
import { useStillShown } from "../../components/still-shown";
import { blendsQuery } from "../../query/queries";
import {
  blendInviteLink,
  blendMatchLine,
  blendMembersLine,
  blendStatusLabel,
  createBlendAction,
  createFailureText,
  removeBlendAction,
  resolveBlendPlaylistAction,
  BLEND_TOUCHES,
  sendBlendChange,
} from "./actions";

const muted = "text-fg-muted";
const toast = () => useUIStore.getState();

export function BlendScreen() {
  const blends = useQuery(blendsQuery());
  const listHeading = useRef<HTMLHeadingElement>(null);
  // A removed Blend's card goes with the options button its menu gives the focus back to.
  const noteCardGoes = useFocusAfterRemoval(listHeading, "button[data-card-menu]");
  return (
    <div className="flex flex-col gap-6 px-6 pb-16 pt-6" data-screen="BlendScreen">
      <header className="flex flex-col gap-1">
        <p className={`text-xs font-bold uppercase tracking-widest ${muted}`}>Shared Playlists</p>
        <h1 className="text-4xl font-bold tracking-tight">Blend</h1>
        <p className={`max-w-2xl text-sm ${muted}`}>
          A shared playlist that updates as everyone&apos;s taste moves, built from where your listening overlaps.
        </p>
      </header>
      {/* A reload that fails keeps the list shown (and the invite link just created). */}
      <LoadState isLoading={blends.isPending} error={blends.data ? null : blends.error} onRetry={() => void blends.refetch()}>
        <CreateCard />
        <section aria-labelledby="blend-list-heading" className="flex flex-col gap-4">
          <h2 id="blend-list-heading" ref={listHeading} tabIndex={-1} className="text-2xl font-bold">
            Your Blends
          </h2>
          {blends.data && blends.data.blends.length > 0 ? (
            <ul className="grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-4">
              {blends.data.blends.map((blend) => (
                <BlendCard key={blend.publicId} blend={blend} onMenu={noteCardGoes} />
              ))}
            </ul>
          ) : (
            <div className="flex flex-col items-center gap-2 rounded-xl bg-ink/5 px-6 py-12 text-center" data-testid="blend-empty">
              <h3 className="text-xl font-bold">No Blends yet</h3>
              <p className={`max-w-md text-sm ${muted}`}>
                Create one and invite a friend. Once you both have listening history, the shared playlist appears here.
              </p>
            </div>
          )}
        </section>
      </LoadState>
    </div>
  );
}

function CreateCard() {
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [link, setLink] = useState<string | null>(null);

  const create = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    const result = await sendBlendChange(createBlendAction, BLEND_TOUCHES.create);
    busyRef.current = false;
    setBusy(false);
    if (!result.ok) {
      toast().showError(createFailureText(result.reason));
      return;
    }
    setLink(result.inviteUrl);
    const copied = await copyToClipboard(result.inviteUrl);
    toast().showToast(copied ? "Blend created — invite link copied to clipboard" : "Blend created — copy the invite link to share it");
  };

  const copy = async () => {
    if (!link) return;
    if (await copyToClipboard(link)) toast().showToast("Invite link copied to clipboard");
    else toast().showError("Copy blocked by the browser. Select the link to copy it.");
  };

  return (
    <section aria-labelledby="blend-create-heading" className="flex flex-col gap-4 rounded-xl bg-elevated p-6">
      <h2 id="blend-create-heading" className="text-2xl font-bold">
        Create a Blend
      </h2>
      <p className={`max-w-2xl text-sm ${muted}`}>
        Invite friends and Quorvane builds a shared playlist from the overlap in what you all actually listen to.
      </p>
      <div>
        <button
          type="button"
          // Busy, not disabled, so that it keeps the focus; create() refuses a press while busy.
          aria-disabled={busy || undefined}
          onClick={() => void create()}
          className="rounded-full bg-accent-bright px-6 py-2.5 text-sm font-bold text-on-accent hover:scale-[1.03] aria-disabled:opacity-50 aria-disabled:hover:scale-100"
        >
          {busy ? "Creating…" : "Create a Blend"}
        </button>
      </div>
      {link && (
        <div className="flex flex-col gap-2">
          <label htmlFor="blend-invite-link" className="text-sm font-bold">
            Share this invite link
          </label>
          <div className="flex gap-2">
            <input
              id="blend-invite-link"
              readOnly
              value={link}
              onFocus={(event) => event.currentTarget.select()}
              className="min-w-0 flex-1 rounded-md bg-highlight px-3 py-2 font-mono text-sm"
            />
            <button type="button" onClick={() => void copy()} className="inline-flex items-center gap-2 rounded-full border border-ink/30 px-4 text-sm font-bold hover:border-ink">
              <Copy aria-hidden className="size-4" /> Copy link
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

function BlendCard({ blend, onMenu }: { blend: BlendSummary; onMenu: NoteRemoval }) {
  const navigate = useNavigate();
  const menu = useContextMenu();
  const resolving = useRef(false);
  const shown = useStillShown();
  const [removing, setRemoving] = useState(false);

  const openPlaylist = async () => {
    if (resolving.current) return;
    resolving.current = true;
    const result = await sendBlendChange(() => resolveBlendPlaylistAction(blend.publicId), BLEND_TOUCHES.resolve);
    resolving.current = false;
    if (result.ok && shown.current) void navigate(`/playlist/${encodeURIComponent(result.playlistId)}`);
  };

  const copyLink = async () => {
    if (await copyToClipboard(blendInviteLink(blend.inviteCode))) toast().showToast("Invite link copied to clipboard");
    else toast().showError("Failed to copy invite link");
  };

  const remove = async () => {
    if (removing) return;
    setRemoving(true);
    const result = await sendBlendChange(() => removeBlendAction(blend.publicId), BLEND_TOUCHES.remove);
    setRemoving(false);
    if (!result.ok) {
      toast().showError("Failed to remove blend");
      return;
    }
    toast().showToast("Blend removed successfully");
  };

  // Under its button, whether pressed by pointer or keyboard.
  const openMenu = (event: MouseEvent<HTMLButtonElement>) => {
    onMenu(event);
    event.preventDefault();
    event.stopPropagation();
    const box = event.currentTarget.getBoundingClientRect();
    menu.openAt(box.right - MENU_WIDTH, box.bottom + 4, [
      { id: "copy", label: "Copy Link", icon: <Copy aria-hidden className="size-4" />, onSelect: () => void copyLink() },
      { id: "remove", label: "Remove Blend", icon: <Trash2 aria-hidden className="size-4" />, disabled: removing, destructive: true, onSelect: () => void remove() },
    ]);
  };

  const body: ReactNode = (
    <>
      <div className="flex aspect-square items-center justify-center rounded-lg bg-gradient-to-br from-accent/60 to-fuchsia-700/60">
        <Users aria-hidden className="size-12 text-fg/80" />
      </div>
      <span className="truncate pr-8 text-base font-bold">{blend.name}</span>
      <span className={`truncate text-sm ${muted}`}>{blendMembersLine(blend.memberCount, blend.memberNames)}</span>
      <span className={`text-xs ${muted}`}>{blendMatchLine(blend.compatibilityScore)}</span>
    </>
  );
  const bodyClass = "flex w-full flex-col gap-1.5 text-left";

  return (
    <li className="relative flex flex-col gap-2 rounded-xl bg-elevated p-4 hover:bg-highlight" data-testid="blend-card">
      {blend.playlistId ? (
        <AppLink href={`/playlist/${encodeURIComponent(blend.playlistId)}`} className={bodyClass}>
          {body}
        </AppLink>
      ) : (
        <button type="button" onClick={() => void openPlaylist()} className={bodyClass}>
          {body}
        </button>
      )}
      <span className="self-start rounded-full bg-ink/10 px-2.5 py-0.5 text-xs font-bold">{blendStatusLabel(blend.status)}</span>
      <button
        type="button"
        aria-label={`More options for ${blend.name}`}
        aria-haspopup="menu"
        data-card-menu=""
        onClick={openMenu}
        // On the cover: a dark button with light marks in either theme.
        data-on-media=""
        className={`absolute right-3 top-3 rounded-full bg-black/40 p-1.5 ${muted} hover:text-fg`}
      >
        <MoreHorizontal aria-hidden className="size-5" />
      </button>
      <ContextMenu state={menu.state} onClose={menu.close} />
    </li>
  );
}
