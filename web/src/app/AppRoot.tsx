import { Suspense, useEffect } from "react";
import { QueryClientProvider } from "@tanstack/react-query";
import { LazyMotion } from "framer-motion";
import { BrowserRouter, Route, Routes, useLocation } from "react-router";
import { lazyScreen, loadScreenModule } from "../components/lazy";
import { LoadingScreen, RootErrorBoundary, ScreenErrorBoundary } from "../components/fallbacks";
import { RouteAnnouncer } from "../components/RouteAnnouncer";
import { RouteTitle } from "./route-title";
import { exitMiniPlayer } from "../desktop/mini-player";
import { listenForNavigation } from "../desktop/navigation";
import { listenForBeforeQuit } from "../desktop/quit";
import { SessionProvider, useSession } from "../query/session";
import { watchWindowChrome } from "../desktop/window";
import { signedOutPaths } from "../lib/paths";
import { queryClient } from "../query/client";
import { listenForServiceWorkerNavigation } from "./inert";
import { DragStrip } from "./layout/DragStrip";
import { AuthLayout, signedOutScreens } from "./screens";
import { useStableNavigate } from "./stable-navigate";

/** The signed-in client's module, fetched from the start: most starts are signed in. */
const loadSignedIn = () => import("./SignedInApp");
const SignedInApp = lazyScreen(loadSignedIn, "SignedInApp");
loadScreenModule(loadSignedIn).catch(() => {});

/** The animation features, fetched after the first chunk; `m` components animate once they are in. */
const loadMotionFeatures = () => import("../components/motion-features").then((module) => module.default);

/** The root: query cache, router (no transitions, so fallbacks show), session, the state switch. */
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

/** Starts the desktop listeners once, and shows the frame of the session's state. */
export function SessionSwitch() {
  const navigate = useStableNavigate();
  const { status } = useSession();

  useEffect(() => {
    const stops = [
      listenForNavigation((path) => navigate(path)),
      listenForServiceWorkerNavigation((path) => navigate(path)),
      startPlayerLinksWhenLoaded(),
      listenForBeforeQuit(),
      watchWindowChrome(),
    ];
    return () => stops.forEach((stop) => stop());
  }, [navigate]);

  if (status === "signedIn") {
    return (
      <Suspense fallback={<StartingFrame />}>
        <SignedInApp />
      </Suspense>
    );
  }
  return (
    <>
      <DragStrip />
      {status === "loading" ? <LoadingScreen /> : <SignedOutApp />}
    </>
  );
}

function StartingFrame() {
  return (
    <>
      <DragStrip />
      <LoadingScreen />
    </>
  );
}

/** The player's links to the frame, set once the signed-in module is in. */
function startPlayerLinksWhenLoaded(): () => void {
  let stop: (() => void) | null = null;
  let stopped = false;
  void loadSignedIn().then(
    (module) => {
      if (!stopped) stop = module.startPlayerLinks();
    },
    // A failed load shows in the signed-in frame's boundary; signed out, the player is not used.
    () => {},
  );
  return () => {
    stopped = true;
    stop?.();
  };
}

export function SignedOutApp() {
  const { pathname } = useLocation();
  // A session that ended while the mini player was on (or a page that came back signed out) would leave
  // the sign-in screens in its small window, which cannot be resized: the window comes back whole.
  useEffect(() => {
    void exitMiniPlayer();
  }, []);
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
            {/* Any other path is the session guard's to send on (to the sign-in screen, with the path to
                return to): a redirect of its own here could run after a newer navigation and replace it. */}
            <Route path="*" element={null} />
          </Routes>
        </ScreenErrorBoundary>
      </AuthLayout>
    </Suspense>
  );
}
