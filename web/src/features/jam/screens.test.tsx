import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { Route, Routes, useLocation, useNavigate } from "react-router";
import type { JamInvite, JamMember, JamRoom } from "../../api/account-contracts";
import { createTestQueryClient, renderWithProviders } from "../../test/render";

const api = vi.hoisted(() => ({
  createJam: vi.fn(),
  joinJam: vi.fn(),
  fetchJamInvite: vi.fn(),
  fetchActiveJam: vi.fn(),
  fetchJamRoom: vi.fn(),
  endJam: vi.fn(),
  leaveJam: vi.fn(),
  kickJamParticipant: vi.fn(),
  updateJamPermissions: vi.fn(),
}));
vi.mock("../../api/endpoints", async (original) => ({ ...(await original<object>()), ...api }));

const { jamBinding, playerStore } = await import("../player");
const { useUIStore } = await import("../../components/ui-store");
const { cleanJoinCodeInput, joinJamRoom, lookupJamInvite, removeJamMember, setJamPermissions, startJamRoom } = await import("./actions");
const { copyInviteLink, drawInviteQr, jamInviteLink } = await import("./InvitePanel");
const { JamScreen } = await import("./JamScreen");
const { JamInviteScreen } = await import("./JamInviteScreen");
const { queryClient: pageQueryClient } = await import("../../query/client");

const ok = (value: unknown = { ok: true }) => ({ ok: true, value });
const fail = (code: string) => ({ ok: false, failure: { code, message: code, httpStatus: 400, retryAfterSeconds: null } });
const seed = { sessionId: "room-1", role: "host", playbackMode: "local", canControlPlayback: true, canAddToQueue: true } as const;

const member = (userId: string, patch: Partial<JamMember> = {}): JamMember => ({
  userId,
  handle: userId,
  displayName: userId.toUpperCase(),
  avatarUrl: null,
  role: "guest",
  isConnected: true,
  tracksContributed: 0,
  joinedAtMs: 1,
  ...patch,
});

const room = (patch: Partial<JamRoom> = {}): JamRoom => ({
  sessionId: "room-1",
  publicId: "pub1",
  joinCode: "ABC123",
  name: null,
  hostUserId: "hana",
  status: "lobby",
  viewerRole: "host",
  guestsCanControlPlayback: false,
  guestsCanAddToQueue: true,
  skipVoteRatio: 50,
  maxParticipants: 16,
  inviteUrl: "https://example.invalid/jam/ABC123",
  members: [member("hana", { role: "host" }), member("cole", { role: "cohost" }), member("gus", { isConnected: false })],
  ...patch,
});

const invite = (patch: Partial<JamInvite> = {}): JamInvite => ({
  publicId: "pub1",
  joinCode: "ABC123",
  name: null,
  hostDisplayName: "hana",
  hostAvatarUrl: null,
  participantCount: 2,
  viewerIsParticipant: false,
  inviteUrl: "https://example.invalid/jam/ABC123",
  ...patch,
});

const toasts: { message: string; variant: string }[] = [];
let unsubscribe = () => {};

beforeEach(() => {
  Object.values(api).forEach((fn) => fn.mockReset());
  toasts.length = 0;
  unsubscribe = useUIStore.subscribe((state, previous) => {
    if (state.toast && state.toast !== previous.toast) toasts.push({ message: state.toast.message, variant: state.toast.variant });
  });
  playerStore.setState({ jam: null });
});
afterEach(() => {
  unsubscribe();
  useUIStore.getState().dismissToast();
  vi.restoreAllMocks();
});

