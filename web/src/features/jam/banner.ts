import type { JamSummary } from "../../query/queries";

export interface JamBannerData {
  title: string;
  hostName: string;
  hostAvatarUrl: string | null;
}

/** What the Jam strip shows, or null when the user is in no Jam. */
export function jamBannerData(summary: JamSummary | null | undefined): JamBannerData | null {
  if (!summary) return null;
  const host = summary.members.find((member) => member.userId === summary.hostUserId);
  const hostDisplayName = host?.displayName || null;
  return {
    title: summary.name || (hostDisplayName ? `${hostDisplayName}'s Jam` : "Jam"),
    hostName: hostDisplayName ?? "Host",
    hostAvatarUrl: host?.avatarUrl ?? null,
  };
}
