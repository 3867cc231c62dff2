import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearAllMessages, ensureBuffer, markViewing } from '../messages/actions.ts';
import { setWindow } from '../messageStore/index.ts';
import { resetServerStore, serverStoreState } from '../serverStore/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../testing/fakes.ts';
import { messageAt } from '../testing/fakeHistory.ts';
import { applyUnreadUpdate } from './countProcessor.ts';
import {
  getDmUnreadDisplayCount,
  getServerUnreadCount,
  getServerUnreadTotal,
  markChannelAsRead,
  resetUnreadModule,
  scheduleChannelAck,
  updateChannelUnreadCount,
} from './unreadActions.ts';

let ackAnswer: () => Response;
let requests: RecordedRequest[];

const pathOf = (request: RecordedRequest) => new URL(request.url).pathname;
const sent = () => requests.map((request) => [pathOf(request), request.body]);

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  await signInAs('u1');
  resetServerStore();
  resetUnreadModule();
  clearAllMessages();
  window.dispatchEvent(new Event('focus'));
  serverStoreState.serverChannels = {
    s1: [
      { id: 'c1', serverId: 's1', name: 'general', type: 'text' },
      { id: 'f1', serverId: 's1', name: 'forum', type: 'threads' },
    ],
  };
  ackAnswer = () => json({ success: true });
  requests = installFetch((request) => (pathOf(request) === '/api/unread/ack' ? ackAnswer() : json({ success: true })));
});

afterEach(() => {
  vi.useRealTimers();
});

function loaded(channelId: string, count: number) {
  const buffer = ensureBuffer(channelId);
  setWindow(buffer, Array.from({ length: count }, (_, n) => messageAt(channelId, n)));
  buffer.ready = true;
}

describe('count updates from the back end', () => {
  it.each([
    ['an increment for the channel on screen with the window focused', { channelId: 'c1', serverId: 's1', contentType: 'channel', action: 'increment' }, true, 0, 0],
    ['an increment for a channel not on screen', { channelId: 'c1', serverId: 's1', contentType: 'channel', action: 'increment' }, false, 1, 0],
    ['a decrement below 0', { channelId: 'c1', serverId: 's1', contentType: 'channel', action: 'decrement' }, false, 0, 0],
    ['only a mention count', { channelId: 'c1', serverId: 's1', contentType: 'channel', mentionCount: 2 }, false, 0, 2],
    ['an increment with a mention count', { channelId: 'c1', serverId: 's1', contentType: 'channel', action: 'increment', mentionCount: 1 }, false, 1, 1],
  ])('%s', (_label, update, onScreen, count, mentions) => {
    const release = onScreen ? markViewing('c1') : () => {};
    applyUnreadUpdate(update);
    release();
    expect(serverStoreState.unreadCounts.c1 ?? 0).toBe(count);
    expect(serverStoreState.mentionCounts.c1 ?? 0).toBe(mentions);
    expect(getServerUnreadTotal('s1')).toBe(count);
  });

  it('counts task updates in the server total but not in the sum of its channels', () => {
    applyUnreadUpdate({ channelId: 'c1', serverId: 's1', contentType: 'channel', action: 'increment' });
    applyUnreadUpdate({ serverId: 's1', contentType: 'task', action: 'increment' });
    expect(getServerUnreadTotal('s1')).toBe(2);
    expect(getServerUnreadCount('s1')).toBe(1);
  });

  it('moves the stored total of a server whose channels are not known', () => {
    updateChannelUnreadCount('x1', 3, 's9');
    updateChannelUnreadCount('x1', 1, 's9');
    expect(getServerUnreadCount('s9')).toBe(1);
  });

  it('sets direct conversation counts only with a count, and lowers them on a decrement', () => {
    applyUnreadUpdate({ channelId: 'u2', contentType: 'dm', action: 'increment' });
    expect(serverStoreState.dmUnreadCounts.u2).toBeUndefined();
    applyUnreadUpdate({ channelId: 'u2', contentType: 'dm', count: 3 });
    applyUnreadUpdate({ channelId: 'u2', contentType: 'dm', action: 'decrement' });
    expect(serverStoreState.dmUnreadCounts.u2).toBe(2);
  });
});

