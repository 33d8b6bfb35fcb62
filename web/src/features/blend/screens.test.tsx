import { act, useEffect, type ReactNode } from "react";
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import { Route, Routes, useLocation, useNavigate, type NavigateFunction } from "react-router";
import type { BlendInvite, BlendSummary } from "../../api/account-contracts";
import { renderWithProviders } from "../../test/render";

const api = vi.hoisted(() => ({
  fetchBlends: vi.fn(),
  createBlend: vi.fn(),
  joinBlend: vi.fn(),
  fetchBlendInvite: vi.fn(),
  resolveBlendPlaylist: vi.fn(),
  removeBlend: vi.fn(),
}));
vi.mock("../../api/endpoints", async (original) => ({ ...(await original<object>()), ...api }));

const { useUIStore } = await import("../../components/ui-store");
const actions = await import("./actions");
const { BlendScreen } = await import("./BlendScreen");
const { BlendInviteScreen } = await import("./BlendInviteScreen");
const { blendsQuery } = await import("../../query/queries");
const { queryClient: pageQueryClient } = await import("../../query/client");

const ok = (value: unknown = { ok: true }) => ({ ok: true, value });
const fail = (code: string) => ({ ok: false, failure: { code, message: code, httpStatus: 400, retryAfterSeconds: null } });

const blend = (patch: Partial<BlendSummary> = {}): BlendSummary => ({
  publicId: "b1",
  name: "Demo + Alex",
  status: "active",
  memberCount: 2,
  memberNames: ["Demo", "Alex"],
  compatibilityScore: 71.6,
  lastRefreshedAtMs: null,
  playlistId: "pl-1",
  inviteCode: "inviteCodeForBlendOne",
  inviteUrl: "https://example.invalid/blend/inviteCodeForBlendOne",
  ...patch,
});

const invite = (patch: Partial<BlendInvite> = {}): BlendInvite => ({
  inviteCode: "inviteCodeForBlendOne",
  inviteUrl: "https://example.invalid/blend/inviteCodeForBlendOne",
  creatorDisplayName: "alex Rivera",
  creatorAvatarUrl: null,
  memberDisplayNames: ["Alex Rivera"],
  memberCount: 1,
  memberLimit: 10,
  viewerIsMember: false,
  playlistId: null,
  ...patch,
});

const toasts: { message: string; variant: string }[] = [];
let unsubscribe = () => {};

/** The router's navigation, for links that arrive from outside while a screen is shown. */
let openLink: NavigateFunction = () => undefined;

function Where() {
  const navigate = useNavigate();
  useEffect(() => {
    openLink = navigate;
  }, [navigate]);
  return <output data-testid="where">{useLocation().pathname}</output>;
}

/** The list's state as another reader of it sees it: once it reads "error", the screen has drawn that too. */
function ListStatus() {
  return <output data-testid="list-status">{useQuery(blendsQuery()).status}</output>;
}

const render = (path: string, beside: ReactNode = null, queryClient?: QueryClient) =>
  renderWithProviders(
    <>
      <Routes>
        <Route path="/blend" element={<BlendScreen />} />
        <Route path="/blend/:inviteCode" element={<BlendInviteScreen />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
      {beside}
    </>,
    { route: path, queryClient },
  );

const setCopy = (works: boolean) => {
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: vi.fn(() => (works ? Promise.resolve() : Promise.reject(new Error("denied")))) },
  });
  Object.defineProperty(window, "isSecureContext", { configurable: true, value: true });
  Object.defineProperty(document, "execCommand", { configurable: true, value: vi.fn(() => false) });
};

beforeEach(() => {
  Object.values(api).forEach((fn) => fn.mockReset());
  toasts.length = 0;
  unsubscribe = useUIStore.subscribe((state, previous) => {
    if (state.toast && state.toast !== previous.toast) toasts.push({ message: state.toast.message, variant: state.toast.variant });
  });
});
afterEach(() => {
  unsubscribe();
  useUIStore.getState().dismissToast();
});

