import { screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failure, type Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { takePostSignInPath } from "../../lib/paths";
import { AUTH_CHANGED_EVENT } from "../../query/session";
import { createTestQueryClient, renderWithProviders } from "../../test/render";
import { OnboardingScreen } from "./OnboardingScreen";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  saveTaste: vi.fn(),
  fetchMe: vi.fn(),
}));

const mocked = vi.mocked(api);

const artist = (id: string, name: string) => ({ id, name, imageUrl: null, subtitle: "" });
const options = {
  genres: ["Pop", "Rock", "Jazz", "Folk"],
  languages: ["English", "French"],
  artists: [artist("a1", "Ana"), artist("a2", "Bo"), artist("a3", "Cy")],
  minGenres: 3,
  minLanguages: 1,
  minArtists: 3,
  maxPerKind: 12,
};
const me = { user: { id: "u1", displayName: "Ada Lovelace" }, preferences: null, onboardedAt: null };

let authChanges = 0;
const countAuthChange = () => (authChanges += 1);
beforeEach(() => {
  vi.clearAllMocks();
  authChanges = 0;
  window.addEventListener(AUTH_CHANGED_EVENT, countAuthChange);
  mocked.fetchMe.mockResolvedValue({ ok: true, value: me } as never);
});
afterEach(() => {
  window.removeEventListener(AUTH_CHANGED_EVENT, countAuthChange);
  takePostSignInPath();
});

/** The screen over a cache holding the answers it reads and two it has nothing to do with. */
function renderScreen() {
  const client = createTestQueryClient();
  client.setQueryData(["onboarding", "options"], options);
  client.setQueryData(["me"], me);
  for (const key of [["account", "taste"], ["home"], ["discover"], ["library"], ["stats", "month"]]) client.setQueryData(key, { cached: key });
  const view = renderWithProviders(<OnboardingScreen />, { route: "/onboarding", queryClient: client });
  return { ...view, settled: vi.spyOn(client, "invalidateQueries") };
}

/** Chooses three genres, one language and three artists, and presses "Start listening". */
async function chooseAndSubmit(user: ReturnType<typeof renderScreen>["user"]) {
  for (const genre of ["Pop", "Rock", "Jazz"]) await user.click(await screen.findByRole("button", { name: genre }));
  await user.click(screen.getByRole("button", { name: "Continue" }));
  await user.click(await screen.findByRole("button", { name: "English" }));
  await user.click(screen.getByRole("button", { name: "Continue" }));
  for (const name of ["Ana", "Bo", "Cy"]) await user.click(await screen.findByRole("button", { name }));
  await user.click(screen.getByRole("button", { name: "Start listening" }));
}

