// The archive screen stepping between months, and what its visits leave behind.
import { act, screen } from "@testing-library/react";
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

// Every date or number formatter an engine builds is costly to keep until its collector sweeps it (in
// the desktop window's engine, about 50 KB each outside the script heap): a screen visited again must
// format with the formatters it had, not build new ones.
describe("visiting the screen again", () => {
  it("builds no formatter after its first visit", async () => {
    let made = 0;
    const counted = <C extends object>(Real: C): C =>
      new Proxy(Real, {
        construct(target, args, newTarget) {
          made += 1;
          return Reflect.construct(target as new (...a: unknown[]) => object, args, newTarget) as object;
        },
      });
    vi.stubGlobal(
      "Intl",
      Object.assign(Object.create(Intl) as typeof Intl, {
        DateTimeFormat: counted(Intl.DateTimeFormat),
        NumberFormat: counted(Intl.NumberFormat),
        RelativeTimeFormat: counted(Intl.RelativeTimeFormat),
      }),
    );
    // The engine's own shortcuts build a formatter at each call.
    const restore: (() => void)[] = [];
    const shortcuts: [object, string][] = [
      [Date.prototype, "toLocaleDateString"],
      [Date.prototype, "toLocaleTimeString"],
      [Date.prototype, "toLocaleString"],
      [Number.prototype, "toLocaleString"],
    ];
    for (const [owner, name] of shortcuts) {
      const methods = owner as Record<string, (...args: unknown[]) => string>;
      const real = methods[name]!;
      methods[name] = function (this: unknown, ...args: unknown[]) {
        made += 1;
        return real.apply(this, args);
      };
      restore.push(() => (methods[name] = real));
    }
    mocked.fetchArchiveMonth.mockResolvedValue({
      ok: true,
      value: {
        ...month("2025-06"),
        totals: { minutes: 12_345, plays: 1_234, activeDays: 3, likedCount: 2 },
        events: [{ type: "liked", at: "2025-06-03T10:00:00Z", title: "Tone 1", subtitle: null, artworkUrl: null, href: null }],
      },
    });
    const visit = async () => {
      const { unmount } = renderWithProviders(<ArchiveScreen />, { route: "/archive?month=2025-06" });
      await screen.findByText("12,345");
      act(() => unmount());
    };
    try {
      await visit();
      expect(made).toBeGreaterThan(0);
      const afterFirst = made;
      for (let i = 0; i < 3; i += 1) await visit();
      expect(made - afterFirst).toBe(0);
    } finally {
      vi.unstubAllGlobals();
      for (const put of restore) put();
    }
  });
});