describe("Blend rules", () => {
  it.each([
    [5, ["Ana", "Ben"], "Ana, Ben +3"],
    [2, [], "2 members"],
    [2, ["Ana", "Ben"], "Ana, Ben"],
    [1, ["Ana", "Ben"], "Ana, Ben"],
  ])("%i members named %j: %j", (count, names, line) => {
    expect(actions.blendMembersLine(count, names)).toBe(line);
  });

  it.each([
    [[], "A Blend of music built from where your listening overlaps."],
    [["Ana"], "A Blend of music for Ana and you."],
    [["Ana", "Ben"], "A Blend of music for Ana and Ben."],
    [["Ana", "Ben", "Cy"], "A Blend of music for Ana, Ben and Cy."],
  ])("invite description for %j", (names, text) => {
    expect(actions.blendInviteDescription(names)).toBe(text);
  });

  it.each([
    [null, "Waiting for enough listening history."],
    [71.6, "72% taste match"],
    [0, "0% taste match"],
  ])("score %s reads %j", (score, text) => {
    expect(actions.blendMatchLine(score)).toBe(text);
  });

  it.each([
    ["forming", "Waiting for friends"],
    ["active", "Active"],
    ["archived", "Archived"],
    ["paused", "paused"],
  ])("status %s reads %j", (status, text) => {
    expect(actions.blendStatusLabel(status)).toBe(text);
  });

  it.each([
    ["unauthenticated", "Sign in to create a Blend.", "Sign in to join this Blend."],
    ["rate_limited", "Too many Blends created. Try again in a little while.", "We could not join that Blend."],
    ["invalid_input", "That request was not valid.", "That Blend link is not valid."],
    ["not_found", "We could not create that Blend.", "That Blend link is no longer valid."],
    ["blend_full", "We could not create that Blend. Try again.", "We could not join that Blend. Try again."],
  ])("a failure coded %s: creating reads %j, joining %j", async (code, created, joined) => {
    api.createBlend.mockResolvedValue(fail(code));
    api.joinBlend.mockResolvedValue(fail(code));
    const create = await actions.createBlendAction();
    const join = await actions.joinBlendAction("inviteCodeForBlendOne");
    expect(create.ok || actions.createFailureText(create.reason)).toBe(created);
    expect(join.ok || actions.joinFailureText(join.reason)).toBe(joined);
  });

  it("sends nothing for a blank code and builds links on the service's site", async () => {
    expect(await actions.joinBlendAction("   ")).toEqual({ ok: false, reason: "invalid_input" });
    expect(await actions.lookupBlendInvite("  ")).toBeNull();
    expect(api.joinBlend).not.toHaveBeenCalled();
    expect(api.fetchBlendInvite).not.toHaveBeenCalled();
    expect(actions.blendInviteLink("abc_DEF-123")).toMatch(/^https:\/\/[^/]+\/blend\/abc_DEF-123$/);
    api.fetchBlendInvite.mockResolvedValue(fail("not_found"));
    expect(await actions.lookupBlendInvite(" code ")).toBeNull();
    expect(api.fetchBlendInvite.mock.calls[0]?.[0]).toBe("code");
  });
});

