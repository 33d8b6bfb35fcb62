import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { AWKWARD, EDGE_EMAIL } from '../src/data/generate.ts';
import { errorOf, startFake, type Fake } from './harness.ts';

describe('request bodies need a JSON content type', () => {
  let fake: Fake;
  let token: string;
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
  });
  after(() => fake.stop());

  // [content type sent with a JSON body, expected status]
  const cases: [string | null, number][] = [
    [null, 415],
    ['text/plain', 415],
    ['application/x-www-form-urlencoded', 415],
    ['application/json', 201],
    ['application/json; charset=utf-8', 201],
    ['application/merge-patch+json', 201],
  ];
  for (const [type, status] of cases) {
    it(`answers ${status} to a body sent as ${type ?? 'no content type'}`, async () => {
      const headers: Record<string, string> = {};
      if (type) headers['content-type'] = type;
      const r = await fake.api('/api/v1/library/folders', { method: 'POST', token, headers, body: JSON.stringify({ name: 'Typed' }) });
      assert.equal(r.status, status, JSON.stringify(r.body));
      if (status === 415) assert.equal(errorOf(r.body).code, 'unsupported_media_type');
    });
  }

  it('takes a request without a body whatever its content type', async () => {
    const r = await fake.api('/api/v1/jam/leave', { method: 'POST', token });
    assert.notEqual(r.status, 415);
  });
});

describe('the clock', () => {
  const start = Date.parse('2025-03-15T12:00:00Z');
  let fake: Fake;
  before(async () => {
    fake = await startFake(['--now', '2025-03-15T12:00:00Z']);
  });
  after(() => fake.stop());

  it('starts at --now and dates the data from it', async () => {
    const { nowMs, offsetMs } = await fake.ctl('/clock');
    assert.equal(offsetMs, 0);
    assert.ok(nowMs >= start && nowMs < start + 120_000, `clock at ${new Date(nowMs).toISOString()}`);
    const token = (await fake.login()).accessToken;
    const stats = await fake.api('/api/v1/stats?period=30d', { token });
    assert.equal(stats.status, 200);
    const days = [...JSON.stringify(stats.body).matchAll(/\b(\d{4}-\d{2}-\d{2})\b/g)].map((m) => m[1]!);
    assert.ok(days.length > 0);
    for (const day of days) assert.ok(day >= '2025-02-13' && day <= '2025-03-15', day);
  });

  it('is back at its start before a reset rebuilds the data', async () => {
    await fake.ctl('/clock', { offsetMs: 2 * 24 * 3_600_000 });
    await fake.ctl('/reset', {});
    const { nowMs, offsetMs } = await fake.ctl('/clock');
    assert.equal(offsetMs, 0);
    assert.ok(nowMs >= start && nowMs < start + 120_000);
    // Made while the clock was two days ahead, this token would still be valid now.
    const status = await fake.api(`/api/v1/auth/password/reset?token=reset-expired-token`);
    assert.deepEqual(status.body, { status: 'expired' });
  });

  it('refuses a --now that is not a time', async () => {
    await assert.rejects(startFake(['--now', 'yesterday']), /exited with 2/);
  });
});

describe('awkward fixtures', () => {
  let fake: Fake;
  let token: string;
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
  });
  after(() => fake.stop());
  const path = (id: string): string => encodeURIComponent(id);

  it('serves ids that need percent-encoding', async () => {
    const track = await fake.api(`/api/v1/tracks/${path(AWKWARD.encodedTrackId)}`, { token });
    assert.equal(track.status, 200);
    assert.equal(track.body.id ?? track.body.track?.id, AWKWARD.encodedTrackId);
    const playlist = await fake.api(`/api/v1/playlists/${path(AWKWARD.playlistId)}`, { token });
    assert.equal(playlist.status, 200);
    assert.equal(playlist.body.detail.id, AWKWARD.playlistId);
    const songs = await fake.api(`/api/v1/songs?ids=${path(AWKWARD.encodedTrackId.split(':').at(-1)!)}`, { token });
    const url: string = JSON.stringify(songs.body).match(/"(http[^"]+\.wav[^"]*)"/)![1]!;
    const stream = await fetch(url, { headers: { range: 'bytes=0-43' } });
    assert.equal(stream.status, 206);
  });

  it('keeps markup-like texts, long names and odd artwork hosts as they are', async () => {
    const album = await fake.api(`/api/v1/albums/${path(AWKWARD.markupAlbumId)}`, { token });
    assert.equal(album.status, 200);
    const text = JSON.stringify(album.body);
    assert.ok(text.includes('<img src=x onerror=alert(1)>'));
    assert.ok(text.includes(AWKWARD.foreignArtworkUrl));
    const artist = await fake.api(`/api/v1/artists/${path(AWKWARD.longArtistId)}`, { token });
    assert.equal(artist.status, 200);
    assert.ok(JSON.stringify(artist.body).match(/"name":"(Zq The Extraordinarily[^"]{150,})"/));
    const search = await fake.api('/api/v1/search?q=Zq', { token });
    assert.ok(JSON.stringify(search.body).includes(AWKWARD.httpArtworkUrl));
  });

  it('has an account that owns the awkward playlist', async () => {
    const edge = await fake.login(EDGE_EMAIL);
    const lib = await fake.api('/api/v1/library', { token: edge.accessToken });
    assert.ok(lib.body.playlists.some((p: { id: string }) => p.id === AWKWARD.playlistId));
  });
});

describe('music DNA months still being computed', () => {
  let fake: Fake;
  let token: string;
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
  });
  after(() => fake.stop());

  const pending = async (): Promise<number> =>
    ((await fake.api('/api/v1/dna/evolution', { token })).body as { pendingMonths: number }).pendingMonths;

  it('count down over successive requests, then stay at zero, and start again after a reset', async () => {
    assert.deepEqual([await pending(), await pending(), await pending(), await pending()], [2, 1, 0, 0]);
    await fake.ctl('/reset', {});
    token = (await fake.login()).accessToken;
    assert.equal(await pending(), 2);
  });
});

describe('the demo account settings fixture', () => {
  let fake: Fake;
  let token: string;
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
  });
  after(() => fake.stop());

  it('lists this sign-in first, then the other devices by when they were last seen', async () => {
    const r = await fake.api('/api/v1/account/security', { token });
    assert.equal(r.status, 200);
    assert.equal(r.body.hasPassword, true);
    const logins = r.body.logins as { userAgent: string | null; lastSeenAtMs: number }[];
    assert.equal(logins.length, 5);
    const now = Date.now();
    const hoursAgo = logins.slice(1).map((l) => Math.floor((now - l.lastSeenAtMs) / 3_600_000));
    assert.deepEqual(hoursAgo, [1, 26, 72, 192]);
    assert.match(logins[1]!.userAgent!, /Android/);
    assert.match(logins[2]!.userAgent!, /iPhone/);
    assert.match(logins[4]!.userAgent!, /Windows.*Firefox/);
  });

  it('has a bio and two blocked people, one of them with markup in the name', async () => {
    const profile = await fake.api('/api/v1/profiles/demo', { token });
    assert.ok(profile.body.bio);
    const blocked = await fake.api('/api/v1/social/block', { token });
    const names = (blocked.body.users as { displayName: string }[]).map((u) => u.displayName);
    assert.equal(names.length, 2);
    assert.ok(names.includes('Zq <i>Edge</i> & "Cases"'));
  });
});
