// "/account": the account settings, one tab per section. The frame loads the
// profile answer (the only query the page waits for), keeps the active tab,
// and hears the Discord connection links while it is shown.

import { useEffect, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useLocation, useSearchParams } from "react-router";
import { twMerge } from "tailwind-merge";
import { listen } from "../../desktop/bridge";
import { connectCallbackQuery } from "../../desktop/plugins";
import {
  accountSecurityQuery,
  accountTasteQuery,
  blockedUsersQuery,
  discordSettingsQuery,
  meQuery,
  notificationPreferencesQuery,
  onboardingOptionsQuery,
} from "../../query/queries";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { Tab, TabList, TabPanel, Tabs } from "../../components/Tabs";
import type { DiscordFlash } from "../connections";
import { ConnectionsSection } from "./ConnectionsSection";
import { NotificationsSection } from "./NotificationsSection";
import { PersonalizeSection } from "./PersonalizeSection";
import { PlaybackSection } from "./PlaybackSection";
import { PrivacySection } from "./PrivacySection";
import { ProfileSection } from "./ProfileSection";
import { SecuritySection } from "./SecuritySection";
import { TasteSection } from "./TasteSection";
import { Spinner } from "./ui";

export const ACCOUNT_TABS = [
  ["profile", "Profile"],
  ["preferences", "Taste"],
  ["playback", "Playback"],
  ["personalize", "Personalize"],
  ["notifications", "Notifications"],
  ["privacy", "Privacy"],
  ["connections", "Connections"],
  ["security", "Security"],
] as const;

export type AccountTab = (typeof ACCOUNT_TABS)[number][0];

/** The tab the screen opens on: the "tab" query value when it names one, else "profile". */
export function firstTab(value: string | null): AccountTab {
  return ACCOUNT_TABS.find(([id]) => id === value)?.[0] ?? "profile";
}

/**
 * The tab shown and the way to choose one. The address's "tab" value picks it on opening and again
 * on every navigation, also to this same screen; choosing a tab leaves the address as it is.
 */
export function useAccountTab(): [AccountTab, (tab: AccountTab) => void] {
  const [params] = useSearchParams();
  const { key } = useLocation();
  const [shown, setShown] = useState(() => ({ key, tab: firstTab(params.get("tab")) }));
  let current = shown;
  if (shown.key !== key) {
    current = { key, tab: firstTab(params.get("tab")) };
    setShown(current);
  }
  return [current.tab, (tab) => setShown({ key, tab })];
}

interface CallbackEvent {
  provider?: unknown;
  query?: unknown;
}

/**
 * The Discord flash. An error link is reported at once. A link without an
 * error only says the browser came back; the connection is announced once the
 * refetched settings say connected, so a stray link announces nothing.
 */
export function useDiscordFlash(connected: boolean | undefined, refetch: () => unknown) {
  // A new object for each link, so the card shows each one once.
  const [flash, setFlash] = useState<DiscordFlash | null>(null);
  const [awaiting, setAwaiting] = useState(false);
  const state = useRef({ connected, refetch });
  useEffect(() => {
    state.current.connected = connected;
    state.current.refetch = refetch;
  });

  useEffect(() => {
    let stop: (() => void) | null = null;
    let active = true;
    void listen<CallbackEvent>("quorvane://connect-callback", (event) => {
      if (event.payload?.provider !== "discord") return;
      const error = connectCallbackQuery(event.payload.query).get("discord_error");
      const { current } = state;
      if (error !== null) {
        setFlash({ connected: false, error });
      } else if (current.connected !== true) {
        setAwaiting(true);
      }
      void current.refetch();
    }).then(
      (unlisten) => {
        if (active) stop = unlisten;
        else unlisten();
      },
      () => {},
    );
    return () => {
      active = false;
      stop?.();
    };
  }, []);

  if (awaiting && connected === true) {
    setAwaiting(false);
    setFlash({ connected: true, error: null });
  }
  return flash;
}

