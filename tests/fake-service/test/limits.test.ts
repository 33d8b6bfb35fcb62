import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { errorOf, startFake, type Fake } from './harness.ts';

let fake: Fake;
let token: string;
let playlistId: string;
let folderId: string;
before(async () => {
  fake = await startFake();
  token = (await fake.login()).accessToken;
  const lib = await fake.api('/api/v1/library', { token });
  playlistId = lib.body.playlists.find((p: { isOwned: boolean }) => p.isOwned).id;
  folderId = lib.body.folders[0].id;
});
after(async () => {
  await fake.stop();
});

const long = (n: number): string => 'a'.repeat(n);
const uuid = '2b1e4c1e-8f0a-4c3e-9a51-0c7d3f2a9b10';

describe('request body limits', () => {
  // [method, path, body, expected status]; paths with {p} and {f} take the demo playlist and folder.
  const cases: [string, string, unknown, number][] = [
    ['POST', '/api/v1/library/likes', { trackId: '' }, 400],
    ['POST', '/api/v1/library/likes', { trackId: long(201) }, 400],
    ['POST', '/api/v1/library/likes/batch', { trackIds: Array.from({ length: 201 }, (_, i) => `t${i}`) }, 400],
    ['POST', '/api/v1/library/likes/batch', { trackIds: Array.from({ length: 200 }, (_, i) => `t${i}`) }, 200],
    ['POST', '/api/v1/library/folders', { name: '   ' }, 400],
    ['POST', '/api/v1/library/folders', { name: long(81) }, 400],
    ['POST', '/api/v1/library/folders', { name: `  ${long(80)}  ` }, 201],
    ['PATCH', '/api/v1/library/folders/{f}', {}, 400],
    ['PATCH', '/api/v1/library/folders/{f}', { isPinned: 'yes' }, 400],
    ['POST', '/api/v1/library/folders/{f}/playlists', { playlistId: 'not-a-uuid' }, 400],
    ['PUT', '/api/v1/library/sidebar-order', { order: Array.from({ length: 501 }, (_, i) => `i${i}`) }, 400],
    ['POST', '/api/v1/library/auto-organize', { dimension: 'colour' }, 400],
    ['POST', '/api/v1/playlists', { name: long(121) }, 400],
    ['POST', '/api/v1/playlists', { name: long(120) }, 201],
    ['PATCH', '/api/v1/playlists/{p}', {}, 400],
    ['PATCH', '/api/v1/playlists/{p}', { description: long(501) }, 400],
    ['PATCH', '/api/v1/playlists/{p}', { visibility: 'secret' }, 400],
    ['POST', '/api/v1/playlists/{p}/tracks', { track: { providerTrackId: 'x', title: 't', artistNames: 'a', durationMs: 86_400_001, artworkUrl: null } }, 400],
    ['POST', '/api/v1/playlists/{p}/snapshots', { label: long(61) }, 400],
    ['POST', '/api/v1/radio', { seedType: 'mood', seedId: 'x' }, 400],
    ['POST', '/api/v1/radio', { seedType: 'track', seedId: long(301) }, 400],
    ['POST', '/api/v1/social/follow', { targetUserId: 'abc' }, 400],
    ['POST', '/api/v1/jam', { name: long(61) }, 400],
    ['POST', '/api/v1/jam/join', { joinCode: 'ab', playbackMode: 'local' }, 400],
    ['POST', '/api/v1/jam/join', { joinCode: 'abcdef', playbackMode: 'loud' }, 400],
    ['POST', '/api/v1/blend/join', { inviteCode: 'short' }, 400],
    ['POST', '/api/v1/onboarding/taste', { genres: Array.from({ length: 13 }, () => 'pop'), languages: [], artists: [] }, 400],
    ['POST', '/api/v1/onboarding/taste', { genres: ['pop'], languages: ['english'], artists: [{ id: '', name: 'x' }] }, 400],
    ['POST', '/api/v1/account/password', { currentPassword: '', newPassword: 'x', confirmPassword: 'x' }, 400],
    ['PATCH', '/api/v1/me/recommendation-prefs', { languages: [long(41)] }, 400],
    ['PATCH', '/api/v1/me/recommendation-prefs', { blockedArtists: Array.from({ length: 51 }, () => 'x') }, 400],
    ['POST', '/api/v1/me/discord/connect', { codeChallenge: long(42) }, 400],
    ['POST', '/api/v1/me/discord/complete', { handoff: long(43), codeVerifier: long(42) }, 400],
    ['POST', '/api/v1/import/start', { spotifyUrl: long(501) }, 400],
    ['POST', '/api/v1/import/spotify/profile', { profile: '' }, 400],
    ['POST', '/api/v1/auth/password/forgot', { email: 'not-an-address' }, 400],
    ['POST', '/api/v1/auth/password/reset', { token: long(129), password: 'Valid1Password' }, 400],
    ['POST', '/api/v1/analytics/plays', { trackId: 'x', trackTitle: null, artistNames: null, startedAtMs: 0, msPlayed: 1, trackDurationMs: 1, wasSkipped: false, contextType: 'album', contextId: null, listenerTimeZone: 'UTC', repeatMode: 'off', shuffleEnabled: false }, 400],
    ['POST', '/api/v1/me/now-playing', { trackId: null, positionMs: 0, durationMs: 0, isPlaying: false, deviceId: 'nope', contextType: 'x', contextId: null }, 400],
    ['POST', '/api/v1/me/now-playing', { trackId: null, positionMs: 0, durationMs: 0, isPlaying: false, deviceId: uuid, contextType: 'x', contextId: null }, 200],
  ];

  it('answers each out-of-bounds body with 400 invalid_input and accepts the bounds', async () => {
    for (const [method, rawPath, body, status] of cases) {
      const path = rawPath.replace('{p}', playlistId).replace('{f}', folderId);
      const r = await fake.api(path, { method, token, json: body });
      assert.equal(r.status, status, `${method} ${path} ${JSON.stringify(body).slice(0, 80)} -> ${JSON.stringify(r.body)}`);
      if (status === 400) {
        const err = errorOf(r.body);
        assert.equal(err.code, 'invalid_input');
        assert.ok(err.message.length > 0);
      }
    }
  });

  it('refuses broken JSON, non-object bodies and oversized bodies', async () => {
    const broken = await fake.api('/api/v1/library/folders', { method: 'POST', token, body: '{"name":', headers: { 'content-type': 'application/json' } });
    assert.equal(broken.status, 400);
    assert.equal(errorOf(broken.body).code, 'invalid_json');
    const list = await fake.api('/api/v1/library/folders', { method: 'POST', token, json: ['x'] });
    assert.equal(list.status, 400);
    const huge = await fake.api('/api/v1/library/folders', { method: 'POST', token, body: Buffer.alloc(12 * 1024 * 1024, 32) });
    assert.equal(huge.status, 413);
    assert.equal(errorOf(huge.body).code, 'payload_too_large');
  });

  it('answers unknown paths and methods in the error shape', async () => {
    const missing = await fake.api('/api/v1/nothing-here', { token });
    assert.equal(missing.status, 404);
    assert.equal(errorOf(missing.body).code, 'not_found');
    const method = await fake.api('/api/v1/library', { method: 'DELETE', token });
    assert.equal(method.status, 405);
  });
});
