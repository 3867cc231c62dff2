// The people side of the data layer end to end: two users signed in from two
// browsers against the local back end, read through the stores of a test build
// (`window.__velmorTest.people`). Typing shows while it lasts, a friend request
// arrives live and its acceptance leaves each user once in the other's list, a
// mention files an inbox entry and raises the count, a direct message moves its
// conversation to the top, a block refuses direct messages, and a user who
// leaves moves to the member list's offline group.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { PeopleStoresView } from '../../src/core/testHooks.types.ts';

const testBaseURL = inject('baseURL');
/** Bound of every wait for something the back end sends. */
const EVENT_TIMEOUT_MS = 10_000;
const TYPING_TTL_MS = 8000;

beforeAll(() => {
  if (!existsSync(path.join(inject('distDir'), '__test__'))) {
    throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
});

let backend: TestBackend;
const { call, registerAccount, signIn: signInAt, closeAll } = testAccounts(() => backend);
const signIn = (account: Account) => signInAt(account, testBaseURL);

beforeAll(async () => {
  // Users leave the moment their last socket goes.
  backend = await startBackend(testBaseURL, { VELMOR_PRESENCE_OFFLINE_GRACE: '0' });
});
afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

const people = (page: Page): Promise<PeopleStoresView> => page.evaluate(() => window.__velmorTest!.people.stores());
const act = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(({ name, args }) => window.__velmorTest!.people.action(name, args), { name, args });
/** Waits until what a page's people stores hold passes the check. */
const until = (page: Page, check: (view: PeopleStoresView) => boolean) =>
  expect.poll(async () => check(await people(page)), { timeout: EVENT_TIMEOUT_MS, interval: 50 }).toBe(true);

/** The member rows under each group of a page's live member list, by user id. */
async function grouped(page: Page): Promise<Record<string, string[]>> {
  const groups: Record<string, string[]> = {};
  let current = '';
  for (const item of (await people(page)).memberListItems) {
    if (item.type === 'group') groups[(current = String(item.id))] = [];
    else groups[current]?.push(String(item.id));
  }
  return groups;
}

let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client & { browser: { close(): Promise<void> } };
let serverId: string;
let general: string;

describe('the people side against the local back end', () => {
  beforeAll(async () => {
    a = await registerAccount('alice');
    b = await registerAccount('bruno');
    const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Commons' }, a.token);
    serverId = created.server_id;
    await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, b.token);
    const channels = await call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, a.token);
    general = channels.channels.find((channel) => channel.type === 'text')!.id;
    pageA = await signIn(a);
    pageB = await signIn(b);
    for (const page of [pageA, pageB]) {
      await page.waitForFunction((id) => window.__velmorTest!.dataStores().loadedServers.includes(id), serverId, { timeout: EVENT_TIMEOUT_MS });
      await page.waitForFunction(() => window.__velmorTest!.realtime.state().authenticated, undefined, { timeout: EVENT_TIMEOUT_MS });
    }
  }, 60_000);

  it('shows a typist until 8 s after their last start', async () => {
    const startTyping = () => pageB.evaluate(({ channelId, serverId }) => window.__velmorTest!.people.emit('startTyping', { channelId, serverId }), { channelId: general, serverId });
    const stampOfB = () =>
      pageA.evaluate(({ channelId, userId }) => {
        const entry = window.__velmorTest!.people.typists(channelId).find((typist) => typist.userId === userId);
        return entry ? (entry.timestamp as number) : null;
      }, { channelId: general, userId: b.userId });

    expect(await startTyping()).toBe(true);
    await expect.poll(stampOfB, { timeout: EVENT_TIMEOUT_MS }).not.toBeNull();
    const first = (await stampOfB())!;
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await startTyping();
    await expect.poll(stampOfB, { timeout: EVENT_TIMEOUT_MS }).toBeGreaterThan(first);
    const last = (await stampOfB())!;

    // Still listed well after the first start's 8 s, then gone 8 s after the last one (as A's clock counts).
    await pageA.waitForFunction((at) => Date.now() >= at, last + TYPING_TTL_MS - 1000, { timeout: EVENT_TIMEOUT_MS, polling: 50 });
    expect(await stampOfB()).toBe(last);
    const goneAt = await pageA.waitForFunction(
      ({ channelId, userId }) => (window.__velmorTest!.people.typists(channelId).some((typist) => typist.userId === userId) ? false : Date.now()),
      { channelId: general, userId: b.userId },
      { timeout: EVENT_TIMEOUT_MS, polling: 50 },
    );
    const elapsed = ((await goneAt.jsonValue()) as number) - last;
    expect(elapsed).toBeGreaterThanOrEqual(TYPING_TTL_MS);
    // Gone at its expiry (the bound leaves room for a busy machine).
    expect(elapsed).toBeLessThan(TYPING_TTL_MS + 5000);
  }, 40_000);

  it('delivers a friend request live; after it is accepted each holds the other once', async () => {
    // A second try starts as strangers again: what a failed first try left goes first.
    await call('POST', '/friends/remove', { friendId: b.userId }, a.token).catch(() => {});
    await call('POST', '/friends/requests/cancel', { receiverId: b.userId }, a.token).catch(() => {});
    await until(pageA, (view) => view.friends.length === 0 && view.sentRequests.length === 0);
    await until(pageB, (view) => view.friends.length === 0 && view.pendingRequests.length === 0);
    expect(await act(pageA, 'sendFriendRequest', b.userId, 'hello')).toMatchObject({ success: true });
    await until(pageB, (view) => view.pendingRequests.some((request) => request.senderId === a.userId));
    expect((await people(pageA)).sentRequests.map((request) => request.receiverId)).toEqual([b.userId]);

    expect(await act(pageB, 'acceptFriendRequest', a.userId)).toEqual({ success: true });
    await until(pageA, (view) => view.friends.some((friend) => friend.otherUserId === b.userId));
    await until(pageB, (view) => view.friends.some((friend) => friend.otherUserId === a.userId));
    // The answered request leaves both lists (a starved page may take a while to hear it).
    await until(pageA, (view) => view.sentRequests.length === 0);
    await until(pageB, (view) => view.pendingRequests.length === 0);
    // Every echo and the refreshed list have arrived by now: still once each.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const [viewA, viewB] = await Promise.all([people(pageA), people(pageB)]);
    expect(viewA.friends.map((friend) => friend.otherUserId)).toEqual([b.userId]);
    expect(viewB.friends.map((friend) => friend.otherUserId)).toEqual([a.userId]);
    expect(viewA.sentRequests).toEqual([]);
    expect(viewB.pendingRequests).toEqual([]);
  });

  it('files an inbox entry for a mention and raises the count', async () => {
    await act(pageA, 'fetchInbox', true);
    await act(pageA, 'refreshInboxCount');
    const before = (await people(pageA)).inbox;
    const sent = await pageB.evaluate(
      ({ channelId, userId }) =>
        window.__velmorTest!.request('SEND_MESSAGE', [], { method: 'POST', body: { channelId, content: `<@${userId}> look`, nonce: `n-${Date.now()}` } }),
      { channelId: general, userId: a.userId },
    );
    expect(sent).toMatchObject({ ok: true });
    await until(pageA, (view) => view.inbox.unreadCount > before.unreadCount);
    await until(pageA, (view) => view.inbox.entries.length > before.entries.length);
    expect((await people(pageA)).inbox.entries[0]).toMatchObject({ type: 'message_mention', senderId: b.userId, channelId: general });
  });

  it('moves the conversation of a new direct message to the top', async () => {
    const c = await registerAccount('carla');
    await call('PUT', '/api/notifications/preferences', { dmPrivacy: 'everyone' }, b.token);
    const dm = (from: Account, content: string) =>
      call('POST', '/send_message', { isDirect: true, receiverId: b.userId, content, nonce: `${from.userId}-${Date.now()}` }, from.token);
    await dm(c, 'hi from carla');
    await act(pageB, 'getConversations', 1, 20, true);
    await until(pageB, (view) => view.conversations[0]?.otherUserId === c.userId);
    await dm(a, 'hi from alice');
    await until(pageB, (view) => view.conversations[0]?.otherUserId === a.userId);
    expect((await people(pageB)).conversations[0]).toMatchObject({ lastMessageContent: 'hi from alice', lastMessageAuthorId: a.userId });
    expect((await people(pageB)).conversations.map((conversation) => conversation.otherUserId)).toEqual([a.userId, c.userId]);
  });

  it('refuses a direct message to someone who blocked the sender, with the block state', async () => {
    expect(await act(pageA, 'blockUser', b.userId)).toEqual({ success: true });
    await until(pageB, (view) => view.dmBlockedBy[a.userId] === true);
    expect(await act(pageB, 'getDmBlockState', a.userId)).toBe('blocked_by_them');
    expect(await act(pageA, 'getDmBlockState', b.userId)).toBe('blocked_by_me');
    expect((await people(pageB)).friends).toEqual([]);
    const refused = await pageB.evaluate(
      (receiverId) =>
        window.__velmorTest!.request('SEND_MESSAGE', [], { method: 'POST', body: { isDirect: true, receiverId, content: 'still there?', nonce: `d-${Date.now()}` } }),
      a.userId,
    );
    expect(refused).toMatchObject({ ok: false, status: 403 });
  });

  it('moves a user who goes offline into the offline group of the member list', async () => {
    const [server] = (await pageA.evaluate(() => window.__velmorTest!.dataStores())).servers;
    await pageA.evaluate((record) => window.__velmorTest!.serverAction('setCurrentServer', [record]), server);
    await act(pageA, 'requestMemberList', serverId, 0, 99);
    await act(pageA, 'subscribeMemberRange', serverId, 0, 99);
    await until(pageA, (view) => view.memberListItems.some((item) => item.type === 'member' && item.id === b.userId));
    // B is online (the block hides A from B, not B from A).
    expect((await grouped(pageA)).__online__).toContain(b.userId);
    const onlineBefore = (await people(pageA)).onlineCount;

    await pageB.browser.close();
    await expect.poll(async () => (await grouped(pageA)).__offline__ ?? [], { timeout: EVENT_TIMEOUT_MS }).toContain(b.userId);
    const groups = await grouped(pageA);
    expect(groups.__online__).not.toContain(b.userId);
    const view = await people(pageA);
    expect(view.onlineCount).toBe(onlineBefore - 1);
    const counts = Object.fromEntries(view.memberListGroups.map((group) => [group.id, group.count]));
    expect(counts.__offline__).toBe(groups.__offline__.length);
    expect(counts.__online__).toBe(groups.__online__.length);
    expect(pageA.errors).toEqual([]);
  });
});
