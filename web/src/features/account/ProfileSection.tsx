import { useState, type FormEvent } from "react";
import { useQuery } from "@tanstack/react-query";
import type { MeResponse } from "../../api/account-contracts";
import { resolveArtworkUrl } from "../../api/images";
import { FormMessage } from "../../components/FormMessage";
import { useImageUpload } from "../../components/image-upload";
import { meQuery, profileQuery } from "../../query/queries";
import { updateProfileAction } from "./actions";
import { handleStatusText, normaliseHandle } from "./handle";
import { Card, fieldClass, primaryButtonClass, quietButtonClass, SectionFrame, Spinner, useTransientMessage } from "./ui";
import { useHandleStatus } from "./useHandleStatus";

export const PROFILE_MESSAGES = {
  saved: "Profile updated!",
  failed: "Failed to update profile.",
  unexpected: "An unexpected error occurred.",
} as const;

/** The letter shown in place of a missing profile picture. */
export function initialOf(displayName: string | null | undefined): string {
  const first = Array.from((displayName ?? "").trim())[0];
  return first ? first.toUpperCase() : "U";
}

export function ProfileSection({ me }: { me: MeResponse }) {
  const [avatarUrl, setAvatarUrl] = useState(me.user.avatarUrl);
  const [bannerUrl, setBannerUrl] = useState(me.user.bannerUrl ?? null);
  const [displayName, setDisplayName] = useState(me.user.displayName ?? "");
  const [currentHandle, setCurrentHandle] = useState(me.user.handle ?? "");
  const [handle, setHandle] = useState(me.user.handle ?? "");
  // The profile answer carries no bio: it is read from the public profile, and
  // sent back only once the user has changed it.
  const publicProfile = useQuery(profileQuery(me.user.handle ?? ""));
  const [editedBio, setEditedBio] = useState<string | null>(null);
  const bio = editedBio ?? publicProfile.data?.bio ?? "";
  const { status, update } = useHandleStatus(currentHandle);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, showSaved] = useTransientMessage();

  // The pictures show in the ["me"] answer and on every profile page.
  const pictureKeys = [meQuery().queryKey, ["profile"]];
  const avatar = useImageUpload({ slot: "avatar", onChange: setAvatarUrl, touches: pictureKeys });
  const banner = useImageUpload({ slot: "banner", onChange: setBannerUrl, touches: pictureKeys });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    setSaving(true);
    setError(null);
    showSaved(null);
    try {
      const outcome = await updateProfileAction({
        displayName,
        handle,
        ...(editedBio !== null ? { bio: editedBio } : {}),
      });
      if ("success" in outcome) {
        const next = normaliseHandle(handle);
        setCurrentHandle(next);
        update(handle, next);
        showSaved(PROFILE_MESSAGES.saved);
      } else {
        setError(outcome.error || PROFILE_MESSAGES.failed);
      }
    } catch {
      setError(PROFILE_MESSAGES.unexpected);
    } finally {
      setSaving(false);
    }
  };

  const statusText = handleStatusText(status, normaliseHandle(handle), currentHandle);
  const blocked = saving || status.kind === "checking" || status.kind === "unavailable";
  const uploadError = avatar.error ?? banner.error;

  return (
    <SectionFrame title="Profile">
      <Card className="overflow-hidden p-0">
        <div
          data-testid="profile-banner"
          className="relative h-40 bg-gradient-to-br from-highlight to-inset"
        >
          {bannerUrl && <img src={resolveArtworkUrl(bannerUrl, 1200)} alt="" className="absolute inset-0 size-full object-cover" />}
          {/* On the banner: dark buttons with light text in either theme, at its top, clear of the profile
              picture that reaches up into its lower edge; they wrap when the card is narrow. */}
          <div data-on-media="" className="absolute left-3 right-3 top-3 flex flex-wrap justify-end gap-2">
            <button type="button" className={quietButtonClass + " bg-black/50 text-fg"} onClick={banner.choose} disabled={banner.busy}>
              {bannerUrl ? "Change banner" : "Add banner"}
            </button>
            {bannerUrl && (
              <button type="button" className={quietButtonClass + " bg-black/50 text-fg"} onClick={() => void banner.remove()} disabled={banner.busy}>
                Remove banner
              </button>
            )}
          </div>
        </div>
        <div className="flex items-end gap-4 px-5 pb-5">
          <button
            type="button"
            aria-label={avatarUrl ? "Change profile picture" : "Add profile picture"}
            onClick={avatar.choose}
            disabled={avatar.busy}
            className="-mt-12 grid size-24 shrink-0 place-items-center overflow-hidden rounded-full border-4 border-elevated bg-highlight text-3xl font-bold"
          >
            {avatarUrl ? <img src={resolveArtworkUrl(avatarUrl, 192)} alt="" className="size-full object-cover" /> : initialOf(displayName)}
          </button>
          {avatarUrl && (
            <button type="button" className={quietButtonClass} onClick={() => void avatar.remove()} disabled={avatar.busy}>
              Remove picture
            </button>
          )}
        </div>
        {uploadError && (
          <div className="px-5 pb-5">
            <FormMessage message={uploadError} />
          </div>
        )}
        {avatar.elements}
        {banner.elements}
      </Card>

      <Card>
        <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)}>
          <label className="flex flex-col gap-1.5 text-sm font-semibold">
            Display Name
            <input className={fieldClass} required value={displayName} onChange={(event) => setDisplayName(event.currentTarget.value)} />
          </label>
          <div className="flex flex-col gap-1.5">
            <label className="flex flex-col gap-1.5 text-sm font-semibold">
              Username
              <input
                className={fieldClass}
                required
                autoCapitalize="none"
                autoCorrect="off"
                spellCheck={false}
                value={handle}
                onChange={(event) => {
                  setHandle(event.currentTarget.value);
                  update(event.currentTarget.value);
                }}
              />
            </label>
            <p
              data-testid="handle-status"
              aria-live="polite"
              className={`min-h-5 text-xs ${status.kind === "unavailable" ? "text-danger" : status.kind === "available" ? "text-accent-bright" : "text-fg-muted"}`}
            >
              {statusText}
            </p>
          </div>
          <label className="flex flex-col gap-1.5 text-sm font-semibold">
            Bio
            <textarea
              className={fieldClass + " resize-none"}
              rows={3}
              placeholder="Tell the world about yourself..."
              value={bio}
              onChange={(event) => setEditedBio(event.currentTarget.value)}
            />
          </label>
          <FormMessage message={error} />
          <FormMessage message={saved} tone="success" />
          <div>
            <button type="submit" className={primaryButtonClass} disabled={blocked}>
              {saving && <Spinner />}
              Save Profile
            </button>
          </div>
        </form>
      </Card>
    </SectionFrame>
  );
}
