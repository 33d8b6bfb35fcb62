import { afterEach, describe, expect, it } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { createLegacyFetch, setLegacyFetch } from "../../../api/legacy-routes";
import { activeLineIndex, lineBrightness, loadSyncedLyrics, prepareLyrics, type LyricLine } from "./lyrics";

const lines = (...times: (number | null)[]): LyricLine[] => times.map((timeMs, i) => ({ timeMs, text: `line ${i}` }));

describe("activeLineIndex", () => {
  it.each([
    ["before the first timed line", lines(1000, 5000), 500, -1],
    ["the lead reaches the next line (4800 + 250 >= 5000)", lines(0, 5000, 9000), 4800, 1],
    ["just short of the lead", lines(0, 5000, 9000), 4749, 0],
    ["exactly on a line", lines(0, 5000, 9000), 9000, 2],
    ["past the last line", lines(0, 5000, 9000), 600_000, 2],
    ["untimed lines are never active", lines(null, 1000, null, 3000, null), 2000, 1],
    ["an untimed line after the position's line stays inactive", lines(0, null, 9000), 5000, 0],
    ["no timed lines at all", lines(null, null), 5000, -1],
    ["equal times: the last of them", lines(0, 2000, 2000, 4000), 2100, 2],
    ["a position that is not a number", lines(0, 1000), Number.NaN, -1],
  ])("%s", (_name, given, progress, expected) => {
    expect(activeLineIndex(prepareLyrics(true, given), progress)).toBe(expected);
  });

  it("unsynced lyrics have no active line", () => {
    expect(activeLineIndex(prepareLyrics(false, lines(0, 5000)), 6000)).toBe(-1);
  });

  it("timed lines out of playback order are shown as plain lyrics", () => {
    const prepared = prepareLyrics(true, lines(0, 9000, 5000));
    expect(prepared.synced).toBe(false);
    expect(activeLineIndex(prepared, 9500)).toBe(-1);
    expect(prepared.lines).toHaveLength(3);
  });
});

describe("lineBrightness", () => {
  it.each([
    [true, 1, 1, 1],
    [true, 0, 1, 0.55],
    [true, 2, 1, 0.35],
    [true, 0, -1, 0.35],
    [false, 0, -1, 0.85],
    [false, 3, 3, 0.85],
  ])("synced %s, line %i, active %i -> %d", (synced, index, active, expected) => {
    expect(lineBrightness(synced, index, active)).toBe(expected);
  });
});

describe("loadSyncedLyrics", () => {
  afterEach(() => setLegacyFetch(null));

  const serve = (status: number, body: unknown, seen: string[] = []) =>
    setLegacyFetch(
      createLegacyFetch({
        serviceOrigin: "https://service.test",
        readToken: async () => "token",
        fetchImpl: async (input) => {
          seen.push(String(input));
          return new Response(typeof body === "string" ? body : JSON.stringify(body), {
            status,
            headers: { "content-type": "application/json" },
          });
        },
      }),
    );

  it.each([
    ["synced lines", { synced: true, lines: [{ timeMs: 0, text: "a" }] }, { ok: true, synced: true, lines: [{ timeMs: 0, text: "a" }] }],
    ["synced only for the boolean true", { synced: "yes", lines: [{ timeMs: null, text: "a" }] }, { ok: true, synced: false, lines: [{ timeMs: null, text: "a" }] }],
    ["an answer without lines", { synced: true }, { ok: false, reason: "not_found" }],
    ["lines that are not a list", { synced: true, lines: "a\nb" }, { ok: false, reason: "not_found" }],
    ["a body that is not JSON", "<html>", { ok: false, reason: "not_found" }],
  ])("%s", async (_name, body, expected) => {
    serve(200, body);
    await expect(loadSyncedLyrics("quorvane:track:t1", new QueryClient())).resolves.toEqual(expected);
  });

  it.each([
    ["no lyrics (404)", 404, { error: { code: "not_found", message: "No lyrics." } }],
    ["a line with a negative time", 200, { synced: true, lines: [{ timeMs: -5, text: "a" }] }],
    ["a line whose text is not text", 200, { synced: true, lines: [{ timeMs: 0, text: 7 }] }],
  ])("fails the load without throwing elsewhere: %s", async (_name, status, body) => {
    serve(status, body);
    await expect(loadSyncedLyrics("quorvane:track:t1", new QueryClient())).rejects.toBeInstanceOf(Error);
  });

  it("asks for the short id once while a read is running and keeps the answer", async () => {
    const seen: string[] = [];
    serve(200, { synced: false, lines: [] }, seen);
    const client = new QueryClient();
    await Promise.all([loadSyncedLyrics("quorvane:track:t1", client), loadSyncedLyrics("jiosaavn:track:t1", client)]);
    await loadSyncedLyrics("quorvane:track:t1", client);
    expect(seen).toEqual(["https://service.test/api/v1/tracks/t1/lyrics/lines"]);
  });
});
