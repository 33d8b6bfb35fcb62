import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startFake, type Fake } from './harness.ts';

describe('lyrics fixtures of the Short Tones EP', () => {
  let fake: Fake;
  let token: string;
  const ids = new Map<string, string>();
  before(async () => {
    fake = await startFake();
    token = (await fake.login()).accessToken;
    const artist = await fake.api('/api/v1/artists/qatestsignals', { token });
    const albumId = (artist.body as { albums: { id: string }[] }).albums[0]!.id;
    const album = await fake.api(`/api/v1/albums/${encodeURIComponent(albumId)}`, { token });
    for (const t of (album.body as { tracks: { id: string; title: string }[] }).tracks) ids.set(t.title.slice(0, 6), t.id);
  });
  after(() => fake.stop());

  const short = (id: string) => id.slice(id.lastIndexOf(':') + 1);
  const linesOf = (id: string) => fake.api(`/api/v1/tracks/${encodeURIComponent(id)}/lyrics/lines`, { token });
  const lines = (name: string) => linesOf(short(ids.get(name)!));

  it('answers for the short id only: a whole catalogue id names no song', async () => {
    const full = ids.get('Tone 1')!;
    for (const [id, status] of [
      [short(full), 200],
      [full, 404],
      [`quorvane:${short(full)}`, 404],
    ] as const) {
      assert.equal((await linesOf(id)).status, status, id);
    }
  });

  it('Tone 1 has synced lines at known times, one of them untimed', async () => {
    const r = await lines('Tone 1');
    assert.equal(r.status, 200);
    const body = r.body as { synced: boolean; lines: { timeMs: number | null }[] };
    assert.equal(body.synced, true);
    assert.deepEqual(body.lines.map((l) => l.timeMs), [0, 2000, null, 4000, 6000]);
  });

  it('Tone 2 is unsynced with untimed lines; Tone 3 answers without lines', async () => {
    const unsynced = (await lines('Tone 2')).body as { synced: boolean; lines: { timeMs: number | null }[] };
    assert.equal(unsynced.synced, false);
    assert.ok(unsynced.lines.every((l) => l.timeMs === null));
    const bare = await lines('Tone 3');
    assert.equal(bare.status, 200);
    assert.equal('lines' in (bare.body as object), false);
  });
});
