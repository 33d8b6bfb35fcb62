import type { DiscordSettings } from "../../api/account-contracts";
import { DiscordCard, type DiscordFlash } from "../connections";
import { SectionFrame } from "./ui";

/** The Discord settings shown while their query has no answer. */
export const DISCONNECTED_DISCORD: DiscordSettings = {
  configured: false,
  connected: false,
  enabled: false,
  needsReconnect: false,
  sharingLive: false,
  username: null,
  avatarUrl: null,
};

export function ConnectionsSection({ settings, flash }: { settings: DiscordSettings; flash: DiscordFlash | null }) {
  return (
    <SectionFrame title="Connections" heading={false}>
      <DiscordCard initialSettings={settings} flash={flash} />
    </SectionFrame>
  );
}
