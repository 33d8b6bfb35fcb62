import { useState } from "react";
import type { UserRef } from "../../api/account-contracts";
import { AppLink } from "../../components/AppLink";
import { FormMessage } from "../../components/FormMessage";
import { runChange } from "../../query/change";
import { blockUserChange } from "../social";
import { Card, quietButtonClass, SectionFrame } from "./ui";

export function PrivacySection({ initial }: { initial: readonly UserRef[] }) {
  const [people, setPeople] = useState<UserRef[]>(() => [...initial]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const unblock = async (person: UserRef) => {
    setBusy(true);
    setError(null);
    const result = await runChange(blockUserChange, { targetUserId: person.userId, blocked: false });
    setBusy(false);
    if (result.ok) setPeople((list) => list.filter((p) => p.userId !== person.userId));
    else setError(result.reason);
  };

  return (
    <SectionFrame
      title="Blocked accounts"
      intro="Blocked people can't follow you, see your profile or playlists, invite you, or join your Jams and Blends."
    >
      <Card>
        {people.length === 0 ? (
          <p className="text-sm text-fg-muted">You haven't blocked anyone.</p>
        ) : (
          <ul className="flex flex-col divide-y divide-border-subtle/40" aria-label="Blocked accounts">
            {people.map((person) => (
              <li key={person.userId} className="flex items-center justify-between gap-4 py-3">
                <div className="min-w-0">
                  <AppLink href={`/user/${encodeURIComponent(person.handle)}`} className="block truncate font-semibold hover:underline">
                    {person.displayName}
                  </AppLink>
                  <p className="truncate text-sm text-fg-muted">@{person.handle}</p>
                </div>
                <button
                  type="button"
                  className={quietButtonClass}
                  disabled={busy}
                  aria-label={`Unblock ${person.displayName}`}
                  onClick={() => void unblock(person)}
                >
                  Unblock
                </button>
              </li>
            ))}
          </ul>
        )}
      </Card>
      <FormMessage message={error} />
    </SectionFrame>
  );
}
