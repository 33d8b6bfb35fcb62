import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import type { MeResponse, UserPreferences } from "../../api/account-contracts";
import { failure, setApiClient, type ApiClient, type Result } from "../../api/client";
import { AUTH_CHANGED_EVENT } from "../../query/session";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { preferencesQuery, savePreferences } from "../../query/preferences";
import { createTestQueryClient, renderHookWithProviders, renderWithProviders } from "../../test/render";
import { followAccountPreferences, playerStore } from "../player";
import { AccountScreen, useAccountTab, useDiscordFlash } from "./AccountScreen";
import { NotificationsSection } from "./NotificationsSection";
import { PlaybackSection } from "./PlaybackSection";
import { PrivacySection } from "./PrivacySection";
import { ProfileSection } from "./ProfileSection";
import { SecuritySection } from "./SecuritySection";

interface Sent {
  method: string;
  path: string;
  query?: Record<string, unknown>;
  body?: unknown;
}

type Answer = Result<unknown> | Promise<Result<unknown>>;

/** A request core that answers by "METHOD path" and records every request, in order. */
function fakeService(routes: Record<string, (sent: Sent) => Answer>) {
  const sent: Sent[] = [];
  const client = {
    request: (options: { method?: string; path: string; query?: Record<string, unknown>; body?: unknown }) => {
      const entry = { method: options.method ?? "GET", path: options.path, query: options.query, body: options.body };
      sent.push(entry);
      const route = routes[`${entry.method} ${entry.path}`];
      return Promise.resolve(route ? route(entry) : refused(404, "Not found."));
    },
  };
  setApiClient(client as unknown as ApiClient);
  return { sent, of: (method: string, path: string) => sent.filter((s) => s.method === method && s.path === path) };
}

const ok = (value: unknown): Result<unknown> => ({ ok: true, value });
const refused = (status: number, message: string): Result<unknown> => ({ ok: false, failure: failure("refused", message, status) });

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const me: MeResponse = {
  user: {
    id: "u1",
    email: "demo@quorvane.test",
    displayName: "Demo Listener",
    handle: "demo",
    avatarUrl: null,
    bannerUrl: null,
    role: "user",
    tier: "premium",
  },
  preferences: null,
  onboardedAt: "2025-01-01T00:00:00Z",
};

const profileAnswer = ok({
  userId: "u1",
  handle: "demo",
  displayName: "Demo Listener",
  bio: "Listening at night.",
  avatarUrl: null,
  accentColor: null,
  isVerified: false,
  followerCount: 0,
  followingCount: 0,
  playlistCount: 0,
  isOwner: true,
  isFollowing: false,
  followsViewer: false,
  canFollow: false,
  restriction: "none",
  tasteMatchPercent: null,
  playlists: [],
  topArtists: [],
  topTracks: [],
});

afterEach(() => {
  vi.useRealTimers();
  setApiClient(null);
});

