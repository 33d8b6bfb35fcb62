import { useState } from "react";
import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { Monitor } from "lucide-react";
import { NOTIFICATION_TYPES, type NotificationPreferences, type NotificationType } from "../../api/account-contracts";
import { MESSAGES } from "../../api/client";
import { updateNotificationPreference } from "../../api/endpoints";
import { FormMessage } from "../../components/FormMessage";
import { Switch } from "../../components/Switch";
import { answerOf, changeOptions, type ChangeSpec } from "../../query/change";
import { knownNotificationChoices, notificationPreferencesQuery, type NotificationChoice } from "../../query/queries";
import { Card, SectionFrame } from "./ui";

export const NOTIFICATION_TEXTS: Readonly<Record<NotificationType, { label: string; hint: string }>> = {
  playlist_collaboration_invite: { label: "Playlist invites", hint: "When someone invites you to collaborate on a playlist." },
  jam_invite: { label: "Jam activity", hint: "When someone joins a Jam you are in." },
  blend_ready: { label: "Blend updates", hint: "When someone joins your Blend or it refreshes." },
  sound_capsule_ready: { label: "Sound Capsule", hint: "When a new listening recap is ready." },
  import_done: { label: "Playlist imports", hint: "When a playlist import finishes." },
};

const KNOWN: ReadonlySet<string> = new Set(NOTIFICATION_TYPES);

const NOTIFICATIONS_KEY = notificationPreferencesQuery().queryKey;

const setChoices = (client: QueryClient, edit: (choices: NotificationChoice[]) => NotificationChoice[]) =>
  client.setQueryData<NotificationChoice[]>(NOTIFICATIONS_KEY, (choices) => (choices ? edit(choices) : choices));

/** One switch: shown at once in the cached list, the answer's list on success, the switch put back on failure. */
export function notificationChange(onFailure: (reason: string) => void): ChangeSpec<NotificationChoice, { value: NotificationPreferences }> {
  return {
    action: async (choice) => answerOf(await updateNotificationPreference(choice)),
    apply: ({ type, enabled }, client) => {
      const before = client.getQueryData<NotificationChoice[]>(NOTIFICATIONS_KEY)?.find((c) => c.type === type);
      setChoices(client, (choices) => choices.map((c) => (c.type === type ? { ...c, enabled } : c)));
      return () => {
        if (before === undefined) return;
        setChoices(client, (choices) => choices.map((c) => (c.type === type && c.enabled === enabled ? before : c)));
      };
    },
    onSuccess: ({ value }, _choice, client) => client.setQueryData(NOTIFICATIONS_KEY, knownNotificationChoices(value.preferences)),
    touches: () => [NOTIFICATIONS_KEY],
    onFailure,
  };
}

/**
 * The notification choices: the cached list of the account, changed through
 * the query cache, so the section shows what is saved each time it opens.
 */
export function NotificationsSection() {
  const client = useQueryClient();
  const choices = useQuery(notificationPreferencesQuery()).data ?? [];
  const [error, setError] = useState<string | null>(null);
  const mutation = useMutation(changeOptions(notificationChange(setError), client));

  const change = (type: string, enabled: unknown) => {
    if (!KNOWN.has(type) || typeof enabled !== "boolean") {
      setError(MESSAGES.invalidInput);
      return;
    }
    setError(null);
    mutation.mutate({ type: type as NotificationType, enabled });
  };
  const sending = mutation.isPending;

  return (
    <SectionFrame
      title="Notifications"
      intro="Choose which notifications Quorvane sends. Your choices apply to every device you are signed in on: phone, computer and browser."
    >
      <Card className="flex items-start gap-4">
        <Monitor aria-hidden className="mt-0.5 size-5 shrink-0 text-accent-bright" />
        <div>
          <p className="flex items-center gap-2 font-semibold">
            This computer
            <span className="rounded-full bg-accent/15 px-2 py-0.5 text-xs font-semibold text-accent-bright">
              Active
            </span>
          </p>
          <p className="text-sm text-fg-muted">
            Quorvane shows notifications here while it is running, including from the tray. Quit it from the tray and they wait until
            you open it again.
          </p>
        </div>
      </Card>
      <Card className="flex flex-col divide-y divide-border-subtle/40 py-1">
        {choices.map((choice) => {
          const { label, hint } = NOTIFICATION_TEXTS[choice.type];
          return (
            <div key={choice.type} className="flex items-center justify-between gap-6 py-4">
              <div>
                <p className="font-semibold">{label}</p>
                <p className="text-sm text-fg-muted">{hint}</p>
              </div>
              <Switch label={label} checked={choice.enabled} busy={sending} onChange={(next) => void change(choice.type, next)} />
            </div>
          );
        })}
      </Card>
      <FormMessage message={error} />
    </SectionFrame>
  );
}