describe("the Blend screen", () => {
  it("lists the Blends in the service's order with their lines and links", async () => {
    api.fetchBlends.mockResolvedValue(
      ok({ blends: [blend(), blend({ publicId: "b2", name: "Waiting", status: "forming", memberCount: 1, memberNames: [], compatibilityScore: null, playlistId: null })] }),
    );
    render("/blend");
    const cards = await screen.findAllByTestId("blend-card");
    expect(cards.map((card) => card.textContent)).toEqual([
      "Demo + AlexDemo, Alex72% taste matchActive",
      "Waiting1 membersWaiting for enough listening history.Waiting for friends",
    ]);
    expect(within(cards[0]!).getByRole("link")).toHaveAttribute("href", "/playlist/pl-1");
    expect(within(cards[1]!).queryByRole("link")).toBeNull();
  });

  it("shows the empty state and the error frame", async () => {
    api.fetchBlends.mockResolvedValueOnce(ok({ blends: [] })).mockResolvedValueOnce(fail("internal"));
    const first = render("/blend");
    expect(await screen.findByText("No Blends yet")).toBeInTheDocument();
    first.unmount();
    render("/blend");
    expect(await screen.findByRole("button", { name: "Try again" })).toBeInTheDocument();
  });

  it("a card without a playlist resolves it once, however often it is pressed, then opens it", async () => {
    api.fetchBlends.mockResolvedValue(ok({ blends: [blend({ playlistId: null })] }));
    let settle: (value: unknown) => void = () => {};
    api.resolveBlendPlaylist.mockReturnValue(new Promise((resolve) => (settle = resolve)));
    const { user } = render("/blend");
    const body = within(await screen.findByTestId("blend-card")).getByRole("button", { name: /^Demo \+ Alex/ });
    await user.click(body);
    await user.click(body);
    expect(api.resolveBlendPlaylist).toHaveBeenCalledTimes(1);
    expect(api.resolveBlendPlaylist.mock.calls[0]?.[0]).toBe("b1");
    await act(async () => settle(ok({ playlistId: "pl-9" })));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/playlist/pl-9"));
  });

  it("a playlist resolved after the user left the Blend screen does not take them to it", async () => {
    api.fetchBlends.mockResolvedValue(ok({ blends: [blend({ playlistId: null })] }));
    let settle: (value: unknown) => void = () => {};
    api.resolveBlendPlaylist.mockReturnValue(new Promise((resolve) => (settle = resolve)));
    const { user } = render("/blend");
    await user.click(within(await screen.findByTestId("blend-card")).getByRole("button", { name: /^Demo \+ Alex/ }));
    await act(async () => void openLink("/home"));
    await act(async () => settle(ok({ playlistId: "pl-9" })));
    await waitFor(() => expect(api.resolveBlendPlaylist).toHaveBeenCalledTimes(1));
    expect(screen.getByTestId("where")).toHaveTextContent("/home");
  });

  it.each([
    ["a resolved playlist", ok({ playlistId: "pl-9" })],
    ["a failed resolve", fail("blend_waiting")],
  ])("%s settles the blends and the library, which may list a playlist just built", async (_, answer) => {
    api.fetchBlends.mockResolvedValue(ok({ blends: [blend({ playlistId: null })] }));
    api.resolveBlendPlaylist.mockResolvedValue(answer);
    pageQueryClient.setQueryData(["library"], { playlists: [] });
    const { user } = render("/blend", null, pageQueryClient);
    await user.click(within(await screen.findByTestId("blend-card")).getByRole("button", { name: /^Demo \+ Alex/ }));
    await waitFor(() => expect(pageQueryClient.getQueryState(["library"])?.isInvalidated).toBe(true));
    await waitFor(() => expect(api.fetchBlends).toHaveBeenCalledTimes(2));
    pageQueryClient.clear();
  });

  it("a failed resolve stays on the list without a toast", async () => {
    api.fetchBlends.mockResolvedValue(ok({ blends: [blend({ playlistId: null })] }));
    api.resolveBlendPlaylist.mockResolvedValue(fail("blend_waiting"));
    const { user } = render("/blend");
    await user.click(within(await screen.findByTestId("blend-card")).getByRole("button", { name: /^Demo \+ Alex/ }));
    await waitFor(() => expect(api.resolveBlendPlaylist).toHaveBeenCalled());
    expect(screen.getByTestId("where")).toHaveTextContent("/blend");
    expect(toasts).toEqual([]);
  });

  it.each([
    [true, "Blend created — invite link copied to clipboard"],
    [false, "Blend created — copy the invite link to share it"],
  ])("creating with a clipboard that works: %s", async (works, text) => {
    api.fetchBlends.mockResolvedValue(ok({ blends: [] }));
    api.createBlend.mockResolvedValue(ok({ inviteCode: "newInviteCode123456", inviteUrl: "https://example.invalid/blend/newInviteCode123456", playlistId: null }));
    const { user } = render("/blend");
    setCopy(works);
    await user.click(await screen.findByRole("button", { name: "Create a Blend" }));
    expect(await screen.findByLabelText("Share this invite link")).toHaveValue("https://example.invalid/blend/newInviteCode123456");
    expect(toasts).toEqual([{ message: text, variant: "success" }]);
  });

  it("a reload of the list that fails keeps the screen, and the link of the Blend just created", async () => {
    api.fetchBlends.mockResolvedValue(ok({ blends: [blend()] }));
    api.createBlend.mockResolvedValue(ok({ inviteCode: "newInviteCode123456", inviteUrl: "https://example.invalid/blend/newInviteCode123456", playlistId: null }));
    const { user, queryClient } = render("/blend", <ListStatus />);
    setCopy(true);
    await user.click(await screen.findByRole("button", { name: "Create a Blend" }));
    expect(await screen.findByLabelText("Share this invite link")).toHaveValue("https://example.invalid/blend/newInviteCode123456");

    api.fetchBlends.mockResolvedValue(fail("internal"));
    await queryClient.refetchQueries({ queryKey: ["blends"] });
    await waitFor(() => expect(screen.getByTestId("list-status")).toHaveTextContent("error"));
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
    expect(screen.getByLabelText("Share this invite link")).toHaveValue("https://example.invalid/blend/newInviteCode123456");
    expect(screen.getByTestId("blend-card")).toHaveTextContent("Demo + Alex");
  });

  it("a second press while creating does nothing, and the button keeps the focus; a failure is a toast", async () => {
    api.fetchBlends.mockResolvedValue(ok({ blends: [] }));
    let settle: (value: unknown) => void = () => {};
    api.createBlend.mockReturnValue(new Promise((resolve) => (settle = resolve)));
    const { user } = render("/blend");
    const button = await screen.findByRole("button", { name: "Create a Blend" });
    button.focus();
    await user.keyboard("{Enter}");
    expect(button).toHaveTextContent("Creating…");
    // Busy, not disabled: a disabled button would drop the focus to the page's body.
    expect(button).toHaveAttribute("aria-disabled", "true");
    expect(button).toBeEnabled();
    expect(button).toHaveFocus();
    await user.click(button);
    expect(api.createBlend).toHaveBeenCalledTimes(1);
    await act(async () => settle(fail("rate_limited")));
    expect(toasts).toEqual([{ message: "Too many Blends created. Try again in a little while.", variant: "error" }]);
    expect(screen.queryByLabelText("Share this invite link")).toBeNull();
  });

  it.each([
    ["Copy Link", true, null, { message: "Invite link copied to clipboard", variant: "success" }],
    ["Copy Link", false, null, { message: "Failed to copy invite link", variant: "error" }],
    ["Remove Blend", true, ok(), { message: "Blend removed successfully", variant: "success" }],
    ["Remove Blend", true, fail("not_found"), { message: "Failed to remove blend", variant: "error" }],
  ] as const)("the card menu's %s (copy works: %s)", async (item, works, removed, shown) => {
    api.fetchBlends.mockResolvedValue(ok({ blends: [blend()] }));
    api.removeBlend.mockResolvedValue(removed);
    const { user } = render("/blend");
    setCopy(works);
    await user.click(await screen.findByRole("button", { name: "More options for Demo + Alex" }));
    await user.click(screen.getByRole("menuitem", { name: item }));
    await waitFor(() => expect(toasts).toEqual([shown]));
    if (item === "Copy Link") {
      expect(navigator.clipboard.writeText).toHaveBeenCalledWith(actions.blendInviteLink("inviteCodeForBlendOne"));
    } else expect(api.removeBlend).toHaveBeenCalledWith("b1");
    expect(screen.getByTestId("where")).toHaveTextContent("/blend");
  });
});

