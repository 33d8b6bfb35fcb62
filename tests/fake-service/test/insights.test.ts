import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { EDGE_EMAIL, LEAP_DAY } from '../src/data/generate.ts';
import { startFake, type Fake } from './harness.ts';

describe('insight fixtures', () => {
  let fake: Fake;
  let token: string;
  const current = new Date().toISOString().slice(0, 7);
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
  });
  after(() => fake.stop());

  it('has sparse history three years back, with plays on the leap day', async () => {
    const leap = await fake.api(`/api/v1/archive/day?date=${LEAP_DAY}`, { token });
    assert.equal(leap.status, 200);
    assert.equal(leap.body.tracks.length, 4);
    const month = await fake.api('/api/v1/archive?month=2024-02', { token });
    assert.ok(month.body.firstPeriodKey <= `${Number(current.slice(0, 4)) - 3}-${current.slice(5)}`, month.body.firstPeriodKey);
    const days = month.body.days.map((d: { date: string }) => d.date);
    assert.ok(days.includes(LEAP_DAY));
    // Sparse days have three songs: one picture each, no mosaic.
    assert.ok(month.body.days.some((d: { artworkUrls: string[] }) => d.artworkUrls.length === 3));
  });

  it('makes the current capsule ready on request, until a reset', async () => {
    const status = async () => (await fake.api(`/api/v1/capsule/${current}`, { token })).body.status;
    const listed = async () => (await fake.api('/api/v1/capsule/months', { token })).body.months[0].status;
    assert.equal(await status(), 'generating');
    assert.equal(await listed(), 'pending');
    assert.deepEqual(await fake.ctl('/capsule/ready', {}), { ok: true });
    assert.equal(await status(), 'ready');
    assert.equal(await listed(), 'ready');
    assert.equal((await fake.ctl('/capsule/ready', { email: 'nobody@quorvane.test' })).error, 'no account nobody@quorvane.test');
    await fake.ctl('/reset', {});
    token = (await fake.login()).accessToken;
    assert.equal(await status(), 'generating');
  });

  it('answers the edge cases the screens must meet', async () => {
    const stats = (await fake.api('/api/v1/stats?period=30d', { token })).body;
    assert.equal(stats.topMusic.artists[2].providerArtistId, null);
    // Changes against the previous period are percents: a fall never passes -100.
    assert.ok(stats.comparisons.msPlayedDelta >= -100 && stats.comparisons.playsDelta >= -100, JSON.stringify(stats.comparisons));
    const all = (await fake.api('/api/v1/stats?period=all', { token })).body;
    assert.equal(all.musicDNA.primaryArchetype, 'wayfarer');
    assert.equal(all.musicDNA.secondaryArchetype, null);
    const archive = (await fake.api(`/api/v1/archive?month=${current}`, { token })).body;
    const types = new Set(archive.events.map((e: { type: string }) => e.type));
    assert.ok(types.has('liked') && types.has('playlist_updated'), [...types].join());
    assert.ok(archive.events.some((e: { href: string | null }) => e.href?.startsWith('quorvane://')));
    assert.ok(archive.days.some((d: { artworkUrls: string[] }) => d.artworkUrls.length >= 4));
  });

  it('has nothing for an account without listening', async () => {
    const edge = (await fake.login(EDGE_EMAIL)).accessToken;
    const stats = (await fake.api('/api/v1/stats?period=30d', { token: edge })).body;
    assert.equal(stats.overview.plays, 0);
    assert.deepEqual(stats.topMusic, { tracks: [], artists: [] });
    const archive = (await fake.api('/api/v1/archive', { token: edge })).body;
    assert.equal(archive.firstPeriodKey, null);
  });
});
