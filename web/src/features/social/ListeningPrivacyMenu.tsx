// Who may see this user's listening: a button that opens a small panel with
// two rows of audience choices, each saved on its own.

import { useRef, useState } from "react";
import { Shield } from "lucide-react";
import type { ListeningPrivacy } from "../../api/account-contracts";
import { fetchListeningPrivacy, updateListeningPrivacy } from "../../api/endpoints";
import { Popover } from "../../components/Popover";
import { useUIStore } from "../../components/ui-store";

export const PRIVACY_LOAD_FAILED = "Couldn't load your privacy settings.";
export const PRIVACY_SAVE_FAILED = "Couldn't save that. Try again.";

type Audience = ListeningPrivacy["listeningActivity"];
type PrivacyField = keyof ListeningPrivacy;

export const AUDIENCES: readonly (readonly [Audience, string])[] = [
  ["public", "Everyone"],
  ["followers", "Followers"],
  ["friends", "Friends"],
  ["private", "Only me"],
];

const ROWS: readonly (readonly [PrivacyField, string])[] = [
  ["listeningActivity", "What you play now, and your Jams"],
  ["recentlyPlayed", "What you played recently"],
];

export function ListeningPrivacyMenu() {
  const [open, setOpen] = useState(false);
  const [settings, setSettings] = useState<ListeningPrivacy | null>(null);
  const loading = useRef(false);
  // Only the latest choice's answer (or rollback) lands: an older one would undo a newer choice.
  const latestChoice = useRef(0);

  const load = async () => {
    if (loading.current) return;
    loading.current = true;
    const result = await fetchListeningPrivacy().catch(() => null);
    loading.current = false;
    if (result?.ok) setSettings((current) => current ?? result.value);
    else useUIStore.getState().showToast(PRIVACY_LOAD_FAILED, "error");
  };

  const onOpenChange = (opening: boolean) => {
    setOpen(opening);
    if (opening && settings === null) void load();
  };

  const choose = async (field: PrivacyField, audience: Audience) => {
    if (settings === null || settings[field] === audience) return;
    const previous = settings;
    const choice = ++latestChoice.current;
    setSettings({ ...previous, [field]: audience });
    const result = await updateListeningPrivacy({ [field]: audience }).catch(() => null);
    if (choice !== latestChoice.current) return;
    if (result?.ok) {
      setSettings(result.value);
      return;
    }
    setSettings(previous);
    useUIStore.getState().showToast(PRIVACY_SAVE_FAILED, "error");
  };

  return (
    <Popover
      open={open}
      onOpenChange={onOpenChange}
      label="Who sees your listening"
      className="w-[26rem] bg-highlight"
      trigger={
        <button
          type="button"
          className="flex items-center gap-2 rounded-full bg-ink/10 px-4 py-2 text-sm font-semibold hover:bg-ink/15"
        >
          <Shield aria-hidden className="size-4" /> Your privacy
        </button>
      }
    >
      <h2 className="text-base font-bold">Who sees your listening</h2>
      <p className="mt-1 text-sm text-fg-muted">
        Friends are people you both added. Followers follow you.
      </p>
      {settings === null ? (
        <div aria-busy="true" data-testid="privacy-placeholder" className="mt-4 space-y-4">
          <div className="h-14 animate-pulse rounded bg-ink/10" />
          <div className="h-14 animate-pulse rounded bg-ink/10" />
        </div>
      ) : (
        ROWS.map(([field, label]) => (
          <fieldset key={field} className="mt-4">
            <legend className="mb-2 text-sm font-semibold">{label}</legend>
            <div role="radiogroup" aria-label={label} className="grid grid-cols-4 gap-1">
              {AUDIENCES.map(([audience, name]) => {
                const checked = settings[field] === audience;
                return (
                  <button
                    key={audience}
                    type="button"
                    role="radio"
                    aria-checked={checked}
                    onClick={() => void choose(field, audience)}
                    className={`rounded-full px-2 py-1.5 text-xs font-semibold ${
                      checked ? "bg-accent text-on-accent" : "bg-ink/10 hover:bg-ink/15"
                    }`}
                  >
                    {name}
                  </button>
                );
              })}
            </div>
          </fieldset>
        ))
      )}
    </Popover>
  );
}