describe("the username field", () => {
  const status = () => screen.getByTestId("handle-status");
  const field = () => screen.getByRole("textbox", { name: "Username" });
  const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
  const saveButton = () => screen.getByRole("button", { name: "Save Profile" });

  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));

  it("checks once, 400 ms after the last of a burst of keys", async () => {
    const service = fakeService({
      "GET /api/v1/profiles/demo": () => profileAnswer,
      "GET /api/v1/account/handle": (s) => ok({ status: "available", handle: s.query?.handle, message: null }),
    });
    renderWithProviders(<ProfileSection me={me} />);
    for (const text of ["n", "ni", "nig", "nigh", "night"]) {
      type(text);
      await act(() => vi.advanceTimersByTimeAsync(100));
    }
    // Two characters in the burst said so at once; the last text waits for its check.
    expect(status()).toHaveTextContent("Checking…");
    expect(saveButton()).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(299));
    expect(service.of("GET", "/api/v1/account/handle")).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(service.of("GET", "/api/v1/account/handle").map((s) => s.query)).toEqual([{ handle: "night" }]);
    expect(status()).toHaveTextContent("@night is available");
    expect(saveButton()).toBeEnabled();
  });

  it.each([
    ["@Admin", "That username is reserved."],
    ["ab", "Handles need at least 3 characters."],
    ["night owl", "Handles can only use letters, numbers, and underscores."],
  ])("%j is refused at once, without a request", async (typed, message) => {
    const service = fakeService({ "GET /api/v1/profiles/demo": () => profileAnswer });
    renderWithProviders(<ProfileSection me={me} />);
    type(typed);
    expect(status()).toHaveTextContent(message);
    expect(saveButton()).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(service.of("GET", "/api/v1/account/handle")).toHaveLength(0);
  });

  it("the current handle in another case is 'yours' at once and shows the public address", async () => {
    const service = fakeService({ "GET /api/v1/profiles/demo": () => profileAnswer });
    renderWithProviders(<ProfileSection me={me} />);
    type("@DEMO");
    expect(status().textContent).toMatch(/\/user\/demo$/);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(service.of("GET", "/api/v1/account/handle")).toHaveLength(0);
  });

  it("ignores an answer that arrives after a newer change, and a failed check returns to idle", async () => {
    const first = deferred<Result<unknown>>();
    let calls = 0;
    fakeService({
      "GET /api/v1/profiles/demo": () => profileAnswer,
      "GET /api/v1/account/handle": () => (++calls === 1 ? first.promise : refused(503, "Unavailable.")),
    });
    renderWithProviders(<ProfileSection me={me} />);
    type("taken_name");
    await act(() => vi.advanceTimersByTimeAsync(400));
    type("other_name");
    first.resolve(ok({ status: "taken", handle: "taken_name", message: "That handle is taken." }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(status()).toHaveTextContent("Checking…");
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(status()).toHaveTextContent("");
    expect(saveButton()).toBeEnabled();
  });

  it.each([
    ["taken with a message", { status: "taken", handle: "x", message: "That handle is taken." }, "That handle is taken."],
    ["refused without one", { status: "invalid", handle: null, message: null }, "That username can't be used."],
  ])("a name %s is unavailable", async (_name, answer, text) => {
    fakeService({ "GET /api/v1/profiles/demo": () => profileAnswer, "GET /api/v1/account/handle": () => ok(answer) });
    renderWithProviders(<ProfileSection me={me} />);
    type("somebody");
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(status()).toHaveTextContent(text);
    expect(saveButton()).toBeDisabled();
  });
});

