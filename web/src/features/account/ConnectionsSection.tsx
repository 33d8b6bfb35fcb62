import type { DiscordSettings } from "../../api/account-contracts";
import { DiscordCard, type DiscordFlash } from "../connections";
import { SectionFrame } from "./ui";

export function ConnectionsSection({ settings, flash }: { settings: DiscordSettings; flash: DiscordFlash | null }) {
  return (
    <SectionFrame title="Connections" heading={false}>
      <DiscordCard initialSettings={settings} flash={flash} />
    </SectionFrame>
  );
}
