import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { LARGE_PLAYLIST } from '../src/data/generate.ts';
import { startFake, type Fake } from './harness.ts';

type Activity = { entries: { operation: string; detail: string | null }[] };

describe('playlist activity', () => {
  let fake: Fake;
  let token: string;
  let id: string;
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
    const library = (await fake.api('/api/v1/library', { token })).body as { playlists: { id: string; name: string; isOwned: boolean }[] };
    id = library.playlists.find((p) => p.name === 'Road Trip')!.id;
  });
  after(() => fake.stop());

  const operations = async () =>
    ((await fake.api(`/api/v1/playlists/${id}/activity`, { token })).body as Activity).entries.map((e) => e.operation);

  it('the fixture names its operations as the service does, with one unknown operation', async () => {
    const ops = await operations();
    assert.equal(ops[0], 'tracks_shuffled');
    assert.ok(ops.includes('tracks_added'));
    assert.ok(!ops.some((op) => ['track_added', 'details_updated', 'snapshot_restored'].includes(op)));
  });

  it('an edit logs one operation per changed detail', async () => {
    const json = { 'content-type': 'application/json' };
    await fake.api(`/api/v1/playlists/${id}`, {
      method: 'PATCH',
      token,
      headers: json,
      body: JSON.stringify({ name: 'Road Trip 2', description: 'New words', visibility: 'private' }),
    });
    assert.deepEqual((await operations()).slice(0, 3), ['visibility_changed', 'description_changed', 'renamed']);
    await fake.api(`/api/v1/playlists/${id}`, { method: 'PATCH', token, headers: json, body: JSON.stringify({ name: 'Road Trip 2' }) });
    assert.equal((await operations())[0], 'visibility_changed');
  });
});

describe('artist look-up', () => {
  let fake: Fake;
  let token: string;
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
  });
  after(() => fake.stop());

  it('falls back to an exact name ignoring case, and only an exact one', async () => {
    const byId = await fake.api('/api/v1/artists/qatestsignals', { token });
    const name = (byId.body as { name: string }).name;
    const byName = await fake.api(`/api/v1/artists/${encodeURIComponent(name.toUpperCase())}`, { token });
    assert.equal(byName.status, 200);
    assert.equal((byName.body as { id: string }).id, (byId.body as { id: string }).id);
    const partial = await fake.api(`/api/v1/artists/${encodeURIComponent(name.slice(0, 4))}`, { token });
    assert.equal(partial.status, 404);
  });
});

describe('the large account', () => {
  let fake: Fake;
  let token: string;
  before(async () => {
    fake = await startFake(['--large']);
    token = (await fake.login()).accessToken;
  });
  after(() => fake.stop());

  it('holds the 5,000-song playlist, owned by demo', async () => {
    const r = await fake.api(`/api/v1/playlists/${LARGE_PLAYLIST.id}`, { token });
    const body = r.body as { access: { isOwner: boolean }; detail: { name: string; entries: unknown[] } };
    assert.equal(r.status, 200);
    assert.equal(body.access.isOwner, true);
    assert.equal(body.detail.name, LARGE_PLAYLIST.name);
    assert.equal(body.detail.entries.length, 5000);
  });
});
