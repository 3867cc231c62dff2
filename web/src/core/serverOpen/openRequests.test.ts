import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel, MemberListItem } from '../records/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../testing/fakes.ts';
import { resetServerStore, serverStoreState } from '../serverStore/index.ts';

const socket = vi.hoisted(() => ({ sent: [] as [string, unknown][] }));
vi.mock('../realtime/socketService.ts', () => ({
  socketService: {
    connected: true,
    emit: (event: string, payload: unknown) => {
      socket.sent.push([event, payload]);
      return true;
    },
  },
}));
vi.mock('../../shell/ui/index.ts', () => ({ showConfirm: vi.fn(), showError: vi.fn() }));

const { cancelServerHover, endServerOpen, HOVER_REST_MS, hoverServer, resetServerOpen, serverViewShown, startServerOpen, takeEarlyMemberWindow } = await import('./openRequests.ts');
const { clearAllMessages, getBuffer } = await import('../messages/index.ts');
const { handleMemberListData, resetMemberActions } = await import('../members/index.ts');

const CHANNELS: Record<string, Channel[]> = {
  alpha: [{ id: 'a-text', type: 'text' }, { id: 'a-voice', type: 'voice' }] as Channel[],
  beta: [{ id: 'b-text', type: 'text' }] as Channel[],
  gamma: [{ id: 'g-text', type: 'text' }] as Channel[],
};

let requests: RecordedRequest[];
/** Answers of the page requests still open, by channel. */
let pending: Map<string, () => void>;

const pageRequests = (channelId?: string) => requests.filter((request) => request.url.includes(`/api/messages/${channelId ?? ''}`));
const memberRequests = (serverId?: string) =>
  socket.sent.filter(([event, payload]) => event === 'REQUEST_MEMBER_LIST' && (!serverId || (payload as { serverId: string }).serverId === serverId));
/** Lets the requests started reach fetch (the REST client awaits its token first). */
const settle = () => vi.advanceTimersByTimeAsync(0);
const answerPages = async () => {
  for (const answer of pending.values()) answer();
  pending.clear();
  await vi.runOnlyPendingTimersAsync();
};

beforeEach(async () => {
  vi.useFakeTimers();
  await signInAs('u1');
  resetServerStore();
  resetMemberActions();
  resetServerOpen();
  clearAllMessages();
  socket.sent.length = 0;
  serverStoreState.serverChannels = structuredClone(CHANNELS);
  pending = new Map();
  requests = installFetch(
    (request) =>
      new Promise((resolve) => {
        const channelId = /\/api\/messages\/([^?]+)/.exec(request.url)?.[1] ?? '';
        pending.set(channelId, () => resolve(json({ messages: [], hasMore: false })));
      }),
  );
});

