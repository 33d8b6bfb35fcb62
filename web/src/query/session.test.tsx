import { act } from "@testing-library/react";
import { useEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { QueryClient } from "@tanstack/react-query";
import type { ConnectivityMonitor } from "../api/images";
import { cachedAccessToken, tokenProvider } from "../api/tokens";
import { setPostSignInPath } from "../lib/paths";
import { flushPromises, installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { fakeReachability } from "../test/fakes";
import { createTestQueryClient, renderWithProviders } from "../test/render";
import { notifyAuthChanged, SESSION_RETRY_MS, SessionProvider, useSession, type SessionValue } from "./session";

const startup = vi.hoisted(() => ({
  cachedUser: null as unknown,
  cleared: 0,
  hydrated: [] as string[],
}));

vi.mock("./startup-cache", () => ({
  cachedSessionUser: () => startup.cachedUser,
  clearStartupCache: () => {
    startup.cleared += 1;
  },
  hydrateStartupCache: (_client: unknown, id: string) => startup.hydrated.push(id),
  persistStartupCache: () => () => {},
}));

const user = (id: string, onboardedAt: string | null = "2026-01-01T00:00:00Z") => ({
  id,
  email: `${id}@example.com`,
  displayName: id.toUpperCase(),
  handle: id,
  avatarUrl: null,
  role: "user",
  tier: "free",
  onboardedAt,
});

const me = (id: string) => ({
  user: { ...user(id), onboardedAt: undefined },
  preferences: null,
  onboardedAt: "2026-01-01T00:00:00Z",
});

const signedIn = (id: string) => ({ signedIn: true, user: user(id), me: me(id), accessToken: `token-${id}` });

let bridge: FakeBridge;
let client: QueryClient;
let unmount: (() => void) | undefined;
let seen: { session: SessionValue; path: string };

function Probe({ onRender }: { onRender: (value: typeof seen) => void }) {
  const session = useSession();
  const location = useLocation();
  onRender({ session, path: location.pathname + location.search });
  return null;
}

async function mount(path: string, reachability: ConnectivityMonitor = fakeReachability(true).monitor) {
  await act(async () => {
    ({ unmount } = renderWithProviders(
      <SessionProvider client={client} reachability={reachability}>
        <Probe onRender={(value) => (seen = value)} />
      </SessionProvider>,
      { route: path, queryClient: client },
    ));
  });
}

async function settle() {
  await act(async () => {
    await flushPromises(10);
  });
}

beforeEach(() => {
  bridge = installFakeBridge();
  client = createTestQueryClient();
  startup.cachedUser = null;
  startup.cleared = 0;
  startup.hydrated = [];
});

afterEach(async () => {
  unmount?.();
  unmount = undefined;
  bridge.uninstall();
  vi.useRealTimers();
});

describe("SessionProvider", () => {
  it("signed in: applies the status (token, me, start-up cache) and leaves the user where they are", async () => {
    bridge.on("auth_status", () => signedIn("u1"));
    await mount("/album/x");
    await settle();
    expect(seen.session.status).toBe("signedIn");
    expect(seen.session.user?.id).toBe("u1");
    expect(seen.path).toBe("/album/x");
    expect(cachedAccessToken()).toBe("token-u1");
    expect(client.getQueryData(["me"])).toMatchObject({ user: { id: "u1" } });
    expect(startup.hydrated).toEqual(["u1"]);
  });

  it.each([
    ["a rejection", () => Promise.reject("unreachable")],
    ["a malformed answer", () => ({ signedIn: "yes" })],
  ])("%s of auth_status is the signed-out status and clears the caches", async (_, answer) => {
    bridge.on("auth_status", answer);
    client.setQueryData(["home"], { stale: true });
    await mount("/playlist/abc?x=1");
    await settle();
    expect(seen.session.status).toBe("signedOut");
    expect(seen.path).toBe("/login?next=%2Fplaylist%2Fabc");
    expect(client.getQueryData(["home"])).toBeUndefined();
    expect(startup.cleared).toBeGreaterThan(0);
  });

  it("adopts the cached user before auth_status answers when the native session exists", async () => {
    startup.cachedUser = user("u1");
    bridge.on("auth_has_session", () => true);
    let answer!: (value: unknown) => void;
    bridge.on("auth_status", () => new Promise((resolve) => (answer = resolve)));
    await mount("/home");
    await settle();
    expect(seen.session).toMatchObject({ status: "signedIn", user: { id: "u1" } });
    expect(startup.hydrated).toEqual(["u1"]);
    expect(bridge.commands()).toEqual(["auth_has_session", "auth_status"]);
    await act(async () => answer(signedIn("u1")));
    await settle();
    expect(seen.session.user?.id).toBe("u1");
  });

  it("does not adopt the cached user when the native session is gone", async () => {
    startup.cachedUser = user("u1");
    bridge.on("auth_has_session", () => Promise.reject("vault locked"));
    bridge.on("auth_status", () => new Promise(() => {}));
    await mount("/home");
    await settle();
    expect(seen.session.status).toBe("loading");
  });

  describe("with auth_status not answering", () => {
    it.each([
      // online: nothing is decided before the status
      { online: true, cached: false, stored: true, status: "loading", userId: null, path: "/home" },
      { online: true, cached: true, stored: false, status: "loading", userId: null, path: "/home" },
      // out of reach: the stored session decides at once
      { online: false, cached: false, stored: true, status: "signedIn", userId: null, path: "/home" },
      { online: false, cached: true, stored: true, status: "signedIn", userId: "u1", path: "/home" },
      { online: false, cached: false, stored: false, status: "signedOut", userId: null, path: "/login" },
      { online: false, cached: true, stored: false, status: "signedOut", userId: null, path: "/login" },
    ])(
      "online $online, cached user $cached, stored session $stored: $status",
      async ({ online, cached, stored, status, userId, path }) => {
        startup.cachedUser = cached ? user("u1") : null;
        bridge.on("auth_has_session", () => stored);
        bridge.on("auth_status", () => new Promise(() => {}));
        await mount("/home", fakeReachability(online).monitor);
        await settle();
        expect(seen.session.status).toBe(status);
        expect(seen.session.user?.id ?? null).toBe(userId);
        expect(seen.path).toBe(path);
      },
    );

    it("asks the service itself when the platform says it is online", async () => {
      const reach = fakeReachability(true);
      bridge.on("auth_status", () => new Promise(() => {}));
      await mount("/home", reach.monitor);
      await settle();
      expect(reach.checks()).toBe(1);
    });

    it("decides when the service is found out of reach while the status is pending", async () => {
      const reach = fakeReachability(true);
      bridge.on("auth_has_session", () => true);
      bridge.on("auth_status", () => new Promise(() => {}));
      await mount("/album/x", reach.monitor);
      await settle();
      expect(seen.session.status).toBe("loading");
      await act(async () => {
        reach.set(false);
        await flushPromises(10);
      });
      expect(seen.session).toMatchObject({ status: "signedIn", user: null });
      expect(seen.path).toBe("/album/x");
    });

    it("the status, once it answers, replaces the decision made out of reach", async () => {
      bridge.on("auth_has_session", () => true);
      let answer!: (value: unknown) => void;
      bridge.on("auth_status", () => new Promise((resolve) => (answer = resolve)));
      await mount("/home", fakeReachability(false).monitor);
      await settle();
      expect(seen.session).toMatchObject({ status: "signedIn", user: null });
      await act(async () => answer(signedIn("u1")));
      await settle();
      expect(seen.session).toMatchObject({ status: "signedIn", user: { id: "u1" } });
    });
  });

  it("a status naming another user clears every cached query before the new user is applied", async () => {
    bridge.on("auth_status", () => signedIn("u1"));
    await mount("/home");
    await settle();
    client.setQueryData(["home"], { of: "u1" });
    bridge.on("auth_status", () => signedIn("u2"));
    await act(async () => {
      await seen.session.reload();
    });
    expect(client.getQueryData(["home"])).toBeUndefined();
    expect(client.getQueryData(["me"])).toMatchObject({ user: { id: "u2" } });
    expect(seen.session.user?.id).toBe("u2");
  });

  it("signed in without a user polls every 15 s and on 'online' until the user is known", async () => {
    vi.useFakeTimers();
    bridge.on("auth_status", () => ({ signedIn: true, user: null, me: null, accessToken: null }));
    await mount("/home");
    await settle();
    expect(seen.session).toMatchObject({ status: "signedIn", user: null });
    const statusCalls = () => bridge.commands().filter((c) => c === "auth_status").length;
    const before = statusCalls();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SESSION_RETRY_MS);
    });
    expect(statusCalls()).toBe(before + 1);
    await act(async () => {
      window.dispatchEvent(new Event("online"));
      await flushPromises(10);
    });
    expect(statusCalls()).toBe(before + 2);
    bridge.on("auth_status", () => signedIn("u1"));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SESSION_RETRY_MS);
    });
    expect(seen.session.user?.id).toBe("u1");
    const after = statusCalls();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SESSION_RETRY_MS * 3);
    });
    expect(statusCalls()).toBe(after);
  });

  it("after a sign-in in this window it goes to the recorded path, replacing the entry", async () => {
    bridge.on("auth_status", () => ({ signedIn: false, user: null, me: null, accessToken: null }));
    await mount("/login");
    await settle();
    expect(seen.session.status).toBe("signedOut");
    bridge.on("auth_status", () => signedIn("u1"));
    setPostSignInPath("/album/abc");
    client.setQueryData(["home"], { old: true });
    await act(async () => {
      notifyAuthChanged();
      await flushPromises(10);
    });
    expect(seen.session.status).toBe("signedIn");
    expect(seen.path).toBe("/album/abc");
    expect(client.getQueryData(["home"])).toBeUndefined();
  });

  it("after a sign-out in this window it goes to /login", async () => {
    bridge.on("auth_status", () => signedIn("u1"));
    await mount("/album/x");
    await settle();
    bridge.on("auth_status", () => ({ signedIn: false, user: null, me: null, accessToken: null }));
    await act(async () => {
      notifyAuthChanged();
      await flushPromises(10);
    });
    expect(seen.session).toMatchObject({ status: "signedOut", user: null });
    expect(seen.path).toBe("/login");
  });

  it("a lost session signs out at once and goes to /login", async () => {
    bridge.on("auth_status", () => signedIn("u1"));
    await mount("/album/x");
    await settle();
    await act(async () => {
      tokenProvider.onAuthLost();
      await flushPromises();
    });
    expect(seen.session).toMatchObject({ status: "signedOut", user: null });
    expect(seen.path).toBe("/login");
    expect(bridge.commands()).toContain("auth_forget");
  });

  it.each(["/register", "/forgot-password", "/reset-password?token=t"])(
    "a request that finds no session while signed out (a download still queued) leaves %s alone",
    async (path) => {
      bridge.on("auth_status", () => ({ signedIn: false, user: null, me: null, accessToken: null }));
      await mount(path);
      await settle();
      expect(seen.session.status).toBe("signedOut");
      await act(async () => {
        tokenProvider.onAuthLost();
        await flushPromises();
      });
      expect(seen.session).toMatchObject({ status: "signedOut", user: null });
      expect(seen.path).toBe(path);
    },
  );

  it("a link opened just as the status arrives signed out is kept as the sign-in's return path", async () => {
    // The link's navigation runs in the same commit as the status, before the guard's effect: the guard
    // must not send the entry it rendered with ("/") to /login over the link's new one.
    function OpensALinkOnSignOut() {
      const { status } = useSession();
      const navigate = useNavigate();
      const opened = useRef(false);
      useEffect(() => {
        if (status !== "signedOut" || opened.current) return;
        opened.current = true;
        navigate("/album/linked");
      }, [status, navigate]);
      return null;
    }
    bridge.on("auth_status", () => ({ signedIn: false, user: null, me: null, accessToken: null }));
    await act(async () => {
      ({ unmount } = renderWithProviders(
        <SessionProvider client={client} reachability={fakeReachability(true).monitor}>
          <OpensALinkOnSignOut />
          <Probe onRender={(value) => (seen = value)} />
        </SessionProvider>,
        { route: "/", queryClient: client },
      ));
    });
    await settle();
    expect(seen.session.status).toBe("signedOut");
    expect(seen.path).toBe("/login?next=%2Falbum%2Flinked");
  });

  it.each([
    ["a sign-out in this window", () => notifyAuthChanged()],
    ["a lost session", () => tokenProvider.onAuthLost()],
  ])("a status asked for before %s does not sign the user back in when it answers late", async (_, signOut) => {
    startup.cachedUser = user("u1");
    bridge.on("auth_has_session", () => true);
    let answer!: (value: unknown) => void;
    bridge.on("auth_status", () => new Promise((resolve) => (answer = resolve)));
    await mount("/album/x");
    await settle();
    expect(seen.session).toMatchObject({ status: "signedIn", user: { id: "u1" } });
    const late = answer;
    bridge.on("auth_status", () => ({ signedIn: false, user: null, me: null, accessToken: null }));
    await act(async () => {
      signOut();
      await flushPromises(10);
    });
    expect(seen.session).toMatchObject({ status: "signedOut", user: null });
    await act(async () => late(signedIn("u1")));
    await settle();
    expect(seen.session).toMatchObject({ status: "signedOut", user: null });
    expect(seen.path).toBe("/login");
    expect(cachedAccessToken()).toBeNull();
    expect(client.getQueryData(["me"])).toBeUndefined();
  });

  it("a user who has not finished onboarding is sent there", async () => {
    bridge.on("auth_status", () => ({ ...signedIn("u1"), user: user("u1", null) }));
    await mount("/account");
    await settle();
    expect(seen.path).toBe("/onboarding");
  });
});
