// The archive screen stepping between months.
import { screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../../../api/endpoints";
import { renderWithProviders } from "../../../test/render";
import { ArchiveScreen } from "./ArchiveScreen";

vi.mock("../../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../../api/endpoints")>()),
  fetchArchiveMonth: vi.fn(),
}));

const mocked = vi.mocked(api);

const month = (periodKey: string) => ({
  periodKey,
  firstPeriodKey: "2024-01",
  days: [],
  events: [],
  totals: { minutes: 0, plays: 0, activeDays: 0, likedCount: 0 },
});

beforeEach(() => vi.clearAllMocks());

describe("stepping back a month", () => {
  it("keeps Previous month usable (and so focused) while the month before loads", async () => {
    mocked.fetchArchiveMonth.mockImplementation((key) =>
      key === "2025-06" ? Promise.resolve({ ok: true, value: month(key) }) : new Promise(() => {}),
    );
    const { user } = renderWithProviders(<ArchiveScreen />, { route: "/archive?month=2025-06" });
    const previous = screen.getByRole("button", { name: "Previous month" });
    await vi.waitFor(() => expect(previous).toBeEnabled());
    await user.click(previous);
    await screen.findByRole("heading", { name: "May 2025" });
    expect(screen.getByText("Gathering the month…")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Previous month" })).toBeEnabled();
  });
});