describe("removing a Blend from the keyboard", () => {
  // The removal marks the page's cache stale, so the screen reads from that cache here.
  afterEach(() => pageQueryClient.clear());
  const options = (name: string) => screen.getByRole("button", { name: `More options for ${name}` });

  it.each([
    { remove: "Demo + Sam", left: ["Demo + Alex", "Demo + Kim"], then: () => options("Demo + Kim") },
    { remove: "Demo + Kim", left: ["Demo + Alex", "Demo + Sam"], then: () => options("Demo + Sam") },
    { remove: "Demo + Alex", left: [], then: () => screen.getByRole("heading", { name: "Your Blends" }) },
  ])("hands the focus of $remove's options button to the next card's, else the previous one's, else the heading", async ({ remove, left, then }) => {
    const all = remove === "Demo + Alex" ? [remove] : ["Demo + Alex", "Demo + Sam", "Demo + Kim"];
    const card = (name: string) => blend({ publicId: name, name });
    api.fetchBlends.mockResolvedValue(ok({ blends: all.map(card) }));
    api.removeBlend.mockImplementation(() => {
      api.fetchBlends.mockResolvedValue(ok({ blends: left.map(card) }));
      return Promise.resolve(ok());
    });
    const { user } = render("/blend", null, pageQueryClient);
    (await screen.findByRole("button", { name: `More options for ${remove}` })).focus();
    await user.keyboard("{Enter}");
    await user.click(await screen.findByRole("menuitem", { name: "Remove Blend" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: `More options for ${remove}` })).toBeNull());
    await waitFor(() => expect(then()).toHaveFocus());
  });
});

