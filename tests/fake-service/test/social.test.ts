import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { errorOf, startFake, type Fake } from './harness.ts';

let fake: Fake;
let demo: string;
let alex: string;
let demoId: string;
let alexId: string;
before(async () => {
  fake = await startFake();
});
beforeEach(async () => {
  await fake.ctl('/reset', {});
  demo = (await fake.login()).accessToken;
  alex = (await fake.login('alex@quorvane.test')).accessToken;
  demoId = (await fake.api('/api/v1/profiles/demo', { token: demo })).body.userId;
  alexId = (await fake.api('/api/v1/profiles/alex', { token: demo })).body.userId;
});
after(async () => {
  await fake.stop();
});

const follow = (token: string, targetUserId: string) => fake.api('/api/v1/social/follow', { method: 'POST', token, json: { targetUserId } });

describe('follow and block', () => {
  it('toggles a follow and answers the relation and count after it', async () => {
    const before = (await fake.api('/api/v1/profiles/alex', { token: demo })).body;
    assert.equal(before.isFollowing, true);
    const off = await follow(demo, alexId);
    assert.deepEqual(off.body, { isFollowing: false, followerCount: before.followerCount - 1 });
    const on = await follow(demo, alexId);
    assert.deepEqual(on.body, { isFollowing: true, followerCount: before.followerCount });
  });

  it('names the refusals: following oneself and following across a block', async () => {
    const self = await follow(demo, demoId);
    assert.equal(self.status, 400);
    assert.equal(errorOf(self.body).code, 'self_follow');

    await follow(demo, alexId); // unfollow first: a block only refuses a new follow
    const blocked = await fake.api('/api/v1/social/block', { method: 'POST', token: alex, json: { targetUserId: demoId } });
    assert.deepEqual(blocked.body, { isBlocked: true });
    const refused = await follow(demo, alexId);
    assert.equal(refused.status, 403);
    assert.equal(errorOf(refused.body).code, 'blocked');
  });
});
