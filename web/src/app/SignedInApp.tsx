// The signed-in client: the player, the library, Jam and the main frame with
// its routes. It comes in its own module, fetched while the session is checked,
// so a signed-out start and the first paint do not wait for it.

import { Suspense, useEffect, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { Route, Routes, useLocation } from "react-router";
import type { SessionUser } from "../api/account-contracts";
import { RouteFallback, ScreenErrorBoundary, LoadingScreen } from "../components/fallbacks";
import { Redirect } from "../components/Redirect";
import { RouteTitle } from "./route-title";
import { ToastHost } from "../components/ToastHost";
import { useUIStore } from "../components/ui-store";
import { useMiniPlayer } from "../desktop/mini-player";
import { setQuitPause } from "../desktop/quit";
import { useSession } from "../query/session";
import {
  startLibraryAtSignIn,
  useTrackLike,
} from "../features/library";
import {
  AudioProvider,
  connectPlayerLibrary,
  followAccountPreferences,
  installPlayerNotices,
  jamBinding,
  MiniPlayerView,
  playerStore,
  startDesktopMedia,
} from "../features/player";
import { jamBannerData, JamSync } from "../features/jam";
import { clearNowPlayingReport, startNowPlayingReports } from "../features/social";
import { installShortcuts, ShortcutHelpDialog } from "../features/shortcuts";
import { isOnboardingPath, signedInPaths } from "../lib/paths";
import { jamSummaryQuery, meQuery } from "../query/queries";
import { useServiceReachable } from "../query/reachability";
import { waitsForAccount } from "./account-wait";
import { claimDeviceAccount } from "./device";
import { connectRadio } from "./discovery";
import { connectFrameShortcuts } from "./frame-shortcuts";
import { takeResumeAfterOnboarding } from "./inert";
import { AppLayout } from "./layout/AppLayout";
import { DragStrip } from "./layout/DragStrip";
import { OfflineNotice } from "./layout/OfflineNotice";
import { TitleBar } from "./layout/TitleBar";
import { startOffline } from "./offline";
import { OnboardingScreen, prefetchIdleScreens, signedInScreens } from "./screens";
import { HomeScreen } from "./screens/HomeScreen";
import { setNowPlayingWithdrawal } from "./sign-out";
import { useStableNavigate } from "./stable-navigate";

// The player's views read the library's cache and liked state.
connectPlayerLibrary({ useTrackLike });

/** Records the signed-in user as the device's owner. */
export function AccountOwnerGuard({ userId }: { userId: string }) {
  useEffect(() => claimDeviceAccount(userId), [userId]);
  return null;
}

/**
 * The player's links to the frame for the page's life: its notices become
 * toasts, quitting from the tray pauses it, and the desktop's media keys and
 * now-playing card reach it.
 */
export function startPlayerLinks(): () => void {
  installPlayerNotices((message) => useUIStore.getState().showToast(message));
  setQuitPause(() => playerStore.getState().pause());
  const stopMedia = startDesktopMedia(playerStore);
  return () => {
    stopMedia();
    installPlayerNotices(null);
    setQuitPause(null);
  };
}

function accountOf(user: SessionUser | null) {
  return {
    displayName: user?.displayName || user?.handle || "Listener",
    handle: user?.handle ?? null,
    avatarUrl: user?.avatarUrl ?? null,
  };
}

/** The player's side of the Jam binder. */
const jamPlayer = { store: playerStore, binding: jamBinding };
/** The listening-activity reporter, started by the Jam binder; "Log out" withdraws its report first. */
const startReports = () => {
  const stop = startNowPlayingReports(playerStore);
  setNowPlayingWithdrawal(clearNowPlayingReport);
  return () => {
    setNowPlayingWithdrawal(null);
    stop();
  };
};

export function SignedInApp() {
  const navigate = useStableNavigate();
  const { pathname } = useLocation();
  const { user } = useSession();
  const me = useQuery(meQuery());
  const reachable = useServiceReachable();
  const miniPlayerActive = useMiniPlayer((s) => s.active);
  const jam = useQuery({ ...jamSummaryQuery(user?.id ?? null), enabled: user !== null });

  useEffect(() => prefetchIdleScreens(), []);
  useEffect(() => {
    if (user !== null) startLibraryAtSignIn();
  }, [user?.id]); // eslint-disable-line react-hooks/exhaustive-deps -- once per signed-in user
  useEffect(() => startOffline(), []);
  useEffect(() => connectRadio(), []);
  useEffect(() => followAccountPreferences(), []);
  useEffect(() => installShortcuts(navigate), [navigate]);
  useEffect(() => connectFrameShortcuts(), []);

  if (waitsForAccount(me, reachable)) {
    return (
      <>
        <DragStrip />
        <LoadingScreen />
      </>
    );
  }
  const preferences = me.data?.preferences ?? null;
  const owner = user ? <AccountOwnerGuard userId={user.id} /> : null;

  // One provider for the onboarding screens and the main frame, so leaving
  // onboarding keeps what plays.
  return (
    <AudioProvider initialPreferences={preferences} playOnRestore={false}>
      {owner}
      <JamSync player={jamPlayer} onMount={startReports} />
      {isOnboardingPath(pathname) ? (
        <>
          <DragStrip />
          <div className="h-screen overflow-y-auto pt-9">
            <RouteTitle name="Welcome" />
            <ScreenErrorBoundary resetKey={pathname}>
              <Suspense fallback={<RouteFallback />}>
                <OnboardingScreen />
              </Suspense>
            </ScreenErrorBoundary>
          </div>
        </>
      ) : (
        <>
          <ShortcutHelpDialog />
          {miniPlayerActive && <MiniPlayerView />}
          <AppLayout
            hidden={miniPlayerActive}
            jam={jamBannerData(jam.data)}
            titleBar={<TitleBar account={accountOf(user)} />}
          >
            <SignedInRoutes />
          </AppLayout>
          {!miniPlayerActive && <OfflineNotice />}
          <ToastHost />
        </>
      )}
    </AudioProvider>
  );
}

function HomeEntry() {
  useEffect(() => {
    takeResumeAfterOnboarding();
  }, []);
  return <HomeScreen />;
}

function ScreenSlot({ title, children }: { title: string; children: ReactNode }) {
  const { pathname } = useLocation();
  return (
    <>
      <RouteTitle name={title} />
      <ScreenErrorBoundary resetKey={pathname}>
        <Suspense fallback={<RouteFallback />}>{children}</Suspense>
      </ScreenErrorBoundary>
    </>
  );
}

export function SignedInRoutes() {
  return (
    <Routes>
      {signedInPaths.map(({ path, screen, title }) => {
        const Screen = screen === "HomeScreen" ? HomeEntry : signedInScreens[screen];
        return <Route key={path} path={path} element={<ScreenSlot title={title}>{<Screen />}</ScreenSlot>} />;
      })}
      <Route path="*" element={<Redirect to="/home" />} />
    </Routes>
  );
}