describe("the Blend invite screen", () => {
  it("describes the Blend and joins it, opening its playlist", async () => {
    api.fetchBlendInvite.mockResolvedValue(ok(invite({ memberDisplayNames: ["Alex Rivera", "Sam", "Kim"] })));
    api.joinBlend.mockResolvedValue(ok({ playlistId: "pl-7" }));
    const { user } = render("/blend/inviteCodeForBlendOne");
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByRole("heading")).toHaveTextContent("alex Rivera has invited you to join a Blend");
    expect(within(dialog).getByText("A")).toBeInTheDocument();
    expect(within(dialog).getByText("A Blend of music for Alex Rivera, Sam and Kim.")).toBeInTheDocument();
    await user.click(within(dialog).getByRole("button", { name: "Join Blend" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/playlist/pl-7"));
    expect(toasts).toEqual([{ message: "You joined the Blend", variant: "success" }]);
  });

  it("without a playlist yet, joining opens the Blend screen", async () => {
    api.fetchBlendInvite.mockResolvedValue(ok(invite()));
    api.joinBlend.mockResolvedValue(ok({ playlistId: null }));
    api.fetchBlends.mockResolvedValue(ok({ blends: [] }));
    const { user } = render("/blend/inviteCodeForBlendOne");
    await user.click(await screen.findByRole("button", { name: "Join Blend" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/^\/blend$/));
  });

  it("a join answered after the user moved on to another invite leaves that invite on screen", async () => {
    let answerJoin: (value: unknown) => void = () => {};
    api.joinBlend.mockReturnValue(new Promise((resolve) => (answerJoin = resolve)));
    api.fetchBlendInvite.mockImplementation(async (code: string) =>
      ok(invite({ inviteCode: code, creatorDisplayName: code === "inviteCodeForBlendTwo" ? "Sam" : "Alex" })),
    );
    const { user } = render("/blend/inviteCodeForBlendOne");
    await user.click(await screen.findByRole("button", { name: "Join Blend" }));
    expect(screen.getByRole("button", { name: "Joining…" })).toBeDisabled();

    await act(async () => void openLink("/blend/inviteCodeForBlendTwo"));
    const other = await screen.findByRole("heading", { name: "Sam has invited you to join a Blend" });
    expect(within(screen.getByRole("dialog")).getByRole("button", { name: "Join Blend" })).toBeEnabled();

    await act(async () => answerJoin(ok({ playlistId: "pl-1" })));
    await waitFor(() => expect(toasts).toEqual([{ message: "You joined the Blend", variant: "success" }]));
    expect(screen.getByTestId("where")).toHaveTextContent("/blend/inviteCodeForBlendTwo");
    expect(other).toBeInTheDocument();
  });

  it("an unknown code is no longer valid; Cancel goes home; a failed join stays", async () => {
    api.fetchBlendInvite.mockResolvedValueOnce(fail("not_found"));
    const first = render("/blend/unknownInviteCode0000");
    expect(await screen.findByText("That Blend invite is no longer valid.")).toBeInTheDocument();
    first.unmount();

    api.fetchBlendInvite.mockResolvedValue(ok(invite()));
    api.joinBlend.mockResolvedValue(fail("not_found"));
    const { user } = render("/blend/inviteCodeForBlendOne");
    await user.click(await screen.findByRole("button", { name: "Join Blend" }));
    await waitFor(() => expect(toasts).toEqual([{ message: "That Blend link is no longer valid.", variant: "error" }]));
    expect(screen.getByTestId("where")).toHaveTextContent("/blend/inviteCodeForBlendOne");
    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/home"));
  });
});
