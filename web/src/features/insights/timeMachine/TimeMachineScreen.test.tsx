// The Time Machine stepping from one period to the next.
import { screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../../api/endpoints";
import { renderWithProviders } from "../../../test/render";
import { TimeMachineScreen } from "./TimeMachineScreen";

vi.mock("../../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../../api/endpoints")>()),
  fetchTimeMachine: vi.fn(),
}));

const mocked = vi.mocked(api);

const day = (date: string, previousDate: string | null, nextDate: string | null) => ({
  granularity: "day" as const,
  start: date,
  end: date,
  previousDate,
  nextDate,
  firstDate: "2020-01-01",
  totals: { minutes: 0, plays: 0, uniqueTracks: 0, uniqueArtists: 0, activeDays: 0, skipRate: 0 },
  topTracks: [],
  topArtists: [],
  topGenres: [],
  timeline: [],
  days: [],
  history: [],
});

beforeEach(() => vi.clearAllMocks());

describe("stepping through time", () => {
  it.each([
    ["Earlier", "2024-03-09"],
    ["Later", "2024-03-11"],
  ])("%s stays usable (and so focused) while the next period loads, and does nothing until it has", async (name, target) => {
    // The first day answers (each UTC day it overlaps); the one travelled to never does.
    let hang = false;
    mocked.fetchTimeMachine.mockImplementation((_g, date) =>
      hang ? new Promise(() => {}) : Promise.resolve({ ok: true, value: day(date!, "2024-03-09", "2024-03-11") }),
    );
    const { user } = renderWithProviders(<TimeMachineScreen />, { route: "/time-machine?g=day&date=2024-03-10" });
    const button = screen.getByRole("button", { name });
    await vi.waitFor(() => expect(button).toBeEnabled());
    hang = true;
    await user.click(button);
    await vi.waitFor(() => expect(mocked.fetchTimeMachine).toHaveBeenCalledWith("day", target, expect.any(String), expect.anything()));
    expect(screen.getByLabelText("Travelling")).toBeInTheDocument();
    const during = screen.getByRole("button", { name });
    expect(during).toBeEnabled();
    expect(during).toHaveAttribute("aria-disabled", "true");
    const asked = mocked.fetchTimeMachine.mock.calls.length;
    await user.click(during);
    expect(mocked.fetchTimeMachine).toHaveBeenCalledTimes(asked);
  });
});
