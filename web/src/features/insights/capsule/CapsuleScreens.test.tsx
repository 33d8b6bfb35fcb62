import { act, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CapsuleMonths } from "../../../api/account-contracts";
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

describe("the month list while a month is being prepared", () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  const list = (months: CapsuleMonths["months"]) => ({ ok: true as const, value: { currentPeriodKey: "2026-03", months } });
  const readyEmpty = {
    status: "ready" as const,
    periodKey: "2026-03",
    totalMsPlayed: 0,
    uniqueTrackCount: 0,
    uniqueArtistCount: 0,
    payload: {
      minutes: 0,
      playCount: 0,
      skipCount: 0,
      topTrack: null,
      topArtist: null,
      topTracks: [],
      topArtists: [],
      rankDelta: null,
      insights: [],
      totalUniqueArtists: 0,
      totalUniqueTracks: 0,
      dailyData: [],
      dailyAverage: 0,
      baselineMinutes: 0,
      percentMore: 0,
      percentLess: 0,
    },
  };
  const earlier = () => within(screen.getByRole("region", { name: "Earlier capsules" }));

  it("is asked for again with the capsule, and once more when the month turns ready", async () => {
    mocked.fetchCapsule.mockResolvedValue({ ok: true, value: generating("2026-03") });
    mocked.fetchCapsuleMonths.mockResolvedValue(list([month("2026-03"), month("2026-02")]));
    const { queryClient } = renderWithProviders(<CapsuleScreen />, { route: "/capsule?period=2026-03" });
    await screen.findByText("Cooking your stats...");
    expect(earlier().getByText("Being prepared")).toBeInTheDocument();

    // Meanwhile the service finished February.
    mocked.fetchCapsuleMonths.mockResolvedValue(list([month("2026-03"), { ...month("2026-02"), status: "ready", topArtistName: "Nova" }]));
    await act(() => vi.advanceTimersByTimeAsync(3_100));
    await waitFor(() => expect(earlier().getByText("Nova")).toBeInTheDocument());

    // March turns ready between two polls of the list; its minutes in the strip come with it.
    mocked.fetchCapsule.mockResolvedValue({ ok: true, value: readyEmpty });
    mocked.fetchCapsuleMonths.mockResolvedValue(list([{ ...month("2026-03"), status: "ready", minutes: 240 }, month("2026-02")]));
    await act(() => queryClient.refetchQueries({ queryKey: ["capsule"] }));
    await screen.findByText("Nothing played this month yet");
    await waitFor(() => expect(within(screen.getByTestId("month-strip")).getByText("240 min")).toBeInTheDocument());
  });
});