describe("saving the profile", () => {
  it.each([
    ["an untouched bio is not sent", null, undefined],
    ["a changed bio is sent trimmed", "  New words  ", "New words"],
    ["an emptied bio is sent empty", "", ""],
  ])("%s", async (_name, typedBio, sentBio) => {
    const service = fakeService({
      "GET /api/v1/profiles/demo": () => profileAnswer,
      "PATCH /api/v1/account/profile": () => ok({ displayName: "Dana", handle: "demo", bio: null }),
    });
    const { user } = renderWithProviders(<ProfileSection me={me} />);
    const bio = screen.getByRole("textbox", { name: "Bio" });
    await waitFor(() => expect(bio).toHaveValue("Listening at night."));
    await user.clear(screen.getByRole("textbox", { name: "Display Name" }));
    await user.type(screen.getByRole("textbox", { name: "Display Name" }), " Dana ");
    if (typedBio !== null) {
      await user.clear(bio);
      if (typedBio !== "") await user.type(bio, typedBio);
    }
    await user.click(screen.getByRole("button", { name: "Save Profile" }));
    expect(await screen.findByText("Profile updated!")).toBeInTheDocument();
    const [patch] = service.of("PATCH", "/api/v1/account/profile");
    expect(patch?.body).toEqual({ displayName: "Dana", handle: "demo", ...(sentBio !== undefined ? { bio: sentBio } : {}) });
  });

  it("shows the service's refusal", async () => {
    fakeService({
      "GET /api/v1/profiles/demo": () => profileAnswer,
      "PATCH /api/v1/account/profile": () => refused(409, "That handle is taken."),
    });
    const { user } = renderWithProviders(<ProfileSection me={me} />);
    await user.click(screen.getByRole("button", { name: "Save Profile" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("That handle is taken.");
  });
});

const preferences: UserPreferences = {
  autoplay: true,
  crossfadeSeconds: 0,
  gaplessPlayback: true,
  volumeNormalization: false,
  defaultVolume: 70,
  autoResume: true,
  rememberQueue: true,
  theme: "dark",
  locale: "en",
  timeZone: "UTC",
  profileVisibility: "public",
  listeningActivityVisibility: "public",
  recentlyPlayedVisibility: "public",
  topArtistsVisibility: "public",
  allowJamInvites: true,
  allowBlendInvites: true,
  analyticsOptIn: false,
};

/** The account's preferences on the service: GET /me answers them, PATCH /me merges its body into them. */
class ServerPreferences {
  readonly patches: unknown[] = [];
  /** Overrides the PATCH answer (the body is not merged then). */
  answer?: () => Promise<Result<unknown>>;
  constructor(public state: UserPreferences) {
    fakeService({
      "GET /api/v1/me": () => ok({ ...me, preferences: { ...this.state } }),
      "PATCH /api/v1/me": (sent) => {
        this.patches.push(sent.body);
        if (this.answer) return this.answer();
        this.state = { ...this.state, ...(sent.body as Partial<UserPreferences>) };
        return ok({ ok: true });
      },
    });
  }
  /** A cache holding the profile answer as the service has it now. */
  client() {
    const client = createTestQueryClient();
    client.setQueryData(["me"], { ...me, preferences: { ...this.state } });
    return client;
  }
}

/** The section as the account screen shows it: from the cached profile answer. */
function CachedPlayback() {
  const cached = useQuery(preferencesQuery());
  return cached.data === undefined ? null : <PlaybackSection preferences={cached.data} />;
}

describe("playback settings", () => {
  beforeEach(() => {
    playerStore.getState().hydratePreferences({ autoplay: true, crossfadeSeconds: 6 });
  });

  it("a switch flips at once and is put back in the screen and the player when the save fails", async () => {
    const save = deferred<Result<unknown>>();
    const service = fakeService({ "PATCH /api/v1/me": () => save.promise });
    const { user } = renderWithProviders(<PlaybackSection preferences={null} />);
    const autoplay = screen.getByRole("switch", { name: "Autoplay" });
    expect(autoplay).toHaveAttribute("aria-checked", "true");
    await user.click(autoplay);
    expect(autoplay).toHaveAttribute("aria-checked", "false");
    expect(playerStore.getState().autoplay).toBe(false);
    expect(screen.getByRole("status", { name: "Saving" })).toBeInTheDocument();
    // Only the changed value goes with the save.
    expect(service.of("PATCH", "/api/v1/me")[0]?.body).toEqual({ autoplay: false });
    await act(async () => save.resolve(refused(503, "Unavailable.")));
    expect(autoplay).toHaveAttribute("aria-checked", "true");
    expect(playerStore.getState().autoplay).toBe(true);
  });

  it("a slider saves once, 600 ms after the last movement", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const service = fakeService({ "PATCH /api/v1/me": () => ok({ ok: true }) });
    renderWithProviders(<PlaybackSection preferences={null} />);
    const crossfade = screen.getByRole("slider", { name: "Crossfade" });
    for (let seconds = 0; seconds <= 12; seconds += 1) {
      fireEvent.change(crossfade, { target: { value: String(seconds) } });
      await act(() => vi.advanceTimersByTimeAsync(50));
    }
    expect(playerStore.getState().crossfadeDurationMs).toBe(12_000);
    await act(() => vi.advanceTimersByTimeAsync(549));
    expect(service.of("PATCH", "/api/v1/me")).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(service.of("PATCH", "/api/v1/me").map((s) => s.body)).toEqual([expect.objectContaining({ crossfadeSeconds: 12 })]);
  });

  it("follows a value another screen saved, and a switch's save leaves that value alone", async () => {
    const server = new ServerPreferences({ ...preferences, crossfadeSeconds: 0, autoplay: true });
    const { queryClient, user } = renderWithProviders(<CachedPlayback />, { queryClient: server.client() });
    expect(await screen.findByText("0s")).toBeInTheDocument();
    // The equaliser panel's crossfade, saved through the same resource.
    await act(async () => void (await savePreferences({ crossfadeSeconds: 6 }, queryClient)));
    // The cache tells its observers on a later task.
    await waitFor(() => expect(screen.getByRole("slider", { name: "Crossfade" })).toHaveValue("6"));
    await user.click(screen.getByRole("switch", { name: "Autoplay" }));
    await waitFor(() => expect(server.patches).toHaveLength(2));
    expect(server.patches[1]).toEqual({ autoplay: false });
    await waitFor(() => expect(server.state).toMatchObject({ crossfadeSeconds: 6, autoplay: false }));
    expect(screen.getByRole("slider", { name: "Crossfade" })).toHaveValue("6");
  });

  it("a refused save puts back only its own value, in the cache the screens read", async () => {
    const server = new ServerPreferences({ ...preferences, crossfadeSeconds: 2, autoplay: true });
    const client = server.client();
    const refusal = deferred<Result<unknown>>();
    server.answer = () => refusal.promise;
    const stop = followAccountPreferences(client, playerStore);
    const crossfade = savePreferences({ crossfadeSeconds: 9 }, client);
    await waitFor(() => expect(client.getQueryData<MeResponse>(["me"])?.preferences?.crossfadeSeconds).toBe(9));
    expect(playerStore.getState().crossfadeDurationMs).toBe(9000);
    // Another writer's value lands meanwhile and stays.
    client.setQueryData<MeResponse>(["me"], (data) => data && { ...data, preferences: { ...data.preferences!, autoplay: false } });
    server.answer = undefined;
    refusal.resolve(refused(500, "No."));
    expect(await crossfade).toEqual({ ok: false, reason: "No." });
    expect(client.getQueryData<MeResponse>(["me"])?.preferences).toMatchObject({ crossfadeSeconds: 2, autoplay: false });
    expect(playerStore.getState()).toMatchObject({ crossfadeDurationMs: 2000, autoplay: false });
    stop();
  });

  it("an account without preferences yet: the first save keeps the values shown and heard that it does not change", async () => {
    playerStore.getState().hydratePreferences({ crossfadeSeconds: 6, volumeNormalization: true, autoplay: true });
    // The service makes the record from its own defaults and the values sent.
    let state: UserPreferences | null = null;
    fakeService({
      "GET /api/v1/me": () => ok({ ...me, preferences: state }),
      "PATCH /api/v1/me": (sent) => {
        state = { ...(state ?? preferences), ...(sent.body as Partial<UserPreferences>) };
        return ok({ ok: true });
      },
    });
    const client = createTestQueryClient();
    client.setQueryData(["me"], me);
    const stop = followAccountPreferences(client, playerStore);
    const { user } = renderWithProviders(<CachedPlayback />, { queryClient: client });
    await user.click(screen.getByRole("switch", { name: "Autoplay" }));
    await waitFor(() => expect(client.getQueryData<MeResponse>(["me"])?.preferences).toMatchObject({ autoplay: false }));
    expect(screen.getByRole("slider", { name: "Crossfade" })).toHaveValue("6");
    expect(screen.getByRole("switch", { name: "Normalize Volume" })).toHaveAttribute("aria-checked", "true");
    expect(playerStore.getState()).toMatchObject({ crossfadeDurationMs: 6000, volumeNormalization: true, autoplay: false });
    stop();
  });

  it("a slider's pending save is sent when the section goes away", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const service = fakeService({ "PATCH /api/v1/me": () => ok({ ok: true }) });
    const { unmount } = renderWithProviders(<PlaybackSection preferences={null} />);
    fireEvent.change(screen.getByRole("slider", { name: "Default Volume" }), { target: { value: "40" } });
    unmount();
    expect(service.of("PATCH", "/api/v1/me").map((s) => s.body)).toEqual([expect.objectContaining({ defaultVolume: 40 })]);
  });
});

describe("notification choices", () => {
  const initial = [
    { type: "jam_invite", enabled: true },
    { type: "import_done", enabled: false },
  ] as const;

  /** A cache holding the list the account screen loaded. */
  function cached() {
    const client = createTestQueryClient();
    client.setQueryData(["account", "notifications"], [...initial]);
    return client;
  }

  it("takes the answer's known types after a change, and shows them when the section opens again", async () => {
    let stored: { type: string; enabled: boolean }[] = [...initial];
    fakeService({
      "GET /api/v1/account/notifications": () => ok({ preferences: stored }),
      "PUT /api/v1/account/notifications": (sent) => {
        const { type, enabled } = sent.body as { type: string; enabled: boolean };
        stored = [...stored.map((c) => (c.type === type ? { type, enabled } : c)), { type: "new_kind", enabled: true }];
        return ok({ preferences: stored });
      },
    });
    const queryClient = cached();
    const { user, unmount } = renderWithProviders(<NotificationsSection />, { queryClient });
    await user.click(screen.getByRole("switch", { name: "Jam activity" }));
    await waitFor(() => expect(screen.getByRole("switch", { name: "Jam activity" })).toBeEnabled());
    await waitFor(() => expect(screen.getAllByRole("switch").map((s) => s.getAttribute("aria-label"))).toEqual(["Jam activity", "Playlist imports"]));
    expect(screen.getByRole("switch", { name: "Jam activity" })).toHaveAttribute("aria-checked", "false");
    // Another tab, then back: the section is built again from the cache.
    unmount();
    renderWithProviders(<NotificationsSection />, { queryClient });
    expect(screen.getByRole("switch", { name: "Jam activity" })).toHaveAttribute("aria-checked", "false");
  });

  it("puts the switch back and shows the message when a change fails", async () => {
    const answer = deferred<Result<unknown>>();
    fakeService({
      "GET /api/v1/account/notifications": () => ok({ preferences: initial }),
      "PUT /api/v1/account/notifications": () => answer.promise,
    });
    const { user } = renderWithProviders(<NotificationsSection />, { queryClient: cached() });
    await user.click(screen.getByRole("switch", { name: "Playlist imports" }));
    expect(screen.getByRole("switch", { name: "Playlist imports" })).toHaveAttribute("aria-checked", "true");
    // Disabled while the change is sent, yet focusable: a press changes nothing.
    const jam = screen.getByRole("switch", { name: "Jam activity" });
    expect(jam).toHaveAttribute("aria-disabled", "true");
    const jamBefore = jam.getAttribute("aria-checked");
    await user.click(jam);
    expect(jam).toHaveAttribute("aria-checked", jamBefore);
    await act(async () => answer.resolve(refused(500, "Could not save that.")));
    await waitFor(() => expect(screen.getByRole("switch", { name: "Jam activity" })).not.toHaveAttribute("aria-disabled"));
    expect(screen.getByRole("switch", { name: "Playlist imports" })).toHaveAttribute("aria-checked", "false");
    expect(screen.getByRole("alert")).toHaveTextContent("Could not save that.");
  });
});

describe("the security section", () => {
  let bridge: FakeBridge;
  let authChanges: number;
  const onAuthChanged = () => {
    authChanges += 1;
  };
  beforeEach(() => {
    bridge = installFakeBridge();
    authChanges = 0;
    window.addEventListener(AUTH_CHANGED_EVENT, onAuthChanged);
  });
  afterEach(() => {
    bridge.uninstall();
    window.removeEventListener(AUTH_CHANGED_EVENT, onAuthChanged);
  });

  const login = (id: string, userAgent: string, lastSeenAtMs: number) => ({ id, ipAddress: `10.0.0.${id}`, userAgent, lastSeenAtMs });

  /** Opens the password dialog, fills it in and sends it. */
  async function changePassword(user: ReturnType<typeof renderWithProviders>["user"], next: string, confirmation: string) {
    await user.click(screen.getByRole("button", { name: /Change Password/ }));
    await user.type(screen.getByLabelText("Current Password"), "old password");
    await user.type(screen.getByLabelText("New Password"), next);
    await user.type(screen.getByLabelText("Confirm New Password"), confirmation);
    await user.click(screen.getByRole("button", { name: "Update Password" }));
  }

  it("a password change whose new fields differ sends nothing", async () => {
    const service = fakeService({});
    const { user } = renderWithProviders(<SecuritySection logins={[]} hasPassword />);
    await changePassword(user, "new password 1", "new password 2");
    expect(screen.getByRole("alert")).toHaveTextContent("Those passwords do not match.");
    expect(service.sent).toEqual([]);
    // Closing clears the shared error.
    await user.click(screen.getByRole("button", { name: "Close" }));
    await user.click(screen.getByRole("button", { name: /Active Sessions/ }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("lists this device first and the others with when they were last seen", async () => {
    fakeService({});
    const now = Date.now();
    const android = "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36";
    const iphone = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) Version/17.2 Mobile/15E148 Safari/604.1";
    const { user } = renderWithProviders(
      <SecuritySection logins={[login("1", "Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0", now), login("2", android, now - 90 * 60_000), login("3", iphone, now - 26 * 3_600_000)]} hasPassword />,
    );
    await user.click(screen.getByRole("button", { name: /Active Sessions/ }));
    expect(screen.getAllByTestId("device").map((d) => d.textContent)).toEqual([
      "Linux • Firefox10.0.0.1",
      "Android • Chrome10.0.0.2 • 1 hour ago",
      "iOS • Safari10.0.0.3 • 1 day ago",
    ]);
    expect(screen.getAllByLabelText("Phone")).toHaveLength(2);
  });

  it("signs out everywhere: the service first, then the native session, then the session driver is told", async () => {
    const service = fakeService({ "POST /api/v1/auth/logout-all": () => ok({ ok: true }) });
    bridge.on("auth_logout_all", () => {
      throw new Error("native refusal");
    });
    const { user } = renderWithProviders(<SecuritySection logins={[login("1", "Firefox", Date.now())]} hasPassword />);
    await user.click(screen.getByRole("button", { name: /Active Sessions/ }));
    await user.click(screen.getByRole("button", { name: "Sign Out Everywhere" }));
    await waitFor(() => expect(authChanges).toBe(1));
    expect(service.of("POST", "/api/v1/auth/logout-all")).toHaveLength(1);
    expect(bridge.commands()).toEqual(["auth_logout_all"]);
    expect(screen.getByText("No active sessions found.")).toBeInTheDocument();
  });

  it("a refused sign-out everywhere keeps the session and says so", async () => {
    fakeService({ "POST /api/v1/auth/logout-all": () => refused(500, "Internal error.") });
    const { user } = renderWithProviders(<SecuritySection logins={[]} hasPassword />);
    await user.click(screen.getByRole("button", { name: /Active Sessions/ }));
    await user.click(screen.getByRole("button", { name: "Sign Out Everywhere" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("We could not sign your devices out. Try again.");
    expect(bridge.commands()).toEqual([]);
    expect(authChanges).toBe(0);
  });

  it("deletes an account without a password: no password field, no password sent, then the native session is forgotten", async () => {
    const service = fakeService({ "DELETE /api/v1/account": () => ok({ ok: true }) });
    const { user } = renderWithProviders(<SecuritySection logins={[]} hasPassword={false} />);
    await user.click(screen.getByRole("button", { name: "Delete Account" }));
    expect(screen.queryByLabelText("Current password")).toBeNull();
    const confirm = screen.getByPlaceholderText("DELETE");
    expect(confirm).toHaveFocus();
    await user.type(confirm, "delete");
    expect(screen.getByRole("button", { name: "Delete forever" })).toBeDisabled();
    await user.clear(confirm);
    await user.type(confirm, "DELETE");
    await user.click(screen.getByRole("button", { name: "Delete forever" }));
    await waitFor(() => expect(authChanges).toBe(1));
    expect(service.of("DELETE", "/api/v1/account").map((s) => s.body)).toEqual([{ confirmText: "DELETE" }]);
    expect(bridge.commands()).toEqual(["auth_forget"]);
  });

  it.each([
    ["refused", refused(400, "Your current password is incorrect.")],
    ["accepted", ok({ ok: true })],
  ])("a password change %s after its dialog was closed leaves the dialog opened since alone", async (_name, answer) => {
    const pending = deferred<Result<unknown>>();
    fakeService({ "POST /api/v1/account/password": () => pending.promise });
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    const { user } = renderWithProviders(<SecuritySection logins={[]} hasPassword />);
    await changePassword(user, "new password", "new password");
    await user.keyboard("{Escape}");
    await user.click(screen.getByRole("button", { name: "Delete Account" }));
    await act(async () => pending.resolve(answer));
    await waitFor(() => expect(screen.getByRole("button", { name: "Keep my account" })).toBeEnabled());
    expect(screen.getByRole("dialog", { name: "Delete your account?" })).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    await user.type(screen.getByLabelText("Current password"), "secret");
    await user.type(screen.getByPlaceholderText("DELETE"), "DELETE");
    expect(screen.getByRole("button", { name: "Delete forever" })).toBeEnabled();
    alert.mockRestore();
  });

  it.each([
    {
      button: "Update Password",
      route: "POST /api/v1/account/password",
      fill: async (user: ReturnType<typeof renderWithProviders>["user"]) => {
        await user.click(screen.getByRole("button", { name: /Change Password/ }));
        await user.type(screen.getByLabelText("Current Password"), "old password");
        await user.type(screen.getByLabelText("New Password"), "new password");
        await user.type(screen.getByLabelText("Confirm New Password"), "new password");
      },
    },
    {
      button: "Sign Out Everywhere",
      route: "POST /api/v1/auth/logout-all",
      fill: async (user: ReturnType<typeof renderWithProviders>["user"]) => {
        await user.click(screen.getByRole("button", { name: /Active Sessions/ }));
      },
    },
    {
      button: "Delete forever",
      route: "DELETE /api/v1/account",
      fill: async (user: ReturnType<typeof renderWithProviders>["user"]) => {
        await user.click(screen.getByRole("button", { name: "Delete Account" }));
        await user.type(screen.getByLabelText("Current password"), "secret");
        await user.type(screen.getByPlaceholderText("DELETE"), "DELETE");
      },
    },
  ])("$button pressed from the keyboard keeps the focus while its request runs, and takes no second press", async ({ button, route, fill }) => {
    const pending = deferred<Result<unknown>>();
    const [method, path] = route.split(" ") as [string, string];
    const service = fakeService({ [route]: () => pending.promise });
    const { user } = renderWithProviders(<SecuritySection logins={[]} hasPassword />);
    await fill(user);
    const pressed = screen.getByRole("button", { name: button });
    pressed.focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(pressed).toHaveAttribute("aria-disabled", "true"));
    // A disabled button would drop the focus to the page's body.
    expect(pressed).toBeEnabled();
    expect(pressed).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(service.of(method, path)).toHaveLength(1);
    await act(async () => pending.resolve(refused(400, "Not now.")));
    await waitFor(() => expect(pressed).not.toHaveAttribute("aria-disabled"));
  });

  it("deleting an account with a password needs it, and shows the service's refusal", async () => {
    const service = fakeService({ "DELETE /api/v1/account": () => refused(400, "Your current password is incorrect.") });
    const { user } = renderWithProviders(<SecuritySection logins={[]} hasPassword />);
    await user.click(screen.getByRole("button", { name: "Delete Account" }));
    const password = screen.getByLabelText("Current password");
    expect(password).toHaveFocus();
    await user.type(screen.getByPlaceholderText("DELETE"), "DELETE");
    expect(screen.getByRole("button", { name: "Delete forever" })).toBeDisabled();
    await user.type(password, "wrong one");
    await user.click(screen.getByRole("button", { name: "Show password" }));
    expect(password).toHaveAttribute("type", "text");
    await user.click(screen.getByRole("button", { name: "Delete forever" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Your current password is incorrect.");
    expect(service.of("DELETE", "/api/v1/account").map((s) => s.body)).toEqual([{ confirmText: "DELETE", currentPassword: "wrong one" }]);
    expect(bridge.commands()).toEqual([]);
    expect(authChanges).toBe(0);
  });
});

describe("the blocked accounts", () => {
  const person = (id: string) => ({ userId: id, handle: id, displayName: `Person ${id}`, avatarUrl: null });

  it("an Unblock pressed from the keyboard keeps the focus while it runs, then hands it to the next row, the last row, the heading", async () => {
    let pending = deferred<Result<unknown>>();
    const service = fakeService({ "DELETE /api/v1/social/block": () => pending.promise });
    const { user } = renderWithProviders(<PrivacySection initial={[person("a"), person("b"), person("c")]} />);
    const unblock = (id: string) => screen.getByRole("button", { name: `Unblock Person ${id}` });
    const heading = screen.getByRole("heading", { name: "Blocked accounts" });
    for (const [pressed, next] of [
      ["b", unblock("c")],
      ["c", unblock("a")],
      ["a", heading],
    ] as const) {
      unblock(pressed).focus();
      await user.keyboard("{Enter}");
      // Every Unblock reads as busy, none is disabled (that would drop the focus to the page's body).
      for (const button of screen.getAllByRole("button", { name: /^Unblock / })) {
        expect(button).toHaveAttribute("aria-disabled", "true");
        expect(button).toBeEnabled();
      }
      expect(unblock(pressed)).toHaveFocus();
      await user.keyboard("{Enter}");
      await act(async () => pending.resolve(ok({ isBlocked: false })));
      await waitFor(() => expect(screen.queryByRole("button", { name: `Unblock Person ${pressed}` })).toBeNull());
      expect(next).toHaveFocus();
      pending = deferred<Result<unknown>>();
    }
    expect(service.of("DELETE", "/api/v1/social/block").map((s) => s.body)).toEqual([{ targetUserId: "b" }, { targetUserId: "c" }, { targetUserId: "a" }]);
  });
});

describe("the Discord flash", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });
  afterEach(() => bridge.uninstall());

  const callback = (provider: string, query: [string, string][]) =>
    act(() => bridge.emit("quorvane://connect-callback", { provider, query }));

  async function mounted(connected: boolean) {
    const refetch = vi.fn();
    const hook = renderHookWithProviders((props: { connected: boolean }) => useDiscordFlash(props.connected, refetch), {
      initialProps: { connected },
    });
    await waitFor(() => expect(bridge.listenerCount("quorvane://connect-callback")).toBe(1));
    return { ...hook, refetch };
  }

  it("reports an error link at once and refetches the settings", async () => {
    const { result, refetch } = await mounted(false);
    await callback("discord", [["discord_error", "denied"]]);
    expect(result.current).toEqual({ connected: false, error: "denied" });
    expect(refetch).toHaveBeenCalledTimes(1);
  });

  it("announces a connection only once the refetched settings say connected", async () => {
    const { result, rerender, refetch } = await mounted(false);
    await callback("discord", [["handoff", "h"], ["state", "s"]]);
    expect(refetch).toHaveBeenCalledTimes(1);
    expect(result.current).toBeNull();
    rerender({ connected: true });
    expect(result.current).toEqual({ connected: true, error: null });
  });

  it.each([
    ["a link of another provider", false, "spotify", []],
    ["a link without an error for an account already connected", true, "discord", []],
  ] as const)("ignores %s", async (_name, connected, provider, query) => {
    const { result, rerender } = await mounted(connected);
    await callback(provider, [...query]);
    rerender({ connected: true });
    expect(result.current).toBeNull();
  });

  it("stops listening when the screen goes away", async () => {
    const { unmount } = await mounted(false);
    unmount();
    expect(bridge.listenerCount("quorvane://connect-callback")).toBe(0);
  });
});

describe("the account screen's tab", () => {
  it("follows the address on every navigation, also to the same address, and a chosen tab until then", () => {
    const { result } = renderHookWithProviders(
      () => {
        const [tab, choose] = useAccountTab();
        return { tab, choose, navigate: useNavigate() };
      },
      { route: "/account?tab=security" },
    );
    const steps: [string, () => unknown, string][] = [
      ["the tab in the address on opening", () => undefined, "security"],
      ["another tab in the address", () => result.current.navigate("/account?tab=privacy"), "privacy"],
      ["a tab chosen on the screen", () => result.current.choose("playback"), "playback"],
      ["the same address again", () => result.current.navigate("/account?tab=privacy"), "privacy"],
      ["an address without a tab", () => result.current.navigate("/account"), "profile"],
      ["an unknown tab", () => result.current.navigate("/account?tab=billing"), "profile"],
    ];
    for (const [step, act_, tab] of steps) {
      act(() => void act_());
      expect({ step, tab: result.current.tab }).toEqual({ step, tab });
    }
  });
});

describe("the account screen", () => {
  it("keeps the sections and what is typed in them when a later read of the profile answer fails", async () => {
    let meAnswer: Result<unknown> = ok(me);
    fakeService({
      "GET /api/v1/me": () => meAnswer,
      "GET /api/v1/profiles/demo": () => profileAnswer,
    });
    const { user, queryClient } = renderWithProviders(<AccountScreen />, { route: "/account" });
    const name = await screen.findByRole("textbox", { name: "Display Name" });
    await user.clear(name);
    await user.type(name, "Dana");
    // A picture upload or a playback save reads the profile answer again; the network is gone now.
    meAnswer = { ok: false, failure: failure("network", "Connection lost.") };
    await act(() => queryClient.invalidateQueries({ queryKey: ["me"] }));
    await waitFor(() => expect(queryClient.getQueryState(["me"])?.status).toBe("error"));
    expect(screen.getByRole("textbox", { name: "Display Name" })).toHaveValue("Dana");
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });

  const options = { genres: ["rock", "jazz"], languages: [], artists: [], minGenres: 1, minLanguages: 1, minArtists: 1, maxPerKind: 10 };

  it.each([
    { tab: "notifications", path: "GET /api/v1/account/notifications", answer: { preferences: [{ type: "jam_invite", enabled: true }] }, shown: () => screen.getAllByRole("switch").length > 0 },
    { tab: "connections", path: "GET /api/v1/me/discord", answer: { configured: true, connected: true, enabled: true, needsReconnect: false, sharingLive: false, username: "dana", avatarUrl: null }, shown: () => screen.queryByText(/dana/) !== null },
    { tab: "preferences", path: "GET /api/v1/account/taste", answer: { genres: ["rock"], artists: [], availableGenres: ["rock", "jazz"] }, shown: () => screen.queryByRole("button", { name: "rock", pressed: true }) !== null },
    { tab: "security", path: "GET /api/v1/account/security", answer: { hasPassword: true, logins: [] }, shown: () => screen.queryAllByRole("heading", { name: /Security|Password/ }).length > 0 },
  ])("tells a failed read of the $tab tab as a failure, not as nothing to show, and reads it again on \"Try again\"", async ({ tab, path, answer, shown }) => {
    let read: Result<unknown> = { ok: false, failure: failure("network", "Connection lost.") };
    fakeService({ "GET /api/v1/me": () => ok(me), "GET /api/v1/onboarding/options": () => ok(options), [path]: () => read });
    const { user } = renderWithProviders(<AccountScreen />, { route: `/account?tab=${tab}` });
    const alert = await screen.findByRole("alert", {}, { timeout: 5_000 });
    expect(alert).toHaveTextContent("Connection lost.");
    read = ok(answer);
    await user.click(within(alert).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(shown()).toBe(true));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("tells a failed read of the blocked accounts as a failure, not as nobody blocked, and reads it again on \"Try again\"", async () => {
    let blocked: Result<unknown> = { ok: false, failure: failure("network", "Connection lost.") };
    fakeService({
      "GET /api/v1/me": () => ok(me),
      "GET /api/v1/social/block": () => blocked,
    });
    const { user } = renderWithProviders(<AccountScreen />, { route: "/account?tab=privacy" });
    const alert = await screen.findByRole("alert", {}, { timeout: 5_000 });
    expect(alert).toHaveTextContent("Connection lost.");
    expect(screen.queryByText("You haven't blocked anyone.")).toBeNull();
    blocked = ok({ users: [{ userId: "b1", handle: "b1", displayName: "Person b1", avatarUrl: null }] });
    await user.click(within(alert).getByRole("button", { name: "Try again" }));
    expect(await screen.findByRole("button", { name: "Unblock Person b1" })).toBeTruthy();
  });
});
