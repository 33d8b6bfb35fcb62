import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { after, before, beforeEach, describe, it } from 'node:test';
import { errorOf, startFake, type Fake } from './harness.ts';

let fake: Fake;
let token: string;
before(async () => {
  fake = await startFake();
});
beforeEach(async () => {
  await fake.ctl('/reset', {});
  token = (await fake.login()).accessToken;
});
after(async () => {
  await fake.stop();
});

const verifierPair = () => {
  const verifier = randomBytes(48).toString('base64url').slice(0, 64);
  return { verifier, challenge: createHash('sha256').update(verifier).digest('base64url') };
};

const PROVIDERS = [
  { name: 'discord', start: '/api/v1/me/discord/connect', complete: '/api/v1/me/discord/complete', host: 'discord' },
  { name: 'spotify', start: '/api/v1/import/spotify/authorize', complete: '/api/v1/import/spotify/complete', host: 'import' },
] as const;

/** Follows the consent page and answers the link back into the program. */
async function consent(authorizeUrl: string, extra = ''): Promise<URL> {
  const res = await fetch(authorizeUrl + extra, { redirect: 'manual' });
  assert.equal(res.status, 302);
  return new URL(res.headers.get('location')!);
}

for (const p of PROVIDERS) {
  describe(`${p.name} connection`, () => {
    it('completes only with the verifier of the challenge it started with, once', async () => {
      const { verifier, challenge } = verifierPair();
      const started = await fake.api(p.start, { method: 'POST', token, json: { codeChallenge: challenge } });
      assert.equal(started.status, 200);
      const link = await consent(started.body.authorizeUrl);
      assert.equal(link.protocol + link.host, `quorvane:${p.host}`);
      assert.equal(link.searchParams.get('state'), started.body.state);
      const handoff = link.searchParams.get('handoff')!;

      const wrong = await fake.api(p.complete, { method: 'POST', token, json: { handoff, codeVerifier: verifierPair().verifier } });
      assert.equal(wrong.status, 400);
      assert.equal(errorOf(wrong.body).details?.reason, 'connect_failed');
      // The refused attempt used the hand-off up.
      const again = await fake.api(p.complete, { method: 'POST', token, json: { handoff, codeVerifier: verifier } });
      assert.equal(errorOf(again.body).details?.reason, 'invalid_state');

      const second = await fake.api(p.start, { method: 'POST', token, json: { codeChallenge: challenge } });
      const handoff2 = (await consent(second.body.authorizeUrl)).searchParams.get('handoff')!;
      const ok = await fake.api(p.complete, { method: 'POST', token, json: { handoff: handoff2, codeVerifier: verifier } });
      assert.deepEqual(ok.body, { connected: true });
    });

    it('sends a refusal back with its reason, and an unknown state as invalid_state', async () => {
      const started = await fake.api(p.start, { method: 'POST', token, json: { codeChallenge: verifierPair().challenge } });
      const refused = await consent(started.body.authorizeUrl, '&error=denied');
      assert.equal(refused.searchParams.get(`${p.name}_error`), 'denied');
      assert.equal(refused.searchParams.get('handoff'), null);
      const stranger = await consent(started.body.authorizeUrl.replace(/state=[^&]+/, 'state=unknown'));
      assert.equal(stranger.searchParams.get(`${p.name}_error`), 'invalid_state');
    });
  });
}

describe('connection switches', () => {
  it('answers not_configured while a connection is switched off', async () => {
    assert.deepEqual(await fake.ctl('/connections', { discordConfigured: false, importConfigured: false }), { ok: true });
    const discord = await fake.api('/api/v1/me/discord', { token });
    assert.equal(discord.body.configured, false);
    const overview = await fake.api('/api/v1/import', { token });
    assert.equal(overview.body.configured, false);
    for (const [path, json] of [
      ['/api/v1/me/discord/connect', { codeChallenge: verifierPair().challenge }],
      ['/api/v1/import/spotify/authorize', {}],
      ['/api/v1/import/start', { spotifyUrl: 'https://open.spotify.com/playlist/abc' }],
      ['/api/v1/import/spotify/profile', { profile: 'someone' }],
    ] as const) {
      const res = await fake.api(path, { method: 'POST', token, json });
      assert.equal(errorOf(res.body).details?.reason, 'not_configured', path);
    }
  });

  it('drops the Discord link as needing a reconnect', async () => {
    await fake.ctl('/connections', { discordNeedsReconnect: true });
    const discord = (await fake.api('/api/v1/me/discord', { token })).body;
    assert.equal(discord.connected, false);
    assert.equal(discord.needsReconnect, true);
    assert.match((await fake.ctl('/connections', { discordConfigured: 'no' })).error, /true or false/);
  });
});

describe('import refusals and endings', () => {
  const start = (spotifyUrl: string) => fake.api('/api/v1/import/start', { method: 'POST', token, json: { spotifyUrl } });
  const profile = (text: string) => fake.api('/api/v1/import/spotify/profile', { method: 'POST', token, json: { profile: text } });

  it('names each link refusal', async () => {
    for (const [url, reason] of [
      ['https://spotify.link/abc', 'short_link'],
      ['https://open.spotify.com/artist/abc', 'unsupported_link'],
      ['https://open.spotify.com/playlist/goneAway', 'not_found'],
      ['spotify:playlist:hugeList', 'too_many_tracks'],
      ['hello there', 'invalid_input'],
    ]) {
      assert.equal(errorOf((await start(url)).body).details?.reason, reason, url);
    }
  });

  it('imports albums and songs besides playlists', async () => {
    const album = await start('https://open.spotify.com/intl-de/album/abc123?si=x');
    assert.equal(album.status, 201);
    assert.equal(album.body.job.spotifyPlaylistName, 'Album abc123');
    const song = await start('spotify:track:def456');
    assert.equal(song.body.job.totalTracks, 1);
  });

  it('names each profile refusal and links a good one', async () => {
    for (const [text, reason] of [
      ['https://example.com/me', 'invalid_profile'],
      ['nobody42', 'not_found'],
      ['https://open.spotify.com/user/privateperson', 'profile_not_allowed'],
    ]) {
      assert.equal(errorOf((await profile(text)).body).details?.reason, reason, text);
    }
    assert.deepEqual((await profile('https://open.spotify.com/user/listener9?si=1')).body, { connected: true, connectedAccountLabel: 'listener9' });
  });

  it('ends jobs with errors, failed songs or a job error code', async () => {
    const done = async (url: string) => {
      const { job } = (await start(url)).body;
      await fake.ctl('/clock', { offsetMs: 60_000 });
      const answer = (await fake.api(`/api/v1/import/jobs/${job.id}`, { token })).body.job;
      await fake.ctl('/clock', { offsetMs: 0 });
      return answer;
    };
    const partial = await done('https://open.spotify.com/playlist/partialMix');
    assert.equal(partial.status, 'completed_with_errors');
    assert.ok(partial.unmatchedTracks > 0);
    const flaky = await done('https://open.spotify.com/playlist/flakyMix');
    assert.equal(flaky.status, 'completed_with_errors');
    assert.equal(flaky.failedTracks, 2);
    const failed = await done('https://open.spotify.com/playlist/fail2x');
    assert.equal(failed.status, 'failed');
    assert.equal(failed.errorCode, 'spotify_forbidden');
  });
});