describe("join codes and the room actions", () => {
  it.each([
    ["ab-12 cd", "AB12CD"],
    ["  xyz 789  ", "XYZ789"],
    ["äbc😀12", "BC12"],
    ["abcdefghijklmnop", "ABCDEFGHIJKL"],
  ])("the code field keeps %j as %j", (typed, kept) => {
    expect(cleanJoinCodeInput(typed)).toBe(kept);
  });

  it.each([
    ["a lower-case code is looked up upper-cased", " abc123 ", "ABC123"],
    ["12 characters", "ABCDEF123456", "ABCDEF123456"],
    ["5 characters", "ABC12", null],
    ["13 characters", "ABCDEF1234567", null],
    ["a dash", "AB-123", null],
    ["a slash", "ABC/12", null],
    ["dots", "..", null],
  ])("invite look-up: %s", async (_name, code, sent) => {
    api.fetchJamInvite.mockResolvedValue(ok(invite()));
    const found = await lookupJamInvite(code);
    if (sent === null) {
      expect(found).toBeNull();
      expect(api.fetchJamInvite).not.toHaveBeenCalled();
    } else {
      expect(found).not.toBeNull();
      expect(api.fetchJamInvite).toHaveBeenCalledWith(sent, expect.anything());
    }
  });

  it("a failed or throwing invite look-up is no invite", async () => {
    api.fetchJamInvite.mockResolvedValueOnce(fail("not_found")).mockRejectedValueOnce(new Error("boom"));
    expect(await lookupJamInvite("ABC123")).toBeNull();
    expect(await lookupJamInvite("ABC123")).toBeNull();
  });

  it.each([
    ["unauthenticated", "unauthenticated"],
    ["invalid_input", "invalid_input"],
    ["not_found", "not_found"],
    ["forbidden", "forbidden"],
    ["conflict", "conflict"],
    ["rate_limited", "rate_limited"],
    ["jam_full", "internal_error"],
    ["already_in_jam", "internal_error"],
    ["network", "internal_error"],
  ])("a failure coded %s gives reason %s", async (code, reason) => {
    api.createJam.mockResolvedValue(fail(code));
    expect(await startJamRoom()).toEqual({ ok: false, reason });
  });

  it("sends what each action asks for, and nothing without a code or an id", async () => {
    api.createJam.mockResolvedValue(ok({ publicId: "p", joinCode: "ABC123", seed }));
    api.joinJam.mockResolvedValue(ok({ publicId: "p", seed }));
    api.updateJamPermissions.mockResolvedValue(ok({ guestsCanControlPlayback: true, guestsCanAddToQueue: true }));
    await startJamRoom("   ");
    await startJamRoom(" Friday ");
    expect(api.createJam.mock.calls.map((c) => c[0])).toEqual([undefined, "Friday"]);
    await joinJamRoom(" abc123 ");
    await joinJamRoom("abc123", "remote");
    expect(api.joinJam.mock.calls.map((c) => [c[0], c[1]])).toEqual([
      ["ABC123", "local"],
      ["ABC123", "remote"],
    ]);
    expect(await joinJamRoom("  ")).toEqual({ ok: false, reason: "invalid_input" });
    expect(await removeJamMember("")).toEqual({ ok: false, reason: "invalid_input" });
    expect(api.joinJam).toHaveBeenCalledTimes(2);
    expect(api.kickJamParticipant).not.toHaveBeenCalled();
    await setJamPermissions({ guestsCanAddToQueue: false });
    expect(api.updateJamPermissions.mock.calls[0]?.[0]).toEqual({ guestsCanAddToQueue: false });
  });
});

