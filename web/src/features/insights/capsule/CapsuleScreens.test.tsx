import { screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../../api/endpoints";
import { renderWithProviders } from "../../../test/render";
import { CapsuleScreen } from "./CapsuleScreens";

vi.mock("../../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../../api/endpoints")>()),
  fetchCapsule: vi.fn(),
  fetchCapsuleMonths: vi.fn(),
}));

const mocked = vi.mocked(api);
const month = (periodKey: string) => ({
  periodKey,
  minutes: 100,
  status: "pending" as const,
  topArtistName: null,
  topArtistImageUrl: null,
  topTrackTitle: null,
  topTrackArtworkUrl: null,
});
const generating = (periodKey: string) => ({ status: "generating" as const, periodKey, totalMsPlayed: null, uniqueTrackCount: null, uniqueArtistCount: null, payload: null });

beforeEach(() => {
  vi.clearAllMocks();
  mocked.fetchCapsuleMonths.mockResolvedValue({
    ok: true,
    value: { currentPeriodKey: "2026-04", months: ["2026-04", "2026-03", "2026-02", "2026-01"].map(month) },
  });
});

describe("moving between capsule months from the keyboard", () => {
  it.each([
    { press: () => screen.getByRole("link", { name: "Previous month" }), title: "February 2026", last: false },
    // The newest month has no next one: the arrow turns into an inert mark.
    { press: () => screen.getByRole("link", { name: "Next month" }), title: "April 2026", last: true },
    { press: () => screen.getByRole("link", { name: /^Jan/ }), title: "January 2026", last: false },
  ])("keeps the focus on the pressed link while $title loads, under the new title", async ({ press, title, last }) => {
    mocked.fetchCapsule.mockImplementation((key: string) =>
      key === "2026-03" ? Promise.resolve({ ok: true, value: generating(key) }) : new Promise(() => {}),
    );
    const { user } = renderWithProviders(<CapsuleScreen />, { route: "/capsule?period=2026-03" });
    await screen.findByText("Cooking your stats...");
    await screen.findByTestId("month-strip");
    const pressed = press();
    pressed.focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent(title));
    expect(screen.getByTestId("route-fallback")).toBeInTheDocument();
    expect(screen.queryByText("Cooking your stats...")).toBeNull();
    expect(last ? screen.getByRole("heading", { level: 1 }) : pressed).toHaveFocus();
  });
});