describe('marking a channel read', () => {
  it('acknowledges the newest loaded message, once for two calls at a time', async () => {
    loaded('c1', 3);
    serverStoreState.unreadCounts = { c1: 5 };
    serverStoreState.mentionCounts = { c1: 1 };
    await Promise.all([markChannelAsRead('c1'), markChannelAsRead('c1')]);
    expect(sent()).toEqual([['/api/unread/ack', { channelId: 'c1', messageId: 'm00003', isDm: false, serverId: 's1' }]]);
    expect(serverStoreState).toMatchObject({ unreadCounts: { c1: 0 }, mentionCounts: { c1: 0 }, localReadMessageIds: { c1: 'm00003' } });
  });

  it.each([
    ['a forum channel is marked read without a message', 'f1', () => json({}), ['/api/unread/mark-read']],
    ['a channel without a known message is marked read', 'c1', () => json({}), ['/api/unread/mark-read']],
    ['an acknowledgement refused with 404 falls back to marking read', 'c1', () => json({ error: 'MESSAGE_NOT_FOUND' }, 404), ['/api/unread/ack', '/api/unread/mark-read']],
    ['an acknowledgement refused with 429 does not', 'c1', () => json({ message: 'Slow down' }, 429), ['/api/unread/ack']],
  ])('%s', async (_label, channelId, answer, paths) => {
    if (paths[0] === '/api/unread/ack') loaded(channelId, 1);
    ackAnswer = answer;
    await markChannelAsRead(channelId);
    expect(requests.map(pathOf)).toEqual(paths);
  });

  it('sends one acknowledgement 1500 ms after the first of two scheduled calls', async () => {
    loaded('c1', 2);
    scheduleChannelAck('c1');
    await vi.advanceTimersByTimeAsync(1000);
    scheduleChannelAck('c1');
    await vi.advanceTimersByTimeAsync(499);
    expect(requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(requests.map(pathOf)).toEqual(['/api/unread/ack']);
    await vi.advanceTimersByTimeAsync(3000);
    expect(requests).toHaveLength(1);
  });

  it('sends a scheduled acknowledgement keep-alive when the page is hidden for good', () => {
    loaded('c1', 2);
    scheduleChannelAck('c1');
    window.dispatchEvent(new Event('pagehide'));
    expect(requests).toHaveLength(1);
    const [, init] = vi.mocked(fetch).mock.calls[0];
    expect(init).toMatchObject({ method: 'POST', keepalive: true });
    expect(requests[0].body).toEqual({ channelId: 'c1', messageId: 'm00002', isDm: false, serverId: 's1' });
    vi.advanceTimersByTime(2000);
    expect(requests).toHaveLength(1);
  });
});

describe('the badge of a direct conversation', () => {
  it.each([
    ['a count wins', { count: 2 }, '2024-05-01T10:00:00Z', 'u2', 2],
    ['my own last message', {}, '2024-05-01T10:00:00Z', 'u1', 0],
    ['read before the last message, written in another offset', { readAt: '2024-05-01T11:30:00.000+02:00' }, '2024-05-01T10:00:00Z', 'u2', 1],
    ['read after the last message, with and without milliseconds', { readAt: '2024-05-01T10:00:00.500Z' }, '2024-05-01T10:00:00Z', 'u2', 0],
    ['a last message after the read time', { readAt: '2024-05-01T09:59:59.000Z' }, '2024-05-01T10:00:00Z', 'u2', 1],
    ['no read time before read states arrive', {}, '2024-05-01T10:00:00Z', 'u2', 0],
    ['no read time once read states arrived', { hydrated: true }, '2024-05-01T10:00:00Z', 'u2', 1],
  ])('%s', (_label, state: { count?: number; readAt?: string; hydrated?: boolean }, lastMessageAt, author, badge) => {
    if (state.count) serverStoreState.dmUnreadCounts = { u2: state.count };
    if (state.readAt) serverStoreState.lastReadAt = { u2: state.readAt };
    serverStoreState.readStatesHydrated = state.hydrated ?? false;
    expect(getDmUnreadDisplayCount('u2', lastMessageAt, author, 'u1')).toBe(badge);
  });
});