describe("the invite link and its copy", () => {
  it("links to the room on the service's site and draws a PNG QR code of it", async () => {
    const link = jamInviteLink("ABC123");
    expect(link).toMatch(/^https:\/\/[^/]+\/jam\/ABC123$/);
    expect(await drawInviteQr(link)).toMatch(/^data:image\/png;base64,/);
  });

  const setClipboard = (write: (() => Promise<void>) | null) => {
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: write ? { writeText: vi.fn(write) } : undefined });
    Object.defineProperty(window, "isSecureContext", { configurable: true, value: true });
  };
  const setCopyCommand = (works: boolean | "throws") => {
    Object.defineProperty(document, "execCommand", {
      configurable: true,
      value: vi.fn(() => {
        if (works === "throws") throw new Error("blocked");
        return works;
      }),
    });
  };

  it.each([
    ["the clipboard takes it", async () => {}, false, "clipboard", ["success:Link copied to clipboard"]],
    [
      "a refused clipboard write still copies by selection: two toasts",
      () => Promise.reject(new Error("denied")),
      true,
      "selection",
      ["error:Could not copy the link", "success:Link copied to clipboard"],
    ],
    ["no clipboard: the selection copy", null, true, "selection", ["success:Link copied to clipboard"]],
    [
      "nothing copies: the manual field",
      null,
      "throws",
      "manual",
      ["error:Copy blocked by the browser. Select the link below to copy it."],
    ],
  ] as const)("%s", async (_name, write, command, outcome, shown) => {
    setClipboard(write);
    setCopyCommand(command);
    const seen: string[] = [];
    const result = await copyInviteLink("https://example.invalid/jam/ABC123", {
      success: (m) => seen.push(`success:${m}`),
      error: (m) => seen.push(`error:${m}`),
    });
    expect(result).toBe(outcome);
    expect(seen).toEqual(shown);
  });

  it("puts the user's selection back after the selection copy", async () => {
    setClipboard(null);
    setCopyCommand(true);
    document.body.innerHTML = "<p id='text'>keep me selected</p>";
    const range = document.createRange();
    range.selectNodeContents(document.getElementById("text")!);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    await copyInviteLink("https://example.invalid/jam/ABC123", { success: () => {}, error: () => {} });
    expect(document.getSelection()!.toString()).toBe("keep me selected");
    expect(document.querySelector("textarea")).toBeNull();
  });

  it("shows the manual field when nothing copies", async () => {
    api.fetchActiveJam.mockResolvedValue(ok({ jam: seed, snapshot: null }));
    api.fetchJamRoom.mockResolvedValue(ok(room()));
    const { user } = renderWithProviders(<JamScreen />);
    // After the user-event set-up, which puts in a clipboard of its own.
    setClipboard(null);
    setCopyCommand(false);
    await user.click(await screen.findByRole("button", { name: "Copy link" }));
    const field = await screen.findByLabelText("Copy this link manually");
    expect(field).toHaveValue(jamInviteLink("ABC123"));
  });
});

describe("the Jam screen without a room", () => {
  beforeEach(() => {
    api.fetchActiveJam.mockResolvedValue(ok({ jam: null, snapshot: null }));
  });

  it("cleans what is typed and enables Join from the sixth character", async () => {
    const { user } = renderWithProviders(<JamScreen />);
    const field = await screen.findByLabelText("Jam code");
    const join = screen.getByRole("button", { name: "Join" });
    await user.type(field, "ab-12 c");
    expect(field).toHaveValue("AB12C");
    expect(join).toBeDisabled();
    await user.type(field, "d");
    expect(field).toHaveValue("AB12CD");
    expect(join).toBeEnabled();
  });

  it("starts a room: binds the player and says so", async () => {
    api.createJam.mockResolvedValue(ok({ publicId: "p", joinCode: "ABC123", seed }));
    const bind = vi.spyOn(jamBinding, "bindJam");
    const { user } = renderWithProviders(<JamScreen />);
    await user.click(await screen.findByRole("button", { name: "Start a Jam" }));
    await waitFor(() => expect(bind).toHaveBeenCalledTimes(1));
    expect(bind.mock.calls[0]?.[0]).toMatchObject({ sessionId: "room-1", role: "host", connected: false });
    expect(api.createJam).toHaveBeenCalledWith(undefined);
    expect(toasts).toEqual([{ message: "Jam started", variant: "success" }]);
  });

  it.each([
    ["start", "not_found", "No live Jam matches that code."],
    ["start", "unauthenticated", "Sign in to start or join a Jam."],
    ["start", "invalid_input", "That code does not look right."],
    ["start", "rate_limited", "Too many attempts. Wait a moment and try again."],
    ["start", "jam_full", "Something went wrong. Try again."],
    ["start", "forbidden", "Could not start a Jam."],
    ["join", "not_found", "No live Jam matches that code."],
    ["join", "conflict", "Could not join that Jam."],
  ])("a failed %s coded %s shows %j and binds nothing", async (what, code, text) => {
    api.createJam.mockResolvedValue(fail(code));
    api.joinJam.mockResolvedValue(fail(code));
    const bind = vi.spyOn(jamBinding, "bindJam");
    const { user } = renderWithProviders(<JamScreen />);
    if (what === "start") await user.click(await screen.findByRole("button", { name: "Start a Jam" }));
    else {
      await user.type(await screen.findByLabelText("Jam code"), "abc123");
      await user.click(screen.getByRole("button", { name: "Join" }));
    }
    await waitFor(() => expect(toasts).toEqual([{ message: text, variant: "error" }]));
    expect(bind).not.toHaveBeenCalled();
  });

  it("joins by code in local mode without a toast", async () => {
    api.joinJam.mockResolvedValue(ok({ publicId: "p", seed: { ...seed, role: "guest" } }));
    const bind = vi.spyOn(jamBinding, "bindJam");
    const { user } = renderWithProviders(<JamScreen />);
    await user.type(await screen.findByLabelText("Jam code"), "abc123");
    await user.click(screen.getByRole("button", { name: "Join" }));
    await waitFor(() => expect(bind).toHaveBeenCalledTimes(1));
    expect(api.joinJam.mock.calls[0]?.slice(0, 2)).toEqual(["ABC123", "local"]);
    expect(toasts).toEqual([]);
  });
});

