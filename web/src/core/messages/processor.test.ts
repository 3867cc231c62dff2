import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Processor } from '../router/index.ts';
import type { Message } from '../records/index.ts';
import { resetServerStore, serverStoreState } from '../serverStore/index.ts';
import { json, signInAs } from '../testing/fakes.ts';
import { generateChannel, installHistory, messageAt, type FakeHistory } from '../testing/fakeHistory.ts';
import { ackSuppression, getChannelUnreadCount, markChannelAsRead, resetUnreadModule } from '../unread/unreadActions.ts';
import { clearAllMessages, ensureBuffer, getBuffer, markViewing } from './actions.ts';
import { startAutoAck } from './autoAck.ts';
import { pinState } from './pins.ts';
import { registerMessageProcessors } from './processor.ts';
import { flushPendingAcks, updateReadStatus } from './readAck.ts';
import { messageState, setWindow } from '../messageStore/index.ts';

const conversations = vi.hoisted(() => ({ updateConversationLastMessage: vi.fn(), onConversationDeleted: vi.fn() }));
vi.mock('../dms/conversations.ts', () => conversations);
const threads = vi.hoisted(() => ({
  appendPostMessage: vi.fn(),
  patchPostMessage: vi.fn(() => false),
  removePostMessage: vi.fn(),
  applyPostReaction: vi.fn(),
  clearPostReactions: vi.fn(),
}));
vi.mock('../threads/index.ts', () => threads);

const CHANNEL = 'c1';

function makeRouter() {
  const handlers = new Map<string, Processor[]>();
  registerMessageProcessors({ on: (event, handler) => handlers.set(event, [...(handlers.get(event) ?? []), handler]) });
  return async (event: string, payload: unknown) => {
    for (const handler of handlers.get(event) ?? []) await handler(payload, { userId: 'u1' });
  };
}

let dispatch: ReturnType<typeof makeRouter>;
let history: FakeHistory;

function readyBuffer(id: string, messages: Message[], isDM = false) {
  const buffer = ensureBuffer(id, isDM);
  setWindow(buffer, messages);
  buffer.ready = true;
  return buffer;
}

function posts(path: string) {
  return history.requests.filter((request) => request.method === 'POST' && new URL(request.url).pathname === path);
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await signInAs('u1');
  clearAllMessages();
  resetServerStore();
  resetUnreadModule();
  messageState.viewing = {} as typeof messageState.viewing;
  window.dispatchEvent(new Event('focus'));
  history = installHistory({ [CHANNEL]: generateChannel(CHANNEL, 300) }, (request) => {
    const path = new URL(request.url).pathname;
    if (path === '/get_profile') return json({ user: { id: 'u2', name: 'Bea', username: 'bea', avatarUrl: 'https://a.test/bea.png' } });
    if (path.startsWith('/api/unread/channel/')) return json({ success: true, count: 7 });
    return json({ success: true });
  });
  dispatch = makeRouter();
});

afterEach(() => {
  clearAllMessages();
  vi.useRealTimers();
});

