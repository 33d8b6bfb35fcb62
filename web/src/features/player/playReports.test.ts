import { describe, expect, it, vi } from "vitest";
import type { PlayLog } from "../../api/contracts";
import { PlayReporter, listenerTimeZone, playLoggedStore } from "./playReports";
import { track } from "./testing";

function setup(accept = true) {
  const sent: PlayLog[] = [];
  const log = vi.fn();
  const onLogged = vi.fn();
  const reporter = new PlayReporter({
    send: async (body) => {
      sent.push(body);
      return accept;
    },
    modes: () => ({ repeatMode: "context", shuffle: "normal" }),
    now: () => 1_700_000_000_000,
    timeZone: () => "Europe/Paris",
    onLogged,
    log,
  });
  reporter.load(track("1"), { type: "album", id: "al-1", label: null }, 1);
  return { reporter, sent, log, onLogged };
}

/** Plays from 0 to `ms` in 250 ms time updates. */
function listen(reporter: PlayReporter, from: number, to: number) {
  for (let t = from + 250; t <= to; t += 250) reporter.timeUpdate(t, false, false);
}

describe("PlayReporter", () => {
  it("sends the start report once, with the body's keys in order", async () => {
    const { reporter, sent, onLogged } = setup();
    reporter.playing(0);
    reporter.playing(500);
    await vi.waitFor(() => expect(onLogged).toHaveBeenCalledTimes(1));
    expect(sent).toHaveLength(1);
    expect(Object.keys(sent[0] ?? {})).toEqual([
      "trackId", "trackTitle", "artistNames", "startedAtMs", "msPlayed", "trackDurationMs", "wasSkipped",
      "contextType", "contextId", "listenerTimeZone", "isInitialLog", "repeatMode", "shuffleEnabled",
    ]);
    expect(sent[0]).toMatchObject({ msPlayed: 0, wasSkipped: false, isInitialLog: true, shuffleEnabled: true });
  });

  it.each([
    ["0.75 s listened: only the start report", 750, []],
    ["1.25 s listened: an end report as a skip", 1250, [{ msPlayed: 1250, wasSkipped: true }]],
  ])("skipping after %s", async (_, ms, ends) => {
    const { reporter, sent } = setup();
    reporter.playing(0);
    listen(reporter, 0, ms);
    reporter.load(track("2"), { type: "queue", id: null, label: null }, 2);
    await Promise.resolve();
    expect(sent.filter((b) => b.isInitialLog !== true)).toMatchObject(ends);
  });

  it("a seek forward is not listening, nor is time while paused", () => {
    const { reporter, sent } = setup();
    reporter.playing(0);
    listen(reporter, 0, 1000);
    reporter.seekRequested(61_000);
    reporter.timeUpdate(61_250, false, false);
    reporter.timeUpdate(120_000, false, false);
    reporter.timeUpdate(125_000, true, false);
    reporter.timeUpdate(121_000, false, true);
    reporter.ended();
    expect(sent.at(-1)).toMatchObject({ msPlayed: 1250, wasSkipped: false });
  });

  it("a natural end is reported once and not as a skip, with the measured length", () => {
    const { reporter, sent, log } = setup();
    reporter.loadedMetadata(180.4);
    reporter.playing(0);
    listen(reporter, 0, 500);
    reporter.ended();
    reporter.ended();
    reporter.flushSkipped();
    expect(sent.filter((b) => b.isInitialLog !== true)).toMatchObject([{ msPlayed: 500, wasSkipped: false, trackDurationMs: 180_400 }]);
    expect(log).toHaveBeenCalledWith("Sending Analytics (Ended):", expect.anything());
  });

  it.each([
    ["a retry of the same load keeps the record", "1", 1, 1],
    ["the same track with a new nonce starts again", "1", 2, 2],
  ])("%s", (_, id, nonce, starts) => {
    const { reporter, sent } = setup();
    reporter.playing(0);
    listen(reporter, 0, 500);
    reporter.load(track(id), { type: "album", id: "al-1", label: null }, nonce);
    reporter.playing(0);
    expect(sent.filter((b) => b.isInitialLog === true)).toHaveLength(starts);
  });

  it("a refused end report is logged; a refused start report is silent", async () => {
    const { reporter, log, onLogged } = setup(false);
    reporter.playing(0);
    listen(reporter, 0, 1500);
    reporter.flushSkipped();
    await vi.waitFor(() => expect(log).toHaveBeenCalledWith("Frontend Analytics Error:", expect.any(Error)));
    expect(log.mock.calls.map(([label]) => label)).toEqual(["Sending Analytics:", "Frontend Analytics Error:"]);
    expect(onLogged).not.toHaveBeenCalled();
  });

  it.each([
    ["a zone", () => "Asia/Tokyo", "Asia/Tokyo"],
    ["none", () => undefined, "UTC"],
    ["an empty one", () => "", "UTC"],
    ["a failing read", () => { throw new Error("no Intl"); }, "UTC"],
  ])("listenerTimeZone with %s", (_, read, expected) => {
    expect(listenerTimeZone(read)).toBe(expected);
  });
});

it("the play-logged counter counts up from 0", () => {
  const start = playLoggedStore.getState().version;
  expect(start).toBe(0);
  playLoggedStore.getState().markPlayLogged();
  playLoggedStore.getState().markPlayLogged();
  expect(playLoggedStore.getState().version).toBe(2);
});
