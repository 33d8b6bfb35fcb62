// The session status driver: asks the native session whether someone is signed
// in, keeps the answer for the screens (`useSession`), applies the route guard,
// and follows sign-ins and sign-outs made in this window.

import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { UNSAFE_NavigationContext, useLocation, useNavigate } from "react-router";
import type { QueryClient } from "@tanstack/react-query";
import { SessionUser } from "../api/account-contracts";
import { connectivityMonitor, type ConnectivityMonitor } from "../api/images";
import { registerAuthLostHandler, setCachedAccessToken } from "../api/tokens";
import { historyStillAt, resolveRouteRedirect, takePostSignInPath, type SessionStatus } from "../lib/paths";
import { queryClient as pageQueryClient } from "./client";
import { clearQueryCache, prefetchAfterSignIn, storeMeAnswer } from "./queries";
import {
  cachedSessionUser,
  clearStartupCache,
  hydrateStartupCache,
  persistStartupCache,
} from "./startup-cache";
import { invokeCommand } from "../desktop/bridge";

export type { SessionStatus };

/** Window event raised after a sign-in, registration or sign-out in this window. */
export const AUTH_CHANGED_EVENT = "quorvane:auth-changed";

/** How often a signed-in status without a user asks again. */
export const SESSION_RETRY_MS = 15_000;

/** The answer of `auth_status` and of the sign-in commands. */
export interface VaultStatus {
  signedIn: boolean;
  user: SessionUser | null;
  me: unknown;
  accessToken: string | null;
}

export const SIGNED_OUT_STATUS: VaultStatus = { signedIn: false, user: null, me: null, accessToken: null };

/** Reads a command's status answer; anything malformed counts as signed out. */
export function toVaultStatus(answer: unknown): VaultStatus {
  if (answer === null || typeof answer !== "object") return SIGNED_OUT_STATUS;
  const raw = answer as Record<string, unknown>;
  if (typeof raw.signedIn !== "boolean") return SIGNED_OUT_STATUS;
  const user = SessionUser.safeParse(raw.user);
  return {
    signedIn: raw.signedIn,
    user: user.success ? user.data : null,
    me: raw.me ?? null,
    accessToken: typeof raw.accessToken === "string" && raw.accessToken !== "" ? raw.accessToken : null,
  };
}

/** `auth_status`; a rejection is the signed-out status. */
export async function fetchSessionStatus(): Promise<VaultStatus> {
  try {
    return toVaultStatus(await invokeCommand<unknown>("auth_status"));
  } catch {
    return SIGNED_OUT_STATUS;
  }
}

/** Announces a sign-in, registration or sign-out made in this window. */
export function notifyAuthChanged(): void {
  window.dispatchEvent(new CustomEvent(AUTH_CHANGED_EVENT));
}

export interface SessionValue {
  status: SessionStatus;
  user: SessionUser | null;
  reload: () => Promise<void>;
}

const SessionContext = createContext<SessionValue>({
  status: "loading",
  user: null,
  reload: async () => {},
});

/** The session status, the signed-in user and `reload`. */
export function useSession(): SessionValue {
  return useContext(SessionContext);
}

interface SessionState {
  status: SessionStatus;
  user: SessionUser | null;
}

export interface SessionProviderProps {
  children?: ReactNode;
  /** The query cache (the page's own by default). */
  client?: QueryClient;
  /** Whether the service can be reached (the page's connectivity monitor by default). */
  reachability?: ConnectivityMonitor;
}

/** The native session's answer to whether a session is stored; a rejection counts as none. */
function askHasSession(): Promise<boolean> {
  return invokeCommand<unknown>("auth_has_session").then(
    (answer) => answer === true,
    () => false,
  );
}