describe('new messages', () => {
  it('adds my own message while scrolled back, counts others as a gap and catches up once', async () => {
    const buffer = readyBuffer(CHANNEL, generateChannel(CHANNEL, 100));
    Object.assign(buffer, { hasMoreAfter: true, afterCursor: messageAt(CHANNEL, 99).createdAt });
    await dispatch('MESSAGE_CREATE', messageAt(CHANNEL, 250, { senderId: 'u2' }));
    await dispatch('MESSAGE_CREATE', messageAt(CHANNEL, 251, { senderId: 'u2' }));
    await dispatch('MESSAGE_CREATE', messageAt(CHANNEL, 252, { senderId: 'u1', nonce: 'n1' }));
    expect(buffer.gapCount).toBe(2);
    expect(buffer.messages.at(-1)?.id).toBe('m00253');

    await vi.advanceTimersByTimeAsync(250);
    const catchUps = history.historyRequests(CHANNEL).filter((url) => url.searchParams.get('sort') === 'asc');
    expect(catchUps.length).toBeGreaterThan(0);
    expect(catchUps[0].searchParams.get('after')).toBe(messageAt(CHANNEL, 99).createdAt);
    expect(buffer.hasMoreAfter).toBe(false);
    expect(buffer.gapCount).toBe(0);
    // The window reached the live end without a hole before my message.
    const ids = [...buffer.olderBuffer.messages, ...buffer.messages].map((message) => Number(message.id.slice(1)));
    expect(ids.every((n, index) => index === 0 || n === ids[index - 1] + 1)).toBe(true);
    expect(ids.at(-1)).toBe(300);
  });

  it('acknowledges a channel on screen 1500 ms after another member writes, while the window has the focus', async () => {
    readyBuffer(CHANNEL, generateChannel(CHANNEL, 3));
    serverStoreState.serverChannels = { s1: [{ id: CHANNEL, serverId: 's1', name: 'general', type: 'text' }] };
    markViewing(CHANNEL);
    await dispatch('MESSAGE_CREATE', messageAt(CHANNEL, 3));
    await dispatch('MESSAGE_CREATE', messageAt(CHANNEL, 4));
    await vi.advanceTimersByTimeAsync(1499);
    expect(posts('/api/unread/ack')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(posts('/api/unread/ack').map((request) => request.body)).toEqual([
      { channelId: CHANNEL, messageId: 'm00005', isDm: false, serverId: 's1' },
    ]);
  });

  it('stores a direct message under the other user, with the sender looked up, and updates the conversation list', async () => {
    readyBuffer('u2', [], true);
    await dispatch('MESSAGE_CREATE', { isDirect: true, senderId: 'u2', receiverId: 'u1', content: 'hey', createdAt: '2024-02-01T00:00:00.000Z' });
    const [message] = getBuffer('u2')!.messages;
    expect(message).toMatchObject({ content: 'hey', senderName: 'Bea', senderAvatar: 'https://a.test/bea.png' });
    expect(message.id.startsWith('u2-u1-2024-02-01T00:00:00.000Z-')).toBe(true);
    expect(conversations.updateConversationLastMessage).toHaveBeenCalledWith('u2', expect.objectContaining({ content: 'hey', senderId: 'u2' }));
  });

  it('hands messages of a forum post to the thread store', async () => {
    readyBuffer(CHANNEL, []);
    await dispatch('MESSAGE_CREATE', messageAt(CHANNEL, 0, { threadPostId: 'p1', senderId: 'u1' }));
    expect(threads.appendPostMessage).toHaveBeenCalledWith('p1', expect.objectContaining({ id: 'm00001' }), { own: true });
    expect(getBuffer(CHANNEL)!.messages).toHaveLength(0);
  });
});

describe('changes to messages', () => {
  it('marks an edit, except of a call record, and keeps the reactions it has', async () => {
    const buffer = readyBuffer(CHANNEL, [messageAt(CHANNEL, 0, { reactions: { '🎉': [{ userId: 'u3' }] } }), messageAt(CHANNEL, 1, { messageType: 'call' })]);
    await dispatch('MESSAGE_UPDATE', { id: 'm00001', channelId: CHANNEL, content: 'edited', reactions: {} });
    await dispatch('MESSAGE_UPDATE', { id: 'm00002', channelId: CHANNEL, messageType: 'call', callData: { status: 'missed' } });
    expect(buffer.messages[0]).toMatchObject({ content: 'edited', isEdited: true, reactions: { '🎉': [{ userId: 'u3' }] } });
    expect(buffer.messages[1].isEdited).toBeUndefined();
  });

  it('holds an embed update that overtakes its message and applies it when the message arrives', async () => {
    readyBuffer(CHANNEL, []);
    await dispatch('MESSAGE_EMBEDS_UPDATE', { channelId: CHANNEL, messageId: 'm00001', embeds: [{ type: 'link', url: 'https://x.test' }], isNsfw: true });
    await dispatch('MESSAGE_CREATE', messageAt(CHANNEL, 0));
    expect(getBuffer(CHANNEL)!.messages[0]).toMatchObject({ embeds: [{ type: 'link', url: 'https://x.test' }], isNsfw: true });
  });

  it('removes a deleted message from the window and the pins, and remembers it as a gone reply parent', async () => {
    readyBuffer(CHANNEL, generateChannel(CHANNEL, 3));
    pinState.pins[CHANNEL] = [{ messageId: 'm00002' }];
    await dispatch('MESSAGE_DELETE', { id: 'm00002', channelId: CHANNEL, isDirect: false });
    await dispatch('MESSAGE_DELETE_BULK', { channelId: CHANNEL, messageIds: ['m00003'] });
    expect(getBuffer(CHANNEL)!.messages.map((message) => message.id)).toEqual(['m00001']);
    expect(pinState.pins[CHANNEL]).toEqual([]);
    expect(messageState.goneReplyParents).toMatchObject({ m00002: true, m00003: true });
  });

  it('applies a reaction to the open buffer holding the message, and ignores one for a message in no open buffer', async () => {
    readyBuffer(CHANNEL, generateChannel(CHANNEL, 2));
    readyBuffer('c9', generateChannel('c9', 2));
    const release = markViewing(CHANNEL);
    await dispatch('MESSAGE_REACTION_ADD', { messageId: 'm00001', channelId: CHANNEL, reactionType: '👍', userId: 'u2', displayName: 'Bea' });
    await dispatch('MESSAGE_REACTION_ADD', { messageId: 'm00002', channelId: 'c9', reactionType: '👍', userId: 'u2' });
    expect(getBuffer(CHANNEL)!.messages[0].reactions).toEqual({ '👍': [{ userId: 'u2', userName: 'Bea' }] });
    expect(getBuffer('c9')!.messages[1].reactions).toBeUndefined();
    release();
  });

  it('links a message to the forum post started from it, and unlinks it when the post goes', async () => {
    readyBuffer(CHANNEL, generateChannel(CHANNEL, 1));
    await dispatch('message:thread_attached', { channelId: CHANNEL, messageId: 'm00001', threadInfo: { postId: 'p1' } });
    expect(getBuffer(CHANNEL)!.messages[0].threadInfo).toEqual({ postId: 'p1', title: '', replyCount: 0 });
    await dispatch('THREAD_POST_UPDATE', { channelId: CHANNEL, sourceMessageId: 'm00001', id: 'p1', title: 'Plans', replyCount: 2 });
    expect(getBuffer(CHANNEL)!.messages[0].threadInfo).toEqual({ postId: 'p1', title: 'Plans', replyCount: 2 });
    await dispatch('THREAD_POST_DELETE', { channelId: CHANNEL, sourceMessageId: 'm00001' });
    expect(getBuffer(CHANNEL)!.messages[0].threadInfo).toBeUndefined();
  });
});

describe('acknowledgements', () => {
  it.each([
    ['a message with three loaded after it', 'm00002', 3],
    ['the last loaded message', 'm00005', 1],
    ['a message that is not loaded (the back end counts)', 'm00099', 7],
  ])('a manual ack from another device for %s sets the unread count', async (_label, messageId, count) => {
    readyBuffer(CHANNEL, generateChannel(CHANNEL, 5));
    await dispatch('MESSAGE_ACK', { channelId: CHANNEL, messageId, userId: 'u1', manual: true, serverId: 's1' });
    expect(getChannelUnreadCount(CHANNEL)).toBe(count);
    expect(ackSuppression.has(CHANNEL)).toBe(true);
  });

  it('leaves a channel marked unread alone until another channel becomes current', async () => {
    readyBuffer(CHANNEL, generateChannel(CHANNEL, 5));
    serverStoreState.currentChannel = { id: CHANNEL, serverId: 's1', name: 'general', type: 'text' };
    startAutoAck();
    await dispatch('MESSAGE_ACK', { channelId: CHANNEL, messageId: 'm00003', userId: 'u1', manual: true });
    window.dispatchEvent(new Event('focus'));
    await markChannelAsRead(CHANNEL);
    expect(getChannelUnreadCount(CHANNEL)).toBe(2);
    expect(posts('/api/unread/ack')).toHaveLength(0);

    serverStoreState.currentChannel = { id: 'c2', serverId: 's1', name: 'other', type: 'text' };
    await vi.advanceTimersByTimeAsync(150);
    expect(ackSuppression.has(CHANNEL)).toBe(false);
    await markChannelAsRead(CHANNEL);
    expect(getChannelUnreadCount(CHANNEL)).toBe(0);
  });

  it('clears the count on an ack of my own account and ignores one of another user', async () => {
    serverStoreState.unreadCounts = { [CHANNEL]: 4 };
    await dispatch('MESSAGE_ACK', { channelId: CHANNEL, messageId: 'm00004', userId: 'u2' });
    expect(getChannelUnreadCount(CHANNEL)).toBe(4);
    await dispatch('MESSAGE_ACK', { channelId: CHANNEL, messageId: 'm00004', userId: 'u1', serverId: 's1' });
    expect(getChannelUnreadCount(CHANNEL)).toBe(0);
    expect(serverStoreState.localReadMessageIds[CHANNEL]).toBe('m00004');
  });

  it('acknowledges a direct conversation once for calls within 3 s, and sends what is pending keep-alive on unload', async () => {
    readyBuffer('u2', [messageAt('u2', 0, { isDirect: true })], true);
    serverStoreState.dmUnreadCounts = { u2: 2 };
    const first = updateReadStatus('u2');
    await vi.advanceTimersByTimeAsync(1000);
    const second = updateReadStatus('u2');
    expect(serverStoreState.dmUnreadCounts.u2).toBeUndefined();
    await vi.advanceTimersByTimeAsync(3000);
    expect(await Promise.all([first, second])).toEqual([{ success: true }, { success: true }]);
    expect(posts('/api/unread/ack').map((request) => request.body)).toEqual([{ channelId: 'u2', messageId: 'm00001', isDm: true }]);

    // Asked again for the same newest message, even a minute later: answered without a request.
    await updateReadStatus('u2');
    await vi.advanceTimersByTimeAsync(60_000);
    await updateReadStatus('u2');
    expect(posts('/api/unread/ack')).toHaveLength(1);
    readyBuffer('u3', [messageAt('u3', 0)], true);
    void updateReadStatus('u3');
    flushPendingAcks();
    const keepAlive = vi.mocked(fetch).mock.calls.at(-1)!;
    expect(keepAlive[1]).toMatchObject({ method: 'POST', keepalive: true });
    expect(JSON.parse(keepAlive[1]!.body as string)).toEqual({ channelId: 'u3', messageId: 'm00001', isDm: true });
    expect(posts('/api/unread/ack')).toHaveLength(2);
  });
});

