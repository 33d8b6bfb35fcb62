import { useRef, useState, type MouseEvent } from "react";
import type { UserRef } from "../../api/account-contracts";
import { AppLink } from "../../components/AppLink";
import { FormMessage } from "../../components/FormMessage";
import { busyButton, useFocusAfterRemoval } from "../../components/keep-focus";
import { runChange } from "../../query/change";
import { blockUserChange } from "../social";
import { Card, quietButtonClass, SectionFrame } from "./ui";

export function PrivacySection({ initial }: { initial: readonly UserRef[] }) {
  const [people, setPeople] = useState<UserRef[]>(() => [...initial]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  // An unblocked person's row goes, and with it the focused Unblock button.
  const noteRemoval = useFocusAfterRemoval(heading, "button[data-unblock]");

  const unblock = async (event: MouseEvent<HTMLButtonElement>, person: UserRef) => {
    noteRemoval(event);
    setBusy(true);
    setError(null);
    const result = await runChange(blockUserChange, { targetUserId: person.userId, blocked: false });
    setBusy(false);
    if (result.ok) setPeople((list) => list.filter((p) => p.userId !== person.userId));
    else setError(result.reason);
  };

  return (
    <SectionFrame
      headingRef={heading}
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
                  data-unblock=""
                  aria-label={`Unblock ${person.displayName}`}
                  {...busyButton(busy, (event) => void unblock(event, person))}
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
