// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { fakeReachability } from "../test/fakes";
import { waitsForAccount } from "./account-wait";
import { OfflineNotice } from "./layout/OfflineNotice";

const reach = vi.hoisted(() => ({ current: null as null | ReturnType<typeof import("../test/fakes").fakeReachability> }));

vi.mock("../api/images", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api/images")>()),
  connectivityMonitor: () => reach.current!.monitor,
}));

describe("the signed-in frame without the service", () => {
  it.each([
    { case: "the account is loading", pending: true, error: false, fetch: "fetching", reachable: true, waits: true },
    { case: "the account loaded", pending: false, error: false, fetch: "idle", reachable: true, waits: false },
    { case: "the account failed", pending: false, error: true, fetch: "idle", reachable: true, waits: false },
    { case: "the service is out of reach", pending: true, error: false, fetch: "fetching", reachable: false, waits: false },
    { case: "the query waits for a network", pending: true, error: false, fetch: "paused", reachable: true, waits: false },
  ] as const)("keeps the loading mark only while an answer can come: $case", (row) => {
    expect(
      waitsForAccount({ isPending: row.pending, isError: row.error, fetchStatus: row.fetch }, row.reachable),
    ).toBe(row.waits);
  });

  it("shows the offline notice while the service is out of reach, and removes it when it returns", () => {
    reach.current = fakeReachability(false);
    render(<OfflineNotice />);
    expect(screen.getByRole("status").textContent).toBe("You're offline. Reconnect to continue streaming.");
    act(() => reach.current!.set(true));
    expect(screen.queryByRole("status")).toBeNull();
    act(() => reach.current!.set(false));
    expect(screen.getByRole("status")).toBeTruthy();
  });
});
