import { act } from "@testing-library/react";
import { useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useMiniPlayer } from "../desktop/mini-player";
import { SessionProvider } from "../query/session";
import { flushPromises, installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { fakeReachability } from "../test/fakes";
import { createTestQueryClient, renderWithProviders } from "../test/render";
import { SessionSwitch } from "./AppRoot";

let bridge: FakeBridge;
let unmount: (() => void) | undefined;
// The status answers once the test says so: the first frame is the loading one, as at a real start.
let answerStatus: () => void = () => {};

function Where({ seen }: { seen: string[] }) {
  const location = useLocation();
  seen.push(location.pathname + location.search);
  return null;
}

async function mountSignedOut(path: string, seen: string[]) {
  await act(async () => {
    ({ unmount } = renderWithProviders(
      <SessionProvider client={createTestQueryClient()} reachability={fakeReachability(true).monitor}>
        <SessionSwitch />
        <Where seen={seen} />
      </SessionProvider>,
      { route: path },
    ));
  });
  await act(async () => {
    await flushPromises(20);
    answerStatus();
    await flushPromises(20);
  });
}

beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on(
    "auth_status",
    () =>
      new Promise((resolve) => {
        answerStatus = () => resolve({ signedIn: false, user: null, me: null, accessToken: null });
      }),
  );
});

afterEach(() => {
  unmount?.();
  unmount = undefined;
  bridge.uninstall();
});

describe("the signed-out frame", () => {
  it.each([
    ["a page of the signed-in client keeps itself as the return path", "/album/x", "/login?next=%2Falbum%2Fx"],
    ["the root goes to the sign-in screen", "/", "/login"],
  ])("%s", async (_case, path, expected) => {
    // Once with the screens' code still to load, once with it in, as a start with the code cached has it.
    for (let i = 0; i < 2; i += 1) {
      const seen: string[] = [];
      await mountSignedOut(path, seen);
      expect(seen.at(-1)).toBe(expected);
      unmount?.();
      unmount = undefined;
    }
  });
});

describe("the signed-out frame after the mini player", () => {
  it("gives the whole window back: the sign-in screens cannot be used in the mini player's small, fixed window", async () => {
    // The session ended (or the page came back signed out) while the signed-in frame showed the mini player.
    useMiniPlayer.setState({ active: true, busy: false });
    await mountSignedOut("/login", []);
    expect(useMiniPlayer.getState().active).toBe(false);
    expect(bridge.calls).toContainEqual({ command: "plugin:window|set_always_on_top", args: expect.objectContaining({ value: false }) });
    expect(bridge.calls).toContainEqual({ command: "plugin:window|set_resizable", args: expect.objectContaining({ value: true }) });
  });
});
