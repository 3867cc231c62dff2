import { beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import {
  dmPath,
  getConversations,
  getDmBlockState,
  messagePreview,
  onDirectMessage,
  updateConversationLastMessage,
} from '../dms/conversations.ts';
import type { Message } from '../records/index.ts';
import { installFetch, json, makeToken, signInAs } from '../testing/fakes.ts';
import { acceptFriendRequest, getSentRequests, resetFriendRequests, sendFriendRequest } from './actions.ts';
import { handleFriendAdd, handleFriendRemove, handleFriendRequestAccept, handleFriendRequestCreate } from './processor.ts';
import { friendState, resetFriendState } from '../friendStore/index.ts';

const me = { userId: 'me' };
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(async () => {
  activateBaseLocale();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  resetFriendRequests();
  resetFriendState();
  friendState.dmBlockedBy = {};
  localStorage.clear();
  await signInAs('me');
});

describe('friend requests', () => {
  it('go through the REST client: an expired token is refreshed, and the echo adds no second row', async () => {
    const fresh = makeToken({ uid: 'me', n: 'fresh' });
    localStorage.setItem('velmor_refresh_token', 'rt-1');
    let body: Record<string, unknown> = {};
    installFetch((request) => {
      if (request.url.endsWith('/api/auth/refresh')) return json({ success: true, accessToken: fresh, refreshToken: 'rt-2' });
      if (request.headers.get('Authorization') !== `Bearer ${fresh}`) return json({ error: 'TOKEN_EXPIRED' }, 401);
      body = request.body as Record<string, unknown>;
      return json({ success: true, request: { id: 'req-1', createdAt: '2030-01-01T00:00:00.000Z' } });
    });
    const result = await sendFriendRequest('u2', 'hi', { name: 'Two', username: 'two', avatarUrl: '' });
    expect(result).toMatchObject({ success: true, request: { id: 'req-1', receiverDetails: { name: 'Two' } } });
    expect(body).toMatchObject({ friendId: 'u2', message: 'hi' });
    handleFriendRequestCreate({ id: 'req-1', senderId: 'me', receiverId: 'u2', status: 'pending', nonce: body.nonce }, me);
    expect(friendState.sentRequests.map((request) => request.id)).toEqual(['req-1']);
    // Another tab's request is new here.
    handleFriendRequestCreate({ id: 'req-2', senderId: 'me', receiverId: 'u3', status: 'pending', nonce: 'elsewhere' }, me);
    expect(friendState.sentRequests.map((request) => request.id)).toEqual(['req-1', 'req-2']);
  });

  it('a refused request leaves with the back end\'s reason', async () => {
    installFetch(() => json({ error: 'BLOCKED_BY_RECEIVER', message: "This user isn't accepting friend requests from you." }, 403));
    const pending = sendFriendRequest('u2');
    expect(friendState.sentRequests).toHaveLength(1);
    expect(await pending).toEqual({ success: false, error: "This user isn't accepting friend requests from you." });
    expect(friendState.sentRequests).toEqual([]);
  });

  it('an accepted request leaves the list at once; a refused accept puts it back', async () => {
    friendState.pendingRequests = [{ id: 'r1', senderId: 'u2', receiverId: 'me', status: 'pending' }];
    installFetch(() => json({ error: 'REQUEST_NOT_FOUND', message: 'Gone' }, 404));
    const pending = acceptFriendRequest('u2');
    expect(friendState.pendingRequests).toEqual([]);
    expect(await pending).toEqual({ success: false, error: 'Gone' });
    expect(friendState.pendingRequests.map((request) => request.id)).toEqual(['r1']);
  });
});

describe('lists that cross an event', () => {
  it('a list fetched while an event arrives is fetched again, so the event is not undone', async () => {
    const stale = { success: true, sent_requests: [{ id: 'req-1', senderId: 'me', receiverId: 'u2', status: 'pending' }] };
    let calls = 0;
    installFetch(async () => {
      calls += 1;
      if (calls === 1) {
        // The request is accepted while the first answer is on its way.
        friendState.sentRequests = [{ id: 'req-1', senderId: 'me', receiverId: 'u2', status: 'pending' }];
        handleFriendRequestAccept({ id: 'req-1', senderId: 'me', receiverId: 'u2' }, me);
        return json(stale);
      }
      return json({ success: true, sent_requests: [] });
    });
    await getSentRequests();
    expect(calls).toBe(2);
    expect(friendState.sentRequests).toEqual([]);
  });
});

describe('blocks', () => {
  it('a block against me removes the friend and the requests, and refuses direct messages', () => {
    friendState.friends = [{ id: 'f', userId: 'u2', friendId: 'u2', otherUserId: 'u2', details: {} }];
    friendState.pendingRequests = [{ id: 'r1', senderId: 'u2', receiverId: 'me' }];
    friendState.sentRequests = [{ id: 'r2', senderId: 'me', receiverId: 'u2' }, { id: 'r3', senderId: 'me', receiverId: 'u9' }];
    handleFriendAdd({ id: 'me', userId: 'u2', friendId: 'me', status: 'blocked' }, me);
    expect(friendState.friends).toEqual([]);
    expect(friendState.pendingRequests).toEqual([]);
    expect(friendState.sentRequests.map((request) => request.id)).toEqual(['r3']);
    expect(getDmBlockState('u2')).toBe('blocked_by_them');
    handleFriendRemove({ id: 'me', userId: 'u2', friendId: 'me', status: 'blocked' }, me);
    expect(getDmBlockState('u2')).toBeNull();
  });

  it('my own block shows as mine, whichever way it arrived', () => {
    handleFriendAdd({ id: 'u2', userId: 'me', friendId: 'u2', status: 'blocked' }, me);
    handleFriendAdd({ id: 'u2', userId: 'me', friendId: 'u2', status: 'blocked' }, me);
    expect(friendState.blockedUsers).toHaveLength(1);
    expect(getDmBlockState('u2')).toBe('blocked_by_me');
    friendState.blockedUsers = [{ id: 'u3', name: 'Three' }];
    expect(getDmBlockState('u3')).toBe('blocked_by_me');
  });
});

const message = (fields: Partial<Message> & Record<string, unknown>): Message =>
  ({ id: 'm', senderId: 'u2', receiverId: 'me', createdAt: '2030-01-01T00:00:00.000Z', ...fields }) as Message;

describe('conversation previews', () => {
  it.each([
    ['the text', { content: 'hello' }, 'hello'],
    ['a declined call', { messageType: 'call', content: ' ', callData: { status: 'declined' } }, 'Declined voice call'],
    ['a missed call', { messageType: 'call', callData: { status: 'unanswered' } }, 'Missed voice call'],
    ['a call of 125 s', { messageType: 'call', callData: { status: 'ended', duration: 125 } }, 'Voice call — 2m 5s'],
    ['a GIF', { attachments: [{ contentType: 'image/gif', filename: 'a.gif' }] }, 'GIF'],
    ['an image by its file type', { attachments: [{ contentType: '', fileType: 'IMAGE/PNG' }] }, 'Image'],
    ['another file by its name', { attachments: [{ contentType: 'application/pdf', filename: 'plan.pdf' }] }, 'plan.pdf'],
    ['three attachments', { attachments: [{}, {}, {}] }, '3 attachments'],
  ])('%s', (_case, fields, expected) => {
    expect(messagePreview(message(fields as Partial<Message>))).toBe(expected);
  });
});

describe('the conversation list', () => {
  it('moves a conversation to the top with its preview; an older message, compared as a time, changes nothing', () => {
    friendState.conversations = [
      { id: 'a', otherUserId: 'a', otherUser: { id: 'a', name: 'A' }, lastMessageAt: '2030-01-01T12:00:00.000Z' },
      { id: 'u2', otherUserId: 'u2', otherUser: { id: 'u2', name: 'Two' }, lastMessageAt: '2030-01-01T09:30:00.000Z' },
    ];
    onDirectMessage(message({ id: 'm2', content: 'newest', createdAt: '2030-01-01T13:00:00+01:00' }));
    expect(friendState.conversations.map((item) => item.otherUserId)).toEqual(['u2', 'a']);
    expect(friendState.conversations[0]).toMatchObject({ lastMessageContent: 'newest', lastMessageId: 'm2', lastMessageAuthorId: 'u2' });
    // Later as text, earlier as a time (08:00 UTC).
    updateConversationLastMessage('u2', message({ id: 'm1', content: 'older', createdAt: '2030-01-01T10:00:00+02:00' }));
    expect(friendState.conversations[0]).toMatchObject({ lastMessageContent: 'newest' });
  });

  it('a conversation I start is named after the other user, not after me', async () => {
    const requests = installFetch(() => json({ success: true, user: { id: 'u5', name: 'Five', username: 'five', avatarUrl: '/5.png' } }));
    onDirectMessage(message({ id: 'm', senderId: 'me', receiverId: 'u5', senderName: 'Me Myself', content: 'hey' }));
    expect(friendState.conversations[0]).toMatchObject({ otherUserId: 'u5', otherUser: { name: 'User' } });
    await flush();
    expect(requests[0].url).toMatch(/\/get_profile\/u5$/);
    expect(friendState.conversations[0].otherUser).toMatchObject({ name: 'Five', username: 'five', avatarUrl: '/5.png' });
  });

  it.each([
    [2, 20, 45, true],
    [3, 5, 45, false],
    [1, 20, 20, false],
  ])('page %i with %i entries of %i has more: %s', async (page, count, total, hasMore) => {
    const conversations = Array.from({ length: count }, (_, i) => ({ id: `p${page}-${i}`, otherUser: { id: `p${page}-${i}` } }));
    installFetch(() => json({ success: true, conversations, pagination: { page, limit: 20, total } }));
    await getConversations(page, 20);
    expect(friendState.conversationsPagination).toEqual({ page, limit: 20, total, hasMore });
  });
});

describe('dmPath', () => {
  it.each([
    [{ id: 'u1', username: '  ada lovelace ' }, '/dm/ada%20lovelace'],
    [{ id: 'u1', username: '   ' }, '/dm/u1'],
    [{ id: 'u1' }, '/dm/u1'],
  ])('%j', (user, path) => {
    expect(dmPath(user)).toBe(path);
  });
});

