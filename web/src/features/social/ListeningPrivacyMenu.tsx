// Who may see this user's listening: a button that opens a small panel with
// two rows of audience choices, each saved on its own.

import { useRef, useState } from "react";
import { queryOptions, useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Shield } from "lucide-react";
import type { ListeningPrivacy } from "../../api/account-contracts";
import { unwrapResult } from "../../api/client";
import { fetchListeningPrivacy, updateListeningPrivacy } from "../../api/endpoints";
import { Popover } from "../../components/Popover";
import { useUIStore } from "../../components/ui-store";
import { answerOf, changeOptions, storeAnswer, type ChangeSpec } from "../../query/change";
import { meQuery } from "../../query/queries";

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

/** The user's listening privacy, loaded when the panel first opens. */
export const listeningPrivacyQuery = () =>
  queryOptions({
    queryKey: ["listening-privacy"] as const,
    queryFn: async ({ signal }) => unwrapResult(await fetchListeningPrivacy({ signal })),
    retry: false,
  });

const PRIVACY_KEY = listeningPrivacyQuery().queryKey;

interface PrivacyChoice {
  field: PrivacyField;
  audience: Audience;
}

/**
 * One choice: shown at once and sent with only its field; the answer becomes
 * the settings; a failure puts back this choice's field (while it still shows
 * this choice) with the error toast. It settles the privacy settings and the
 * profile answer, whose preferences carry the same two audiences.
 */
export const privacyChange: ChangeSpec<PrivacyChoice, { value: ListeningPrivacy }> = {
  action: async ({ field, audience }) => answerOf(await updateListeningPrivacy({ [field]: audience })),
  apply: ({ field, audience }, client) => {
    const before = client.getQueryData<ListeningPrivacy>(PRIVACY_KEY)?.[field];
    client.setQueryData<ListeningPrivacy>(PRIVACY_KEY, (settings) => settings && { ...settings, [field]: audience });
    return () => {
      if (before === undefined) return;
      client.setQueryData<ListeningPrivacy>(PRIVACY_KEY, (settings) =>
        settings && settings[field] === audience ? { ...settings, [field]: before } : settings,
      );
    };
  },
  onSuccess: ({ value }, { field, audience }, client, info) => storeAnswer(client, PRIVACY_KEY, value, { [field]: audience }, info),
  touches: () => [PRIVACY_KEY, meQuery().queryKey],
  onFailure: () => useUIStore.getState().showToast(PRIVACY_SAVE_FAILED, "error"),
};

export function ListeningPrivacyMenu() {
  const [open, setOpen] = useState(false);
  const client = useQueryClient();
  // The panel reads the cached settings; it loads them itself, on opening.
  const settings = useQuery({ ...listeningPrivacyQuery(), enabled: false }).data ?? null;
  const loading = useRef(false);
  const mutation = useMutation(changeOptions(privacyChange, client));

  const load = async () => {
    if (loading.current) return;
    loading.current = true;
    const loaded = await client.fetchQuery(listeningPrivacyQuery()).then(
      () => true,
      () => false,
    );
    loading.current = false;
    if (!loaded) useUIStore.getState().showToast(PRIVACY_LOAD_FAILED, "error");
  };

  const onOpenChange = (opening: boolean) => {
    setOpen(opening);
    if (opening && settings === null) void load();
  };

  const choose = (field: PrivacyField, audience: Audience) => {
    if (settings === null || settings[field] === audience) return;
    mutation.mutate({ field, audience });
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