describe("the room panel", () => {
  const showRoom = (patch: Partial<JamRoom> = {}, isPlaying = false) => {
    api.fetchActiveJam.mockResolvedValue(ok({ jam: seed, snapshot: isPlaying ? { ...snapshot, isPlaying } : null }));
    api.fetchJamRoom.mockResolvedValue(ok(room(patch)));
    return renderWithProviders(<JamScreen />);
  };
  const snapshot = {
    currentTrackId: null,
    isPlaying: false,
    positionMs: 0,
    serverTimeMs: 1,
    sequence: 0,
    queue: [],
    queueIndex: 0,
    shuffle: "off",
    repeatMode: "off",
    guestsCanControlPlayback: false,
    guestsCanAddToQueue: true,
  };

  it("shows the host the room's facts, switches and remove buttons", async () => {
    showRoom({ status: "active" });
    await screen.findByTestId("jam-room");
    expect(screen.getByRole("heading", { name: "Your Jam" })).toBeInTheDocument();
    expect(screen.getByText("Playing now")).toBeInTheDocument();
    expect(screen.getByText("3 listening")).toBeInTheDocument();
    expect(screen.getByText(/You are the/)).toHaveTextContent("You are the host of this room.");
    expect(screen.getByRole("button", { name: "End Jam" })).toBeInTheDocument();
    expect(screen.getByText("Host only")).toBeInTheDocument();
    expect(screen.getByText("Open to all")).toBeInTheDocument();
    expect(screen.getAllByRole("switch").map((s) => s.getAttribute("aria-label"))).toEqual([
      "Allow guests to control playback",
      "Allow guests to manage the queue",
    ]);
    const rows = screen.getAllByTestId("jam-member");
    expect(rows.map((row) => row.textContent)).toEqual(["HANAHost", "COLEGuest", "GUSGuest · Offline"]);
    expect(screen.getAllByRole("button", { name: /^Remove / }).map((b) => b.getAttribute("aria-label"))).toEqual([
      "Remove COLE from the Jam",
      "Remove GUS from the Jam",
    ]);
    expect(screen.getByTestId("jam-invite-panel")).toBeInTheDocument();
  });

  it("shows a co-host what a guest sees", async () => {
    showRoom({ viewerRole: "cohost", name: "Friday night" });
    await screen.findByTestId("jam-room");
    expect(screen.getByRole("heading", { name: "Friday night" })).toBeInTheDocument();
    expect(screen.getByText(/You are the/)).toHaveTextContent("You are the cohost of this room.");
    expect(screen.getByRole("button", { name: "Leave Jam" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "End Jam" })).toBeNull();
    expect(screen.queryAllByRole("switch")).toEqual([]);
    expect(screen.queryAllByRole("button", { name: /^Remove / })).toEqual([]);
  });

  it.each([
    ["lobby", false, "Waiting in the lobby", "lucide-play"],
    ["paused", true, "Paused", "lucide-pause"],
    ["ended", false, "ended", "lucide-play"],
  ] as const)("status %s (playing %s) reads %j", async (status, playing, label, icon) => {
    showRoom({ status }, playing);
    const chip = (await screen.findByText(label)).closest("span")!;
    expect(chip.querySelector("svg")!.classList.contains(icon)).toBe(true);
  });

  it("a switch sends only its own key, flipped, and is off while it runs", async () => {
    let settle: (value: unknown) => void = () => {};
    api.updateJamPermissions.mockReturnValue(new Promise((resolve) => (settle = resolve)));
    const { user } = showRoom();
    const control = await screen.findByRole("switch", { name: "Allow guests to control playback" });
    await user.click(control);
    expect(api.updateJamPermissions.mock.calls[0]?.[0]).toEqual({ guestsCanControlPlayback: true });
    expect(control).toHaveAttribute("aria-disabled", "true");
    expect(screen.getByRole("switch", { name: "Allow guests to manage the queue" })).not.toHaveAttribute("aria-disabled");
    await act(async () => settle(fail("forbidden")));
    expect(control).not.toHaveAttribute("aria-disabled");
    expect(toasts).toEqual([{ message: "Could not update Jam permissions.", variant: "error" }]);
  });

  it("each switch stays off while its own request runs, whatever the other switch does", async () => {
    const settles: ((value: unknown) => void)[] = [];
    api.updateJamPermissions.mockImplementation(() => new Promise((resolve) => settles.push(resolve)));
    const { user } = showRoom();
    const control = await screen.findByRole("switch", { name: "Allow guests to control playback" });
    const queue = screen.getByRole("switch", { name: "Allow guests to manage the queue" });
    await user.click(control);
    await user.click(queue);
    expect(control).toHaveAttribute("aria-disabled", "true");
    expect(queue).toHaveAttribute("aria-disabled", "true");
    fireEvent.click(control);
    expect(api.updateJamPermissions).toHaveBeenCalledTimes(2);
    await act(async () => settles[1]?.(ok()));
    expect(queue).not.toHaveAttribute("aria-disabled");
    expect(control).toHaveAttribute("aria-disabled", "true");
    await act(async () => settles[0]?.(ok()));
    expect(control).not.toHaveAttribute("aria-disabled");
  });

  it.each([
    ["host", "End Jam", "endJam", "Jam ended", "Could not end this Jam."],
    ["guest", "Leave Jam", "leaveJam", "You left the Jam", "Could not leave this Jam."],
  ] as const)("the %s's %j: leaves the room on success, keeps it on failure", async (role, button, endpoint, done, failed) => {
    playerStore.setState({ jam: { ...(await import("../../api/jam-binding")).bindingFromSeed(seed, 1) } });
    api[endpoint].mockResolvedValueOnce(fail("internal")).mockResolvedValueOnce(ok());
    const { user } = showRoom({ viewerRole: role });
    await user.click(await screen.findByRole("button", { name: button }));
    await waitFor(() => expect(toasts).toEqual([{ message: failed, variant: "error" }]));
    expect(playerStore.getState().jam).not.toBeNull();
    await user.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(playerStore.getState().jam).toBeNull());
    expect(toasts.at(-1)).toEqual({ message: done, variant: "success" });
  });

  it("removing a member: the button is off while it runs, then a toast by outcome", async () => {
    api.kickJamParticipant.mockResolvedValueOnce(fail("forbidden")).mockResolvedValueOnce(ok());
    const { user } = showRoom();
    const remove = await screen.findByRole("button", { name: "Remove GUS from the Jam" });
    await user.click(remove);
    await waitFor(() => expect(toasts).toEqual([{ message: "Could not remove GUS.", variant: "error" }]));
    await user.click(remove);
    await waitFor(() => expect(toasts.at(-1)).toEqual({ message: "GUS was removed from the Jam", variant: "success" }));
    expect(api.kickJamParticipant.mock.calls.map((c) => c[0])).toEqual(["gus", "gus"]);
  });

  it("Invite Friends hides and shows the invite panel, which can be dismissed", async () => {
    const { user } = showRoom();
    await screen.findByTestId("jam-invite-panel");
    await user.click(screen.getByRole("button", { name: "Dismiss invite panel" }));
    expect(screen.queryByTestId("jam-invite-panel")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Invite Friends" }));
    const panel = screen.getByTestId("jam-invite-panel");
    expect(within(panel).getByText(jamInviteLink("ABC123"))).toBeInTheDocument();
    const qr = await within(panel).findByRole("img");
    expect(qr).toHaveAttribute("alt", `QR code linking to ${jamInviteLink("ABC123")}`);
    expect(qr.getAttribute("src")).toMatch(/^data:image\/png;base64,/);
  });

  it("Dismiss invite panel from the keyboard gives the focus to Invite Friends, not to the page's body", async () => {
    const { user } = showRoom();
    await screen.findByTestId("jam-invite-panel");
    screen.getByRole("button", { name: "Dismiss invite panel" }).focus();
    await user.keyboard("{Enter}");
    expect(screen.queryByTestId("jam-invite-panel")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Invite Friends" }));
  });

  it("shows the shared error frame when the room cannot be read", async () => {
    api.fetchActiveJam.mockResolvedValue(ok({ jam: seed, snapshot: null }));
    api.fetchJamRoom.mockResolvedValue(fail("internal"));
    renderWithProviders(<JamScreen />);
    expect(await screen.findByRole("button", { name: "Try again" })).toBeInTheDocument();
  });
});

describe("the Jam screen from the keyboard", () => {
  const roomAnswer = ok({ jam: seed, snapshot: null });
  const noRoom = ok({ jam: null, snapshot: null });
  const jamHeading = () => screen.getByRole("heading", { name: "Jam", level: 1 });
  // The screen's changes mark the page's cache stale, so the screen reads from that cache here.
  afterEach(() => pageQueryClient.clear());

  it.each([
    { press: "Allow guests to control playback", endpoint: "updateJamPermissions", before: roomAnswer, after: roomAnswer, then: () => screen.getByRole("switch", { name: "Allow guests to control playback" }) },
    { press: "End Jam", endpoint: "endJam", before: roomAnswer, after: noRoom, then: jamHeading },
    { press: "Start a Jam", endpoint: "createJam", before: noRoom, after: roomAnswer, then: jamHeading },
    { press: "Join", endpoint: "joinJam", before: noRoom, after: roomAnswer, then: jamHeading },
    { press: "Jam code", endpoint: "joinJam", before: noRoom, after: roomAnswer, then: jamHeading },
    { press: "Remove GUS from the Jam", endpoint: "kickJamParticipant", before: roomAnswer, after: roomAnswer, then: () => screen.getByRole("button", { name: "Remove COLE from the Jam" }) },
  ] as const)("$press keeps the focus while it runs, then leaves it on a control that stays", async ({ press, endpoint, before, after, then }) => {
    let settle: (value: unknown) => void = () => {};
    api[endpoint].mockReturnValue(new Promise((resolve) => (settle = resolve)));
    api.fetchActiveJam.mockResolvedValue(before);
    api.fetchJamRoom.mockResolvedValue(ok(room()));
    const { user } = renderWithProviders(<JamScreen />, { queryClient: pageQueryClient });
    if (press === "Join" || press === "Jam code") await user.type(await screen.findByLabelText("Jam code"), "abc123");
    const pressed = press === "Jam code" ? screen.getByLabelText(press) : await screen.findByRole(press.startsWith("Allow") ? "switch" : "button", { name: press });
    pressed.focus();
    await user.keyboard("{Enter}");
    expect(api[endpoint]).toHaveBeenCalledTimes(1);
    // A disabled control would drop the focus to the page's body (Enter in the field presses Join).
    const busy = press === "Jam code" ? screen.getByRole("button", { name: "Join" }) : pressed;
    expect(busy).toHaveAttribute("aria-disabled", "true");
    expect(busy).toBeEnabled();
    expect(pressed).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(api[endpoint]).toHaveBeenCalledTimes(1);
    api.fetchActiveJam.mockResolvedValue(after);
    api.fetchJamRoom.mockResolvedValue(ok(room({ members: [member("hana", { role: "host" }), member("cole", { role: "cohost" })] })));
    await act(async () => settle(ok({ publicId: "p", joinCode: "ABC123", seed })));
    await waitFor(() => expect(then()).toHaveFocus());
  });
});

describe("the Jam screen when the room goes from under the user", () => {
  afterEach(() => pageQueryClient.clear());

  it.each(["Leave Jam", "Invite Friends"])("the host ends the room while a guest's focus is on %s: the focus goes to the screen's heading", async (name) => {
    api.fetchActiveJam.mockResolvedValue(ok({ jam: { ...seed, role: "guest" }, snapshot: null }));
    api.fetchJamRoom.mockResolvedValue(ok(room({ viewerRole: "guest" })));
    renderWithProviders(<JamScreen />, { queryClient: pageQueryClient });
    (await screen.findByRole("button", { name })).focus();
    // The room's socket is closed and the service no longer names the room: the screen reads it again.
    api.fetchActiveJam.mockResolvedValue(ok({ jam: null, snapshot: null }));
    await act(() => pageQueryClient.invalidateQueries({ queryKey: ["jam", "active"] }));
    await screen.findByRole("button", { name: "Start a Jam" });
    expect(screen.getByRole("heading", { name: "Jam", level: 1 })).toHaveFocus();
  });
});

describe("the invite screen", () => {
  function Where() {
    return <output data-testid="where">{useLocation().pathname}</output>;
  }
  const open = (code: string) =>
    renderWithProviders(
      <>
        <Routes>
          <Route path="/jam/:joinCode" element={<JamInviteScreen />} />
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </>,
      { route: `/jam/${code}` },
    );

  it.each([
    ["5 characters", "ABC12"],
    ["an unknown code", "ZZZ999"],
  ])("%s: the invite is no longer valid", async (_name, code) => {
    api.fetchJamInvite.mockResolvedValue(fail("not_found"));
    open(code);
    expect(await screen.findByText("That Jam invite is no longer valid.")).toBeInTheDocument();
    expect(api.fetchJamInvite).toHaveBeenCalledTimes(code.length === 5 ? 0 : 1);
  });

  it("asks where to play and joins in the chosen mode, then opens the Jam screen", async () => {
    api.fetchJamInvite.mockResolvedValue(ok(invite()));
    api.joinJam.mockResolvedValue(ok({ publicId: "p", seed: { ...seed, role: "guest", playbackMode: "remote" } }));
    const bind = vi.spyOn(jamBinding, "bindJam");
    const { user } = open("abc123");
    const dialog = await screen.findByRole("dialog");
    expect(api.fetchJamInvite.mock.calls[0]?.[0]).toBe("ABC123");
    expect(within(dialog).getByRole("heading")).toHaveTextContent("Join hana's Jam");
    expect(within(dialog).getByText("H")).toBeInTheDocument();
    expect(within(dialog).getByRole("radio", { name: /Continue on this computer/ })).toBeChecked();
    await user.click(within(dialog).getByRole("radio", { name: /Play from hana's speaker/ }));
    await user.click(within(dialog).getByRole("button", { name: "Join" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/jam"));
    expect(api.joinJam.mock.calls[0]?.slice(0, 2)).toEqual(["ABC123", "remote"]);
    expect(bind.mock.calls[0]?.[0]).toMatchObject({ playbackMode: "remote", role: "guest" });
  });

  it.each([
    ["not_found", "That Jam link is no longer valid."],
    ["unauthenticated", "Sign in to join this Jam."],
    ["invalid_input", "That Jam link is not valid."],
    ["boom", "We could not join that Jam. Try again."],
    ["conflict", "We could not join that Jam."],
  ])("a join failing with %s shows %j and stays", async (code, text) => {
    api.fetchJamInvite.mockResolvedValue(ok(invite()));
    api.joinJam.mockResolvedValue(fail(code));
    const { user } = open("ABC123");
    await user.click(await screen.findByRole("button", { name: "Join" }));
    await waitFor(() => expect(toasts).toEqual([{ message: text, variant: "error" }]));
    expect(screen.getByTestId("where")).toHaveTextContent("/jam/ABC123");
  });

  it("another invite link opened over the dialog starts its own choice", async () => {
    function Go() {
      const navigate = useNavigate();
      return <button type="button" data-testid="go" onClick={() => void navigate("/jam/DEF456")} />;
    }
    const queryClient = createTestQueryClient();
    queryClient.setQueryData(["jam", "invite", "DEF456"], invite({ joinCode: "DEF456", hostDisplayName: "dora" }));
    api.fetchJamInvite.mockResolvedValue(ok(invite()));
    const { user } = renderWithProviders(
      <>
        <Routes>
          <Route path="/jam/:joinCode" element={<JamInviteScreen />} />
        </Routes>
        <Go />
      </>,
      { route: "/jam/ABC123", queryClient },
    );
    await user.click(await screen.findByRole("radio", { name: /Play from hana's speaker/ }));
    fireEvent.click(screen.getByTestId("go"));
    expect(await screen.findByRole("heading", { name: "Join dora's Jam" })).toBeInTheDocument();
    expect(screen.getByRole("radio", { name: /Continue on this computer/ })).toBeChecked();
  });

  it("Not now goes home", async () => {
    api.fetchJamInvite.mockResolvedValue(ok(invite()));
    open("ABC123");
    fireEvent.click(await screen.findByRole("button", { name: "Not now" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/home"));
    expect(api.joinJam).not.toHaveBeenCalled();
  });
});
