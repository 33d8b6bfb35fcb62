import { describe, expect, it } from "vitest";
import type { ImportJob } from "../../api/account-contracts";
import type { Failure } from "../../api/client";
import { finishedJobToast, historyCounts, historyDate, jobProgress, pageRange, playlistState } from "./jobs";
import {
  callbackMessage,
  generalMessage,
  importReason,
  jobErrorMessage,
  linkFailureMessage,
  profileFailureMessage,
} from "./messages";

const fail = (code: string, reason?: string): Failure => ({
  code,
  message: "m",
  httpStatus: 400,
  retryAfterSeconds: null,
  details: reason === undefined ? undefined : { reason },
});

function job(overrides: Partial<ImportJob> = {}): ImportJob {
  return {
    id: "j1",
    spotifyPlaylistId: "p1",
    spotifyPlaylistName: "Summer Mix",
    spotifyPlaylistImageUrl: null,
    targetPlaylistId: null,
    status: "running",
    totalTracks: 10,
    processedTracks: 4,
    matchedTracks: 3,
    unmatchedTracks: 1,
    failedTracks: 0,
    errorCode: null,
    createdAtIso: "2026-03-05T23:30:00.000Z",
    completedAtIso: null,
    ...overrides,
  };
}

describe("importReason", () => {
  it.each([
    [fail("rate_limited"), false, "rate_limited"],
    [fail("teapot"), false, "internal_error"],
    [fail("invalid_input", "short_link"), false, "invalid_input"],
    [fail("invalid_input", "short_link"), true, "short_link"],
    [fail("invalid_input", "invalid_url"), true, "invalid_input"],
    [fail("bad_gateway", "weird"), true, "internal_error"],
    [fail("constructor"), false, "internal_error"],
  ])("%j (details first: %s) -> %s", (failure, detailsFirst, reason) => {
    expect(importReason(failure, detailsFirst)).toBe(reason);
  });
});

describe("message tables", () => {
  it.each([
    [linkFailureMessage("short_link"), "Short Spotify links can't be opened here. Open the link in Spotify, copy its full link and paste that instead."],
    [linkFailureMessage("invalid_input"), "Paste a Spotify playlist, album or song link."],
    [linkFailureMessage("rate_limited"), "You are importing too quickly. Try again shortly."],
    [linkFailureMessage("internal_error"), "Something went wrong. Try again."],
    [profileFailureMessage("invalid_profile"), "Paste the link of your Spotify profile page or your Spotify user id."],
    [profileFailureMessage("not_found"), "No Spotify profile has that id."],
    [profileFailureMessage("not_connected"), "Your Spotify connection expired. Reconnect to continue."],
    [generalMessage("not_found"), "That playlist is no longer available on Spotify."],
    [generalMessage("short_link"), undefined],
    [callbackMessage("denied"), "Spotify authorization was cancelled."],
    [callbackMessage("<b>x</b>"), "Could not connect to Spotify."],
    [jobErrorMessage(null), null],
    [jobErrorMessage("spotify_forbidden"), "Spotify denied access to this playlist."],
    [jobErrorMessage("disk_on_fire"), "Something went wrong during the import."],
  ])("%s", (actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe("job progress and states", () => {
  it.each([
    [job({ status: "queued", totalTracks: 0, processedTracks: 0 }), 0],
    [job({ status: "running", totalTracks: 0, processedTracks: 0 }), 100],
    [job({ status: "failed", totalTracks: 0, processedTracks: 0 }), 100],
    [job({ totalTracks: 3, processedTracks: 1 }), 33],
    [job({ totalTracks: 3, processedTracks: 2 }), 67],
    [job({ totalTracks: 3, processedTracks: 5 }), 100],
  ])("progress of %j is %i", (j, percent) => {
    expect(jobProgress(j)).toBe(percent);
  });

  const history = [job({ id: "h1", spotifyPlaylistId: "done", status: "completed_with_errors" })];
  it.each([
    ["p1", "p1", job(), "starting"],
    ["p1", null, job(), "importing"],
    ["p1", null, job({ status: "queued" }), "importing"],
    ["p1", null, job({ status: "failed" }), "failed"],
    ["p1", null, job({ status: "completed" }), "idle"],
    ["done", null, job(), "imported"],
    ["done", null, job({ spotifyPlaylistId: "done", status: "failed" }), "failed"],
    ["other", "p1", null, "idle"],
  ] as const)("playlist %s (starting %s, current %j) is %s", (id, starting, current, state) => {
    expect(playlistState(id, starting, current, history)).toBe(state);
  });
});

describe("texts", () => {
  it.each([
    [job({ status: "failed" }), "Import of “Summer Mix” failed.", true],
    [job({ status: "completed_with_errors", matchedTracks: 10, unmatchedTracks: 2 }), "Imported “Summer Mix” — 10 matched, 2 unavailable.", false],
    [job({ status: "completed", matchedTracks: 12 }), "Imported “Summer Mix” — 12 tracks.", false],
  ])("finished toast of %j", (j, message, error) => {
    expect(finishedJobToast(j)).toEqual({ message, error });
  });

  it.each([
    ["2026-03-05T23:30:00.000Z", "Mar 5, 2026"],
    ["2026-12-31T00:00:00+02:00", "Dec 30, 2026"],
    ["yesterday", ""],
    ["", ""],
  ])("history date of %s is %s", (iso, text) => {
    expect(historyDate(iso)).toBe(text);
  });

  it.each([
    [job({ matchedTracks: 9, unmatchedTracks: 1 }), "9 matched · 1 unavailable"],
    [job({ matchedTracks: 9, unmatchedTracks: 1, failedTracks: 2 }), "9 matched · 1 unavailable · 2 failed"],
  ])("history counts", (j, text) => {
    expect(historyCounts(j)).toBe(text);
  });

  it.each([
    [0, 20, 45, "1–20 of 45"],
    [40, 5, 45, "41–45 of 45"],
    [20, 25, 30, "21–30 of 30"],
  ])("range at %i showing %i of %i", (offset, shown, total, text) => {
    expect(pageRange(offset, shown, total)).toBe(text);
  });
});