export function AccountScreen() {
  const [tab, setTab] = useAccountTab();
  const me = useQuery(meQuery());
  const security = useQuery(accountSecurityQuery());
  const discord = useQuery(discordSettingsQuery());
  const options = useQuery(onboardingOptionsQuery());
  // Started with the screen, so the section finds its list loaded.
  const notifications = useQuery(notificationPreferencesQuery());
  const blocked = useQuery(blockedUsersQuery());
  const taste = useQuery(accountTasteQuery());
  const flash = useDiscordFlash(discord.data?.connected, discord.refetch);

  const waiting = (query: { isPending: boolean; fetchStatus: string }) => query.isPending && query.fetchStatus !== "idle";

  const section = (data: NonNullable<typeof me.data>) => {
    switch (tab) {
      case "profile":
        return <ProfileSection me={data} />;
      case "preferences": {
        // Made before both answers, the section would start again as each came, and what was typed or
        // chosen in it meanwhile would be lost.
        if (waiting(taste) || waiting(options)) return <Spinner label="Loading preferences" />;
        // Without either answer the form would show nothing chosen, or nothing to choose from.
        const failed = taste.data === undefined ? taste : options.data === undefined ? options : null;
        return (
          <LoadState isLoading={false} error={failed?.error ?? null} onRetry={() => void failed?.refetch()}>
            {taste.data && options.data && (
              <TasteSection taste={taste.data} optionGenres={options.data.genres} />
            )}
          </LoadState>
        );
      }
      case "playback":
        return <PlaybackSection preferences={data.preferences} />;
      case "personalize":
        return <PersonalizeSection />;
      case "notifications":
        return (
          <LoadState {...queryFrame(notifications)}>
            {notifications.data && <NotificationsSection />}
          </LoadState>
        );
      case "privacy":
        return (
          <LoadState {...queryFrame(blocked)}>
            {blocked.data && <PrivacySection initial={blocked.data} />}
          </LoadState>
        );
      case "connections":
        return (
          <LoadState {...queryFrame(discord)}>
            {discord.data && <ConnectionsSection settings={discord.data} flash={flash} />}
          </LoadState>
        );
      case "security":
        return (
          <LoadState {...queryFrame(security)}>
            {security.data && <SecuritySection logins={security.data.logins} hasPassword={security.data.hasPassword} />}
          </LoadState>
        );
    }
  };

  return (
    <section className="px-8 pb-16 pt-6" data-screen="AccountScreen">
      {/* Only a first read that fails takes the screen: a later one (after a change settles the profile
          answer) would take down the sections and what is being typed in them. */}
      <LoadState
        isLoading={me.isPending && me.fetchStatus !== "idle"}
        error={me.data === undefined ? me.error : null}
        onRetry={() => void me.refetch()}
      >
        {me.data && (
          <div className="mx-auto flex max-w-4xl flex-col gap-6">
            <header>
              <h1 className="text-3xl font-bold tracking-tight">Account Settings</h1>
              <p className="mt-1 text-fg-muted">Manage your profile, preferences, connections, and security.</p>
            </header>
            <Tabs value={tab} onChange={setTab} className="flex flex-col gap-6">
              <TabList label="Account settings" className="flex flex-wrap gap-2">
                {ACCOUNT_TABS.map(([id, label]) => (
                  <Tab
                    key={id}
                    value={id}
                    className={twMerge(
                      "rounded-full px-4 py-1.5 text-sm font-semibold transition-colors",
                      tab === id ? "bg-ink text-paper" : "bg-highlight text-fg hover:bg-border-subtle",
                    )}
                  >
                    {label}
                  </Tab>
                ))}
              </TabList>
              <TabPanel>{section(me.data)}</TabPanel>
            </Tabs>
          </div>
        )}
      </LoadState>
    </section>
  );
}

