// The insights screens under the cache's recovery rule: a screen showing a
// failure that the service answering again can mend asks again by itself.
import { act, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failure, MESSAGES, type Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { mendsWhenServiceAnswers } from "../../query/client";
import { renderWithProviders } from "../../test/render";
import { ArchiveScreen, MONTH_FAILED } from "./archive/ArchiveScreen";
import { CapsuleScreen } from "./capsule/CapsuleScreens";
import { DnaScreen } from "./dna/DnaScreen";
import { loadArchiveDay, loadArchiveMonth, loadDnaEvolution, loadPlaylistDna, loadTimeMachine } from "./requests";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchArchiveMonth: vi.fn(),
  fetchArchiveDay: vi.fn(),
  fetchTimeMachine: vi.fn(),
  fetchPlaylistDna: vi.fn(),
  fetchDnaEvolution: vi.fn(),
  fetchCapsule: vi.fn(),
  fetchCapsuleMonths: vi.fn(),
}));

const mocked = vi.mocked(api);
const lost: Result<never> = { ok: false, failure: failure("network", MESSAGES.connectionLost) };

beforeEach(() => {
  vi.clearAllMocks();
  vi.useFakeTimers({ shouldAdvanceTime: true });
});
afterEach(() => vi.useRealTimers());

describe("an insights read that fails", () => {
  it.each([
    ["the archive's month", () => loadArchiveMonth("2026-01"), mocked.fetchArchiveMonth],
    ["the archive's day", () => loadArchiveDay("2026-01-02"), mocked.fetchArchiveDay],
    ["the time machine", () => loadTimeMachine("day", "2026-01-02", "2026-01-05"), mocked.fetchTimeMachine],
    ["a playlist's DNA", () => loadPlaylistDna("p1"), mocked.fetchPlaylistDna],
    ["the DNA evolution", () => loadDnaEvolution(), mocked.fetchDnaEvolution],
  ])("%s throws the request's failure, so that the screen knows the service can mend it", async (_, load, endpoint) => {
    endpoint.mockResolvedValue(lost as never);
    const error: unknown = await load().then(
      () => null,
      (thrown: unknown) => thrown,
    );
    expect(error).toBeInstanceOf(Error);
    expect(mendsWhenServiceAnswers(error)).toBe(true);
  });
});

const emptyMonth = {
  periodKey: "2026-01",
  firstPeriodKey: null,
  days: [],
  events: [],
  totals: { minutes: 0, plays: 0, activeDays: 0, likedCount: 0 },
};
const generating = { status: "generating", periodKey: "2026-01", totalMsPlayed: null, uniqueTrackCount: null, uniqueArtistCount: null, payload: null };

describe("an insights screen showing a failure", () => {
  it.each<{ name: string; ui: ReactElement; route: string; endpoint: ReturnType<typeof vi.fn>; answer: unknown; failed: string; shown: string }>([
    {
      name: "the archive",
      ui: <ArchiveScreen />,
      route: "/archive?month=2026-01",
      endpoint: mocked.fetchArchiveMonth,
      answer: emptyMonth,
      failed: MONTH_FAILED,
      shown: "January 2026",
    },
    {
      name: "Music DNA",
      ui: <DnaScreen />,
      route: "/dna",
      endpoint: mocked.fetchDnaEvolution,
      answer: { months: [], pendingMonths: 0 },
      failed: "Could not load your Music DNA. Try again in a moment.",
      shown: "Your Music DNA starts with your first song",
    },
    {
      name: "the Sound Capsule",
      ui: <CapsuleScreen />,
      route: "/capsule?period=2026-01",
      endpoint: mocked.fetchCapsule,
      answer: generating,
      failed: MESSAGES.connectionLost,
      shown: "Cooking your stats...",
    },
  ])("$name loads again by itself once the service answers, without a press", async ({ ui, route, endpoint, answer, failed, shown }) => {
    mocked.fetchCapsuleMonths.mockResolvedValue({ ok: true, value: { currentPeriodKey: "2026-01", months: [] } });
    endpoint.mockResolvedValue(lost);
    renderWithProviders(ui, { route });
    expect(await screen.findByText(failed)).toBeInTheDocument();
    const calls = endpoint.mock.calls.length;
    endpoint.mockResolvedValue({ ok: true, value: answer });
    // The first step of the back-off (client.test.ts times the steps).
    await act(() => vi.advanceTimersByTimeAsync(5_500));
    expect(endpoint).toHaveBeenCalledTimes(calls + 1);
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(screen.queryByText(failed)).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Try again" })).not.toBeInTheDocument();
  });
});
