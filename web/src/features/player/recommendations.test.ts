import { describe, expect, it, vi } from "vitest";
import type { RecommendationsQuery } from "../../api/endpoints";
import { createRecommendationsAction } from "./recommendations";
import { track } from "./testing";

describe("personalised recommendations", () => {
  function action(result: unknown) {
    const fetchImpl = vi.fn(async (_: RecommendationsQuery) => result);
    return { run: createRecommendationsAction(fetchImpl as never), fetchImpl };
  }

  it.each([
    { limit: undefined, sent: 20 },
    { limit: 0, sent: 1 },
    { limit: 80, sent: 50 },
    { limit: Number.NaN, sent: 20 },
  ])("sends limit $sent for $limit", async ({ limit, sent }) => {
    const { run, fetchImpl } = action({ ok: true, value: { seeds: [], limit: 1, tracks: [] } });
    await run({ seeds: ["a"], limit, mode: "continue" });
    expect(fetchImpl.mock.calls[0]![0].limit).toBe(sent);
  });

  it("bounds seeds and exclusions and passes the station", async () => {
    const { run, fetchImpl } = action({ ok: true, value: { seeds: [], limit: 1, tracks: [track("r")] } });
    const seeds = Array.from({ length: 30 }, (_, i) => `s${i}`);
    const exclude = Array.from({ length: 250 }, (_, i) => `e${i}`);
    expect(await run({ seeds, mode: "discover", exclude, station: "st" })).toEqual([track("r")]);
    const sent = fetchImpl.mock.calls[0]![0];
    expect(sent.seeds).toHaveLength(25);
    expect(sent.exclude).toHaveLength(200);
    expect(sent).toMatchObject({ mode: "discover", station: "st" });
  });

  it.each([
    ["a failure", () => Promise.resolve({ ok: false, failure: { code: "network" } })],
    ["a throw", () => Promise.reject(new Error("boom"))],
  ])("answers an empty list on %s", async (_, answer) => {
    const fetchImpl = vi.fn(answer);
    expect(await createRecommendationsAction(fetchImpl as never)({ seeds: ["a"], mode: "continue" })).toEqual([]);
  });
});
