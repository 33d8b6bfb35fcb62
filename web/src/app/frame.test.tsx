import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { renderWithProviders } from "../test/render";
import { LoadState, ScreenErrorBoundary } from "../components/fallbacks";
import { jamBannerData } from "../features/jam/banner";
import { accountInitial } from "./layout/AccountMenu";
import type { JamSummary } from "../query/queries";

describe("LoadState", () => {
  it("shows the route skeleton, then the error with a retry, then the content", () => {
    const retry = vi.fn();
    const { rerender } = renderWithProviders(<LoadState isLoading>content</LoadState>, { route: "/album/x" });
    expect(screen.getByTestId("route-fallback")).toBeTruthy();
    rerender(<LoadState isLoading={false} error={new Error("")} onRetry={retry}>content</LoadState>);
    expect(screen.getByRole("alert").textContent).toContain("Something went wrong.");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(retry).toHaveBeenCalledOnce();
    rerender(<LoadState isLoading={false} error={{ message: "Connection lost." }}>content</LoadState>);
    expect(screen.getByRole("alert").textContent).toBe("Connection lost.");
    expect(screen.queryByRole("button")).toBeNull();
    rerender(<LoadState isLoading={false}>content</LoadState>);
    expect(screen.getByText("content")).toBeTruthy();
  });
});

describe("ScreenErrorBoundary", () => {
  it("keeps a throwing screen inside the frame and mounts it anew on Try again", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    function Screen() {
      if (fail) throw new Error("boom");
      return <p>screen</p>;
    }
    renderWithProviders(
      <>
        <header>title bar</header>
        <ScreenErrorBoundary>
          <Screen />
        </ScreenErrorBoundary>
      </>,
    );
    expect(screen.getByText("Something went wrong.")).toBeTruthy();
    expect(screen.getByText("title bar")).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("screen")).toBeTruthy();
  });
});

describe("account initial", () => {
  it.each([
    ["demo listener", "D"],
    ["  élodie", "É"],
    ["", "Q"],
    ["   ", "Q"],
  ])("%j -> %s", (name, initial) => {
    expect(accountInitial(name)).toBe(initial);
  });
});

describe("Jam banner data", () => {
  const member = (userId: string, displayName: string | null) => ({
    userId,
    handle: userId,
    displayName,
    avatarUrl: displayName ? `https://i.scdn.co/image/${userId}` : null,
    role: "guest" as const,
    isConnected: true,
  });
  const summary = (name: string | null, hostName: string | null) =>
    ({ name, hostUserId: "h", members: [member("h", hostName), member("g", "Guest")] }) as unknown as JamSummary;

  it.each([
    [null, null],
    [summary("Friday", "Alex"), { title: "Friday", hostName: "Alex", hostAvatarUrl: "https://i.scdn.co/image/h" }],
    [summary(null, "Alex"), { title: "Alex's Jam", hostName: "Alex", hostAvatarUrl: "https://i.scdn.co/image/h" }],
    [summary(null, null), { title: "Jam", hostName: "Host", hostAvatarUrl: null }],
  ])("%#", (input, expected) => {
    expect(jamBannerData(input)).toEqual(expected);
  });
});
