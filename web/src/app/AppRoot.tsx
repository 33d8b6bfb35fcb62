import { Suspense, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { QueryClientProvider, useQuery } from "@tanstack/react-query";
import { LazyMotion } from "framer-motion";
import {
  BrowserRouter,
  Navigate,
  Route,
  Routes,
  useLocation,
  useNavigate,
  type NavigateFunction,
  type NavigateOptions,
  type To,
} from "react-router";
import type { SessionUser } from "../api/account-contracts";
import { ToastHost } from "../components/ToastHost";
import { useUIStore } from "../components/ui-store";
import { useMiniPlayer } from "../desktop/mini-player";
import { listenForNavigation } from "../desktop/navigation";
import { listenForBeforeQuit, setQuitPause } from "../desktop/quit";
import { SessionProvider, useSession } from "../desktop/session";
import { watchWindowChrome } from "../desktop/window";
import {
  loadArtistDetail,
  loadSyncedLyrics,
  loadTrackRecommendations,
  startLibraryAtSignIn,
  useTrackLike,
} from "../features/library";
import {
  AudioProvider,
  connectPlayerLibrary,
  installPlayerNotices,
  jamBinding,
  MiniPlayerView,
  playerStore,
  startDesktopMedia,
} from "../features/player";
import { JamSync } from "../features/jam";
import { clearNowPlayingReport, startNowPlayingReports } from "../features/social";
import { setNowPlayingWithdrawal } from "./sign-out";
import { installShortcuts, ShortcutHelpDialog } from "../features/shortcuts";
import { queryClient } from "../query/client";
import { jamSummaryQuery, meQuery } from "../query/queries";
import { claimDeviceAccount } from "./device";
import { connectRadio } from "./discovery";
import { LoadingScreen, RootErrorBoundary, RouteFallback, ScreenErrorBoundary } from "../components/fallbacks";
import { RouteAnnouncer } from "../components/RouteAnnouncer";
import { useScreenTitle } from "../components/screen-title";
import { listenForServiceWorkerNavigation, takeResumeAfterOnboarding } from "./inert";
import { jamBannerData } from "../features/jam";
import { connectFrameShortcuts } from "./frame-shortcuts";
import { startOffline } from "./offline";
import { AppLayout } from "./layout/AppLayout";
import { DragStrip } from "./layout/DragStrip";
import { TitleBar } from "./layout/TitleBar";
import { isOnboardingPath, signedInPaths, signedOutPaths } from "../lib/paths";
import { AuthLayout, OnboardingScreen, prefetchIdleScreens, signedInScreens, signedOutScreens } from "./screens";

// The player's views read the library's cache and liked state.
connectPlayerLibrary({ loadArtistDetail, loadSyncedLyrics, loadTrackRecommendations, useTrackLike });

/** The root: query cache, router (no transitions, so fallbacks show), session, the state switch. */
/** The animation features, fetched after the first chunk; `m` components animate once they are in. */
const loadMotionFeatures = () => import("../components/motion-features").then((module) => module.default);

export function AppRoot() {
  return (
    <RootErrorBoundary>
      <LazyMotion features={loadMotionFeatures}>
        <QueryClientProvider client={queryClient}>
          <BrowserRouter useTransitions={false}>
            <SessionProvider>
              <SessionSwitch />
            </SessionProvider>
            <RouteAnnouncer />
          </BrowserRouter>
        </QueryClientProvider>
      </LazyMotion>
    </RootErrorBoundary>
  );
}

/**
 * The router's navigate function with one identity for the component's life
 * (the router's own changes with the location), so set-ups run once.
 */
function useStableNavigate(): NavigateFunction {
  const navigate = useNavigate();
  const current = useRef(navigate);
  useLayoutEffect(() => {
    current.current = navigate;
  }, [navigate]);
  const [stable] = useState(
    () =>
      ((to: To | number, options?: NavigateOptions) =>
        typeof to === "number" ? current.current(to) : current.current(to, options)) as NavigateFunction,
  );
  return stable;
}

/** Starts the desktop listeners once, and shows the frame of the session's state. */
export function SessionSwitch() {
  const navigate = useStableNavigate();
  const { status } = useSession();

  useEffect(() => {
    const stops = [
      listenForNavigation((path) => navigate(path)),
      listenForServiceWorkerNavigation((path) => navigate(path)),
      startPlayerLinks(),
      startDesktopMedia(playerStore),
      listenForBeforeQuit(),
      watchWindowChrome(),
    ];
    return () => stops.forEach((stop) => stop());
  }, [navigate]);

  if (status === "signedIn") return <SignedInApp />;
  return (
    <>
      <DragStrip />
      {status === "loading" ? <LoadingScreen /> : <SignedOutApp />}
    </>
  );
}

/** Records the signed-in user as the device's owner. */
export function AccountOwnerGuard({ userId }: { userId: string }) {
  useEffect(() => claimDeviceAccount(userId), [userId]);
  return null;
}

/**
 * The player's links to the frame for the page's life: its notices become
 * toasts, and quitting from the tray pauses it.
 */
function startPlayerLinks(): () => void {
  installPlayerNotices((message) => useUIStore.getState().showToast(message));
  setQuitPause(() => playerStore.getState().pause());
  return () => {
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
  const miniPlayerActive = useMiniPlayer((s) => s.active);
  const jam = useQuery({ ...jamSummaryQuery(user?.id ?? null), enabled: user !== null });

  useEffect(() => prefetchIdleScreens(), []);
  useEffect(() => {
    if (user !== null) startLibraryAtSignIn();
  }, [user?.id]); // eslint-disable-line react-hooks/exhaustive-deps -- once per signed-in user
  useEffect(() => startOffline(), []);
  useEffect(() => connectRadio(), []);
  useEffect(() => installShortcuts(navigate), [navigate]);
  useEffect(() => connectFrameShortcuts(), []);

  if (me.isPending && !me.isError) {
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
  const Home = signedInScreens.HomeScreen;
  return <Home />;
}

/** Names the window after the route; rendered before the screen, so a screen that names its entity wins. */
function RouteTitle({ name }: { name: string }) {
  useScreenTitle(name);
  return null;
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
        const Screen = signedInScreens[screen];
        return (
          <Route
            key={path}
            path={path}
            element={<ScreenSlot title={title}>{screen === "HomeScreen" ? <HomeEntry /> : <Screen />}</ScreenSlot>}
          />
        );
      })}
      <Route path="*" element={<Navigate to="/home" replace />} />
    </Routes>
  );
}

export function SignedOutApp() {
  const { pathname } = useLocation();
  return (
    <Suspense fallback={<LoadingScreen />}>
      <AuthLayout>
        <ScreenErrorBoundary resetKey={pathname}>
          <Routes>
            {signedOutPaths.map(({ path, screen, title }) => {
              const Screen = signedOutScreens[screen];
              return (
                <Route
                  key={path}
                  path={path}
                  element={
                    <>
                      <RouteTitle name={title} />
                      <Screen />
                    </>
                  }
                />
              );
            })}
            <Route path="*" element={<Navigate to="/login" replace />} />
          </Routes>
        </ScreenErrorBoundary>
      </AuthLayout>
    </Suspense>
  );
}
