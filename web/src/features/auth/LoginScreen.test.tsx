// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import { installFakeBridge } from "../../test/fake-bridge";
import { createApiClient, setApiClient } from "../../api/client";
import { fakeReachability, fakeTokens, json, scriptedFetch } from "../../test/fakes";
import { renderWithProviders } from "../../test/render";
import { LoginScreen } from "./LoginScreen";
import { RegisterScreen } from "./RegisterScreen";

const reach = vi.hoisted(() => ({ current: null as null | ReturnType<typeof import("../../test/fakes").fakeReachability> }));

vi.mock("../../api/images", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/images")>()),
  connectivityMonitor: () => reach.current!.monitor,
}));

const UNREACHABLE = "Could not reach Quorvane. Try again.";

describe("the sign-in screen", () => {
  beforeEach(() => {
    reach.current = fakeReachability(true);
  });

  it("puts the focus in its first field when it opens", async () => {
    renderWithProviders(<LoginScreen />, { route: "/login" });
    const email = await screen.findByRole("textbox", { name: "Email" });
    expect(document.activeElement).toBe(email);
  });

  it.each([
    { online: true, notice: false },
    { online: false, notice: true },
  ])("says the service cannot be reached only when it cannot (online $online)", async ({ online, notice }) => {
    reach.current = fakeReachability(online);
    renderWithProviders(<LoginScreen />, { route: "/login" });
    await screen.findByRole("textbox", { name: "Email" });
    expect(screen.queryByText(UNREACHABLE) !== null).toBe(notice);
    expect(reach.current.checks()).toBeGreaterThan(0);
  });

  it("follows the service going away and coming back", async () => {
    renderWithProviders(<LoginScreen />, { route: "/login" });
    await screen.findByRole("textbox", { name: "Email" });
    act(() => reach.current!.set(false));
    expect(screen.getByRole("alert").textContent).toBe(UNREACHABLE);
    act(() => reach.current!.set(true));
    expect(screen.queryByText(UNREACHABLE)).toBeNull();
  });
});

describe("a refused sign-in or sign-up", () => {
  beforeEach(() => {
    reach.current = fakeReachability(true);
  });

  it.each([
    { name: "sign-in", Screen: LoginScreen, route: "/login", command: "auth_login", field: "Email" },
    {
      name: "sign-up",
      Screen: RegisterScreen,
      route: "/register",
      command: "auth_register",
      field: "What should we call you?",
    },
  ])("leaves the focus in the $name form's first field, not on the page", async ({ Screen, route, command, field }) => {
    const bridge = installFakeBridge();
    bridge.on(command, () => {
      throw "That did not work.";
    });
    try {
      const { user } = renderWithProviders(<Screen />, { route });
      if (route === "/register") await user.type(screen.getByRole("textbox", { name: field }), "Ann");
      await user.type(screen.getByRole("textbox", { name: "Email" }), "ann@example.com");
      await user.type(screen.getByLabelText("Password", { selector: "input" }), "secret{Enter}");
      await screen.findByText("That did not work.");
      await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("textbox", { name: field })));
    } finally {
      bridge.uninstall();
    }
  });
});

describe("the sign-in providers", () => {
  it("come once the service that could not be reached at the start answers again", async () => {
    reach.current = fakeReachability(false);
    let up = false;
    const scripted = scriptedFetch(() => (up ? json({ providers: ["google"] }) : Promise.reject(new TypeError("Failed to fetch"))));
    setApiClient(createApiClient({ baseUrl: "https://svc.example", fetchImpl: scripted.fetch, tokens: fakeTokens() }));
    try {
      renderWithProviders(<LoginScreen />, { route: "/login" });
      await waitFor(() => expect(scripted.calls.length).toBeGreaterThan(0));
      await screen.findByText(UNREACHABLE);
      expect(screen.queryByRole("button", { name: /Continue with/ })).toBeNull();
      up = true;
      act(() => reach.current!.set(true));
      expect(await screen.findByRole("button", { name: "Continue with Google" })).toBeTruthy();
    } finally {
      setApiClient(null);
    }
  });
});