describe("saving the first taste", () => {
  it("sends the choices, settles exactly the answers the taste changes and leads on to /home", async () => {
    mocked.saveTaste.mockResolvedValue({ ok: true, value: { onboardedAt: "2026-01-01T00:00:00Z" } });
    const { user, settled } = renderScreen();
    await chooseAndSubmit(user);
    await vi.waitFor(() => expect(authChanges).toBe(1));
    expect(mocked.saveTaste).toHaveBeenCalledWith({
      genres: ["Pop", "Rock", "Jazz"],
      languages: ["English"],
      artists: [
        { id: "a1", name: "Ana" },
        { id: "a2", name: "Bo" },
        { id: "a3", name: "Cy" },
      ],
    });
    await vi.waitFor(() => expect(settled).toHaveBeenCalledTimes(4));
    expect(settled.mock.calls.map(([filters]) => filters?.queryKey)).toEqual([["me"], ["account", "taste"], ["home"], ["discover"]]);
    expect(takePostSignInPath()).toBe("/home");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("shows a refusal's message under the steps, keeps every choice and the cache as it was, and stays", async () => {
    const refused: Result<never> = { ok: false, failure: failure("rate_limited", "Too many requests. Try again soon.", 429) };
    mocked.saveTaste.mockResolvedValue(refused);
    const { user, queryClient } = renderScreen();
    await chooseAndSubmit(user);
    expect(await screen.findByRole("alert")).toHaveTextContent("Too many requests. Try again soon.");
    for (const name of ["Ana", "Bo", "Cy"]) {
      expect(within(screen.getByRole("list", { name: "Chosen artists" })).getByRole("button", { name })).toBeInTheDocument();
    }
    expect(screen.getByRole("button", { name: "Start listening" })).toBeEnabled();
    expect(authChanges).toBe(0);
    expect(queryClient.getQueryData(["me"])).toEqual(me);
    expect(queryClient.getQueryData(["library"])).toEqual({ cached: ["library"] });
    // A second press sends the same choices again.
    mocked.saveTaste.mockResolvedValue({ ok: true, value: { onboardedAt: "2026-01-01T00:00:00Z" } });
    await user.click(screen.getByRole("button", { name: "Start listening" }));
    await vi.waitFor(() => expect(authChanges).toBe(1));
    expect(mocked.saveTaste).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});

describe("the steps from the keyboard", () => {
  const heading = (name: RegExp | string) => screen.getByRole("heading", { level: 1, name });

  it("Continue and Back give the focus to the heading of the step they lead to", async () => {
    const { user } = renderScreen();
    for (const genre of ["Pop", "Rock", "Jazz"]) await user.click(await screen.findByRole("button", { name: genre }));
    // Each press leaves a button that turns disabled (Continue with nothing chosen, Back on the first
    // step) or becomes another one ("Start listening"), so the focus must go somewhere that stays.
    const steps: [string, RegExp | string][] = [
      ["Continue", "Which languages do you listen in?"],
      ["Back", /^What moves you/],
      ["Continue", "Which languages do you listen in?"],
    ];
    for (const [press, next] of steps) {
      screen.getByRole("button", { name: press }).focus();
      await user.keyboard("{Enter}");
      await vi.waitFor(() => expect(heading(next)).toHaveFocus());
    }
    await user.click(screen.getByRole("button", { name: "English" }));
    screen.getByRole("button", { name: "Continue" }).focus();
    await user.keyboard("{Enter}");
    await vi.waitFor(() => expect(heading("Pick a few artists you love")).toHaveFocus());
  });

  it("a chosen artist unchosen from its chip hands the focus to the next chip, then to the search field", async () => {
    const { user } = renderScreen();
    for (const genre of ["Pop", "Rock", "Jazz"]) await user.click(await screen.findByRole("button", { name: genre }));
    await user.click(screen.getByRole("button", { name: "Continue" }));
    await user.click(await screen.findByRole("button", { name: "English" }));
    await user.click(screen.getByRole("button", { name: "Continue" }));
    for (const name of ["Ana", "Bo"]) await user.click(await screen.findByRole("button", { name }));
    const chips = () => within(screen.getByRole("list", { name: "Chosen artists" }));
    chips().getByRole("button", { name: "Ana" }).focus();
    await user.keyboard("{Enter}");
    await vi.waitFor(() => expect(chips().getByRole("button", { name: "Bo" })).toHaveFocus());
    await user.keyboard("{Enter}");
    expect(screen.queryByRole("list", { name: "Chosen artists" })).toBeNull();
    await vi.waitFor(() => expect(screen.getByRole("searchbox", { name: "Search artists" })).toHaveFocus());
  });

  it("Start listening keeps the focus while the taste is saved and after a refusal, and takes no second press", async () => {
    let settle: (result: Result<never>) => void = () => {};
    mocked.saveTaste.mockReturnValue(new Promise((resolve) => (settle = resolve)));
    const { user } = renderScreen();
    await chooseAndSubmit(user);
    const start = screen.getByRole("button", { name: /Saving/ });
    start.focus();
    expect(start).toBeEnabled();
    expect(start).toHaveAttribute("aria-disabled", "true");
    await user.keyboard("{Enter}");
    expect(mocked.saveTaste).toHaveBeenCalledTimes(1);
    settle({ ok: false, failure: failure("rate_limited", "Too many requests. Try again soon.", 429) });
    expect(await screen.findByRole("alert")).toHaveTextContent("Too many requests. Try again soon.");
    expect(screen.getByRole("button", { name: "Start listening" })).toHaveFocus();
  });
});