export function SessionProvider({
  children,
  client = pageQueryClient,
  reachability = connectivityMonitor(),
}: SessionProviderProps) {
  const navigate = useNavigate();
  const location = useLocation();
  // The router's history, whose location is already the next one while its render is pending.
  const { navigator } = useContext(UNSAFE_NavigationContext);
  const [state, setState] = useState<SessionState>({ status: "loading", user: null });
  // Only `commit` changes the state, and it keeps this copy in step for the callbacks.
  const stateRef = useRef(state);
  const pathRef = useRef(location.pathname);
  const navigateRef = useRef(navigate);
  useLayoutEffect(() => {
    pathRef.current = location.pathname;
    navigateRef.current = navigate;
  }, [location.pathname, navigate]);

  // One question to the native session per page, shared by the start's two paths.
  const storedSessionRef = useRef<Promise<boolean> | null>(null);
  const storedSession = useCallback(() => (storedSessionRef.current ??= askHasSession()), []);

  // Bumped by every sign-in, sign-out and lost session: a status asked for before one of them is
  // older than what it did, and is dropped when it answers.
  const epochRef = useRef(0);

  const commit = useCallback((next: SessionState) => {
    stateRef.current = next;
    setState(next);
  }, []);

  const applyStatus = useCallback(
    (status: VaultStatus) => {
      setCachedAccessToken(status.accessToken);
      storeMeAnswer(status.me, client);
      if (status.signedIn && status.user !== null) {
        hydrateStartupCache(client, status.user.id);
        prefetchAfterSignIn(pathRef.current, client);
      }
    },
    [client],
  );

  const clearCaches = useCallback(() => {
    clearQueryCache(client);
    clearStartupCache();
  }, [client]);

  const reload = useCallback(async () => {
    const asked = epochRef.current;
    const status = await fetchSessionStatus();
    if (epochRef.current !== asked) return;
    const previous = stateRef.current.user;
    if (!status.signedIn || (previous !== null && status.user !== null && status.user.id !== previous.id)) {
      clearCaches();
    }
    applyStatus(status);
    commit({
      status: status.signedIn ? "signedIn" : "signedOut",
      user: status.user ?? (status.signedIn ? previous : null),
    });
  }, [applyStatus, clearCaches, commit]);

  // Start: the cached user first (when the native session still holds one), then the real status.
  useEffect(() => {
    let active = true;
    const stopPersisting = persistStartupCache(client, () => stateRef.current.user?.id ?? null);
    void (async () => {
      const cached = cachedSessionUser();
      if (cached !== null) {
        const hasSession = await storedSession();
        if (!active) return;
        if (hasSession) {
          hydrateStartupCache(client, cached.id);
          const current = stateRef.current;
          commit({
            user: current.user ?? cached,
            status: current.status === "loading" ? "signedIn" : current.status,
          });
        }
      }
      if (active) await reload();
    })();
    return () => {
      active = false;
      stopPersisting();
    };
  }, [client, commit, reload, storedSession]);

  // With the service out of reach the first status can take the native request limit to come: decide
  // from the stored session instead. A stored session stays signed in (the user follows once the
  // service answers); without one the sign-in form shows at once.
  useEffect(() => {
    let active = true;
    let asked = false;
    const decideOffline = async () => {
      if (asked || stateRef.current.status !== "loading") return;
      asked = true;
      const hasSession = await storedSession();
      if (!active || stateRef.current.status !== "loading") return;
      commit(hasSession ? { status: "signedIn", user: null } : { status: "signedOut", user: null });
    };
    const unsubscribe = reachability.subscribe((online) => {
      if (!online) void decideOffline();
    });
    // The platform may say it is online while no host answers: ask the service too.
    if (!reachability.isOnline()) void decideOffline();
    else void reachability.check();
    return () => {
      active = false;
      unsubscribe();
    };
  }, [reachability, commit, storedSession]);

  // Sign-in, registration or sign-out in this window.
  useEffect(() => {
    const onAuthChanged = () => {
      const asked = ++epochRef.current;
      clearCaches();
      void fetchSessionStatus().then((status) => {
        if (epochRef.current !== asked) return;
        applyStatus(status);
        // Navigate first, so the route guard never sees the new status at the old path.
        navigateRef.current(status.signedIn ? takePostSignInPath() : "/login", { replace: true });
        commit({ status: status.signedIn ? "signedIn" : "signedOut", user: status.user });
      });
    };
    window.addEventListener(AUTH_CHANGED_EVENT, onAuthChanged);
    return () => window.removeEventListener(AUTH_CHANGED_EVENT, onAuthChanged);
  }, [applyStatus, clearCaches, commit]);

  // The request core found the session gone.
  useEffect(() => {
    registerAuthLostHandler(() => {
      // Signed out already (a download queued before the sign-out asked without a session): there is no
      // session to lose, and the user may be on another signed-out screen, filling in a form.
      if (stateRef.current.status === "signedOut") return;
      epochRef.current += 1;
      navigateRef.current("/login", { replace: true });
      commit({ status: "signedOut", user: null });
      clearCaches();
    });
    return () => registerAuthLostHandler(null);
  }, [clearCaches, commit]);

  // Signed in while the service was unreachable: ask again until the user is known.
  const userUnknown = state.status === "signedIn" && state.user === null;
  useEffect(() => {
    if (!userUnknown) return;
    const retry = () => void reload();
    const timer = setInterval(retry, SESSION_RETRY_MS);
    window.addEventListener("online", retry);
    return () => {
      clearInterval(timer);
      window.removeEventListener("online", retry);
    };
  }, [userUnknown, reload]);

  // The route guard. It decides on the location it was rendered with. When the history has moved on
  // since (a link that arrives just as the status does), the new location's own render decides: a
  // redirect now would replace the new entry, and the link would be lost.
  useEffect(() => {
    if (!historyStillAt(navigator, location.pathname)) return;
    const target = resolveRouteRedirect(state.status, state.user, location.pathname);
    if (target !== null) navigate(target, { replace: true });
  }, [state.status, state.user, location.pathname, navigate, navigator]);

  const value = useMemo<SessionValue>(() => ({ ...state, reload }), [state, reload]);
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}
