import type { DiscordSettings } from "../../api/account-contracts";
import { Card, SectionFrame } from "./ui";

/** What the account screen learned from a Discord connection link. */
export interface DiscordFlash {
  connected: boolean;
  error: string | null;
}

export const DISCONNECTED_DISCORD: DiscordSettings = {
  configured: false,
  connected: false,
  enabled: false,
  needsReconnect: false,
  sharingLive: false,
  username: null,
  avatarUrl: null,
};

/** Stands in for the Discord card until the connections feature provides it. */
function DiscordCardStandIn({ initialSettings }: { initialSettings: DiscordSettings; flash: DiscordFlash | null }) {
  return (
    <Card>
      <h3 className="font-bold">Discord</h3>
      <p className="text-sm text-[rgb(var(--qvn-text-muted))]">
        {initialSettings.connected ? `Connected as ${initialSettings.username ?? "Discord account"}.` : "Not connected."}
      </p>
    </Card>
  );
}

export function ConnectionsSection({ settings, flash }: { settings: DiscordSettings; flash: DiscordFlash | null }) {
  return (
    <SectionFrame title="Connections" heading={false}>
      <DiscordCardStandIn initialSettings={settings} flash={flash} />
    </SectionFrame>
  );
}
