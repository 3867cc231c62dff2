import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { snapshot } from 'valtio';
import { installBroadcastHub, installFetch, json, makeToken } from '../testing/fakes.ts';
import type { Message } from '../records/index.ts';

/** A fresh page: the lifecycle registry, a probe that joins it first, then the session and the features. */
async function loadPage() {
  vi.resetModules();
  const lifecycle = await import('../lifecycle/index.ts');
  const seen: { queued: number; active: number; buffers: number }[] = [];
  // Joins before the features load, so it runs first of the "stores" stage.
  lifecycle.onSignOut('stores', () => {
    const { queued, active } = queue.getQueueStats();
    seen.push({ queued, active, buffers: Object.keys(messages.messageState.channels).length });
  });
  const [session, jwt, { authState }, messages, queue, friends, profiles, people, typing, inbox, notifications] =
    await Promise.all([
      import('./session.ts'),
      import('./jwt.ts'),
      import('./authState.ts'),
      import('../messages/index.ts'),
      import('../messages/index.ts'),
      import('../friends/index.ts'),
      import('../profiles/index.ts'),
      import('../people/index.ts'),
      import('../typing/index.ts'),
      import('../inbox/index.ts'),
      import('../notifications/index.ts'),
    ]);
  const stores = {
    messages: messages.messageState,
    friends: friends.friendState,
    notes: profiles.userNoteState,
    saved: profiles.savedMessagesState,
    timeouts: profiles.memberTimeoutState,
    customizations: profiles.serverCustomizationState,
    presence: people.presenceState,
    inbox: inbox.inboxState,
    notifications: notifications.notificationState,
  };
  return { session, jwt, authState, messages, queue, typing, stores, seen };
}

const dump = (stores: Record<string, object>) =>
  JSON.parse(JSON.stringify(Object.fromEntries(Object.entries(stores).map(([key, value]) => [key, snapshot(value)]))));

function message(id: string, authorId: string): Message {
  return { id, channelId: 'c1', authorId, content: `note of ${authorId}`, createdAt: new Date().toISOString() } as unknown as Message;
}

beforeEach(() => {
  localStorage.clear();
  installBroadcastHub();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  installFetch((request) => {
    const path = new URL(request.url).pathname;
    if (path === '/api/auth/logout') return json({ success: true });
    if (path === '/api/auth/status') return json({ emailVerified: true });
    if (path === '/get_profile') return json({ user: {} });
    // Sends stay in flight until the sign-out drops them.
    return new Promise<Response>(() => {});
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('signing out and in as another user', () => {
  it.each(['logout', 'forceLocalLogout'] as const)('after %s, no store holds anything of the first user', async (signOut) => {
    const page = await loadPage();
    const empty = dump(page.stores);

    const alice = makeToken({ uid: 'alice', username: 'alice' });
    await expect(page.session.completeLogin(page.jwt.userFromToken(alice)!, alice)).resolves.toBe(true);
    const buffer = page.messages.ensureBuffer('c1');
    buffer.ready = true;
    page.messages.receiveRealtimeMessage('c1', message('m1', 'alice'));
    const sent = page.queue.createSendPromise('n1');
    page.queue.enqueue('n1', 'c1', { content: 'hello' }, alice);
    Object.assign(page.stores.friends, { friends: [{ friendId: 'f1', otherUserId: 'f1' }] });
    page.stores.notes.notes = { f1: 'met at the fair' };
    page.typing.setTyping(page.typing.typingKey('c1'), { userId: 'f1', username: 'f1' } as never);
    page.stores.customizations.customizations = { s1: { nickname: 'Al' } } as never;
    expect(dump(page.stores)).not.toEqual(empty);

    if (signOut === 'logout') await page.session.logout();
    else page.session.forceLocalLogout('test');

    const bob = makeToken({ uid: 'bob', username: 'bob' });
    await expect(page.session.completeLogin(page.jwt.userFromToken(bob)!, bob)).resolves.toBe(true);
    expect(page.authState.user?.id).toBe('bob');
    expect(dump(page.stores)).toEqual(empty);
    expect(Object.keys(page.typing.getTypingUsers('c1'))).toEqual([]);

    // A sign-out of the user drops the outbox before the buffers go; a forced one keeps it.
    expect(page.seen).toHaveLength(1);
    expect(page.seen[0].buffers).toBe(1);
    if (signOut === 'logout') {
      expect(page.seen[0]).toMatchObject({ queued: 0, active: 0 });
      await expect(sent).resolves.toMatchObject({ success: false, error: 'Logged out' });
    } else {
      expect(page.seen[0].queued + page.seen[0].active).toBe(1);
    }
  });
});