afterEach(() => {
  resetServerOpen();
  clearAllMessages();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('the requests of a server open', () => {
  it('asks for the channel page and the first member window once per open, and again for a later open', async () => {
    startServerOpen('alpha', { channelId: 'a-text', memberRows: 100 });
    startServerOpen('alpha', { channelId: 'a-text', memberRows: 100 });
    await settle();
    expect(pageRequests('a-text')).toHaveLength(1);
    expect(socket.sent).toEqual([
      ['REQUEST_MEMBER_LIST', { serverId: 'alpha', rangeStart: 0, rangeEnd: 99 }],
      ['MEMBER_LIST_SUBSCRIBE', { serverId: 'alpha', rangeStart: 0, rangeEnd: 99 }],
    ]);
    expect(serverStoreState.memberListRange).toEqual({ start: 0, end: 99 });
    // The panel takes the early window once; a panel mounted again later asks itself.
    expect(takeEarlyMemberWindow('beta')).toBe(false);
    expect(takeEarlyMemberWindow('alpha')).toBe(true);
    expect(takeEarlyMemberWindow('alpha')).toBe(false);

    // The view of another server ending does not end this open.
    endServerOpen('beta');
    startServerOpen('alpha', { channelId: 'a-text', memberRows: 100 });
    expect(memberRequests()).toHaveLength(1);

    await answerPages();
    endServerOpen('alpha');
    startServerOpen('alpha', { channelId: 'a-text', memberRows: 100 });
    await settle();
    // The page is loaded: only the member list is asked for again.
    expect(pageRequests('a-text')).toHaveLength(1);
    expect(memberRequests('alpha')).toHaveLength(2);
    expect(takeEarlyMemberWindow('alpha')).toBe(true);

    // A view whose effects are run again (cleaned up, then set up) keeps its open.
    endServerOpen('alpha');
    serverViewShown('alpha');
    startServerOpen('alpha', { channelId: 'a-text', memberRows: 100 });
    expect(memberRequests('alpha')).toHaveLength(2);
  });

  it.each([
    { what: 'a voice channel, member panel hidden', channelId: 'a-voice', memberRows: 0, pages: 0, members: 0 },
    { what: 'no channel known yet', channelId: null, memberRows: 100, pages: 0, members: 1 },
    { what: 'a text channel, member panel hidden', channelId: 'a-text', memberRows: 0, pages: 1, members: 0 },
  ])('asks only for what the view will show: $what', async ({ channelId, memberRows, pages, members }) => {
    startServerOpen('alpha', { channelId, memberRows });
    await settle();
    expect(pageRequests()).toHaveLength(pages);
    expect(memberRequests()).toHaveLength(members);
    expect(takeEarlyMemberWindow('alpha')).toBe(members > 0);
  });

  it('places the early member answer before the server is current, and drops the answer of an open left meanwhile', () => {
    const rows = (id: string): MemberListItem[] => [{ type: 'member', id, name: id, isOnline: true }];
    serverStoreState.memberListItems = rows('someone-of-gamma');
    serverStoreState.memberListServerId = 'gamma';
    // The server shown until the rail's click makes the opened one current.
    serverStoreState.currentServer = { id: 'gamma' } as typeof serverStoreState.currentServer;
    startServerOpen('alpha', { channelId: 'a-text', memberRows: 100 });
    // The rows of the list shown before are not mixed with the answer.
    expect(serverStoreState.memberListItems).toEqual([]);
    startServerOpen('beta', { channelId: 'b-text', memberRows: 100 });

    handleMemberListData({ serverId: 'alpha', items: rows('ann'), rangeStart: 0, rangeEnd: 99, totalItems: 1 });
    expect(serverStoreState.memberListItems).toEqual([]);
    handleMemberListData({ serverId: 'beta', items: rows('bob'), rangeStart: 0, rangeEnd: 99, totalItems: 1 });
    expect(serverStoreState.memberListItems).toEqual(rows('bob'));
    expect(serverStoreState.isLoadingMemberList).toBe(false);
    expect(takeEarlyMemberWindow('beta')).toBe(true);
  });
});

describe('the rail hover', () => {
  const hover = (serverId: string) => hoverServer(serverId, () => CHANNELS[serverId][0].id);

  it('asks for nothing while the pointer runs down the rail, and once for the server it rests on', async () => {
    for (const serverId of ['alpha', 'beta', 'gamma', 'beta']) {
      hover(serverId);
      await vi.advanceTimersByTimeAsync(HOVER_REST_MS / 2);
    }
    expect(pageRequests()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(HOVER_REST_MS);
    expect(pageRequests().map((request) => request.url)).toEqual([expect.stringContaining('/api/messages/b-text?')]);

    // A pointer that rests again, or leaves before its rest is over, adds no request.
    hover('beta');
    await vi.advanceTimersByTimeAsync(HOVER_REST_MS);
    hover('gamma');
    await vi.advanceTimersByTimeAsync(HOVER_REST_MS - 1);
    cancelServerHover();
    await vi.advanceTimersByTimeAsync(HOVER_REST_MS);
    expect(pageRequests()).toHaveLength(1);
    // Nothing the hover asked for is shown: the page waits in its buffer.
    expect(getBuffer('b-text')?.ready).toBe(false);
    await answerPages();
    expect(getBuffer('b-text')?.ready).toBe(true);
    hover('beta');
    await vi.advanceTimersByTimeAsync(HOVER_REST_MS);
    expect(pageRequests()).toHaveLength(1);
  });

  it('lets the click after a rest share the page in flight, and a click before the rest ends cancel it', async () => {
    hover('alpha');
    await vi.advanceTimersByTimeAsync(HOVER_REST_MS);
    startServerOpen('alpha', { channelId: 'a-text', memberRows: 100 });
    await settle();
    expect(pageRequests('a-text')).toHaveLength(1);

    hover('beta');
    await vi.advanceTimersByTimeAsync(HOVER_REST_MS / 2);
    startServerOpen('gamma', { channelId: 'g-text', memberRows: 0 });
    await vi.advanceTimersByTimeAsync(HOVER_REST_MS);
    expect(pageRequests('b-text')).toHaveLength(0);
    expect(pageRequests('g-text')).toHaveLength(1);
  });
});
