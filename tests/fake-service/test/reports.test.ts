import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { LEAP_DAY } from '../src/data/generate.ts';
import { startFake, type Fake } from './harness.ts';

// The client reports each listening twice: once when it starts (isInitialLog) and once when it ends or is left.
describe('play reports', () => {
  let fake: Fake;
  let token: string;
  let songs: string[];
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
    songs = (await fake.api(`/api/v1/archive/day?date=${LEAP_DAY}`, { token })).body.tracks.map((t: { providerTrackId: string }) => t.providerTrackId);
  });
  after(() => fake.stop());

  // Each case plays on its own quiet day (no generated history in 2001), at noon UTC.
  const report = (trackId: string, startedAtMs: number, msPlayed: number, wasSkipped: boolean, initial: boolean) =>
    fake.api('/api/v1/analytics/plays', {
      method: 'POST',
      token,
      json: {
        trackId,
        trackTitle: 'A song',
        artistNames: 'Someone',
        startedAtMs,
        msPlayed,
        trackDurationMs: 180_000,
        wasSkipped,
        contextType: 'album',
        contextId: null,
        listenerTimeZone: 'Pacific/Kiritimati',
        ...(initial ? { isInitialLog: true } : {}),
        repeatMode: 'off',
        shuffleEnabled: false,
      },
    });

  const cases: { name: string; day: string; reports: [song: number, offsetMs: number, msPlayed: number, skipped: boolean, initial: boolean][]; plays: [song: number, msPlayed: number][] }[] = [
    { name: 'a song played to its end is one play with the listened time', day: '2001-01-01', reports: [[0, 0, 0, false, true], [0, 0, 180_000, false, false]], plays: [[0, 180_000]] },
    { name: 'a song left early is one play with its time', day: '2001-01-02', reports: [[0, 0, 0, false, true], [0, 0, 4_000, true, false]], plays: [[0, 4_000]] },
    { name: 'a song left within a second has only its start report, and is one play', day: '2001-01-03', reports: [[0, 0, 0, false, true]], plays: [[0, 0]] },
    { name: 'an end report whose start report was lost is still one play', day: '2001-01-04', reports: [[1, 0, 9_000, true, false]], plays: [[1, 9_000]] },
    {
      name: 'the same song heard twice is two plays, each completed by its own end report',
      day: '2001-01-05',
      reports: [[0, 0, 0, false, true], [0, 200_000, 0, false, true], [0, 0, 180_000, false, false], [0, 200_000, 60_000, false, false]],
      plays: [[0, 180_000], [0, 60_000]],
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const noon = Date.parse(`${c.day}T12:00:00Z`);
      for (const [song, offset, ms, skipped, initial] of c.reports) assert.equal((await report(songs[song]!, noon + offset, ms, skipped, initial)).status, 200);
      const day = (await fake.api(`/api/v1/archive/day?date=${c.day}`, { token })).body;
      assert.deepEqual(
        day.tracks.map((t: { providerTrackId: string; msPlayed: number }) => [t.providerTrackId, t.msPlayed]),
        c.plays.map(([song, ms]) => [songs[song], ms]),
      );
    });
  }
});
