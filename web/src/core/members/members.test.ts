import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MemberListItem } from '../records/index.ts';
import { presenceState, resetPresence, updatePresence } from '../people/presence.ts';
import { resetServerStore, serverStoreState } from '../serverStore/index.ts';
import { signInAs } from '../testing/fakes.ts';

const socket = vi.hoisted(() => ({ connected: false, sent: [] as [string, unknown][], emit: vi.fn() }));
vi.mock('../realtime/socketService.ts', () => ({
  socketService: {
    get connected() {
      return socket.connected;
    },
    emit: (event: string, payload: unknown) => {
      socket.sent.push([event, payload]);
      return socket.connected;
    },
  },
}));
vi.mock('../../shell/ui/index.ts', () => ({ showConfirm: vi.fn(), showError: vi.fn() }));

const { applyLivePresence, OFFLINE_GROUP, ONLINE_GROUP } = await import('./liveList.ts');
const { requestMemberList, resetMemberActions } = await import('./actions.ts');
const { handleMemberListData, handleMemberPresence, handleMemberListUpdate, registerMemberProcessors, resetMemberProcessor } = await import(
  './processor.ts'
);

const group = (id: string, count: number): MemberListItem => ({ type: 'group', id, name: id, count });
const member = (id: string, name: string, isOnline: boolean): MemberListItem => ({ type: 'member', id, name, isOnline, statusType: isOnline ? 'online' : 'offline' });
const shape = (items: readonly MemberListItem[]) => items.map((item) => (item.type === 'group' ? `[${item.id}:${item.count}]` : item.id));

const ROWS: MemberListItem[] = [
  group('r-mod', 1),
  member('mia', 'Mia', false),
  group(ONLINE_GROUP, 3),
  member('ann', 'ann', true),
  member('bob', 'Bob', true),
  member('zed', 'Zed', true),
  group(OFFLINE_GROUP, 3),
  member('al', 'Al', false),
  member('carl', 'carl', false),
  member('yan', 'Yan', false),
];
const GROUPS = [
  { id: 'r-mod', name: 'Mods', count: 1 },
  { id: ONLINE_GROUP, name: 'Online', count: 3 },
  { id: OFFLINE_GROUP, name: 'Offline', count: 3 },
];
const counts = (groups: { id: string; count: number }[]) => Object.fromEntries(groups.map((item) => [item.id, item.count]));

describe('the live member list under presence changes', () => {
  const cases: [string, { user: string; online: boolean; was: boolean; items?: MemberListItem[] }, string[], Record<string, number>, number][] = [
    [
      'a member going offline moves to their place by name under Offline',
      { user: 'bob', online: false, was: true },
      ['[r-mod:1]', 'mia', '[__online__:2]', 'ann', 'zed', '[__offline__:4]', 'al', 'bob', 'carl', 'yan'],
      { 'r-mod': 1, __online__: 2, __offline__: 4 },
      2,
    ],
    [
      'a member coming online goes before the first greater name, ignoring case',
      { user: 'carl', online: true, was: false },
      ['[r-mod:1]', 'mia', '[__online__:4]', 'ann', 'bob', 'carl', 'zed', '[__offline__:2]', 'al', 'yan'],
      { 'r-mod': 1, __online__: 4, __offline__: 2 },
      4,
    ],
    [
      'a member under a role group stays in place',
      { user: 'mia', online: true, was: false },
      ['[r-mod:1]', 'mia', '[__online__:3]', 'ann', 'bob', 'zed', '[__offline__:3]', 'al', 'carl', 'yan'],
      { 'r-mod': 1, __online__: 3, __offline__: 3 },
      4,
    ],
    [
      'a user outside the loaded rows coming online moves only the counts',
      { user: 'elsewhere', online: true, was: false },
      ['[r-mod:1]', 'mia', '[__online__:4]', 'ann', 'bob', 'zed', '[__offline__:2]', 'al', 'carl', 'yan'],
      { 'r-mod': 1, __online__: 4, __offline__: 2 },
      4,
    ],
    [
      'the target group outside the loaded range: the row leaves, the counts move',
      { user: 'bob', online: false, was: true, items: ROWS.slice(0, 6) },
      ['[r-mod:1]', 'mia', '[__online__:2]', 'ann', 'zed'],
      { 'r-mod': 1, __online__: 2, __offline__: 4 },
      2,
    ],
  ];
  it.each(cases)('%s', (_case, change, expectedRows, expectedGroups, onlineCount) => {
    const next = applyLivePresence({ items: change.items ?? ROWS, groups: GROUPS, onlineCount: 3 }, change.user, change.online, change.was);
    expect(shape(next.items)).toEqual(expectedRows);
    expect(counts(next.groups)).toEqual(expectedGroups);
    expect(next.onlineCount).toBe(onlineCount);
  });
});

describe('the member processor', () => {
  beforeEach(async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    resetServerStore();
    resetPresence();
    resetMemberActions();
    resetMemberProcessor();
    socket.connected = true;
    socket.sent = [];
    await signInAs('me');
    serverStoreState.currentServer = { id: 's1', name: 'One' } as never;
    handleMemberListData({ serverId: 's1', items: ROWS, groups: GROUPS, totalItems: 10, memberCount: 7, onlineCount: 3 });
  });
  afterEach(() => vi.useRealTimers());

  it('moves a member who goes offline, and ignores presence that does not concern the current server', () => {
    handleMemberPresence({ userId: 'zed', isOnline: false, statusType: 'offline', serverIds: ['s2'] });
    expect(shape(serverStoreState.memberListItems)).toEqual(shape(ROWS));
    handleMemberPresence({ userId: 'zed', isOnline: false, statusType: 'offline', serverIds: ['s1', 's2'] });
    expect(shape(serverStoreState.memberListItems)).toEqual(['[r-mod:1]', 'mia', '[__online__:2]', 'ann', 'bob', '[__offline__:4]', 'al', 'carl', 'yan', 'zed']);
    expect(serverStoreState.onlineCount).toBe(2);
    // The same news twice changes nothing more.
    handleMemberPresence({ userId: 'zed', isOnline: false, statusType: 'offline', serverIds: ['s1'] });
    expect(serverStoreState.onlineCount).toBe(2);
  });

  it('keeps a live presence over a member list that says otherwise within 15 s', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    updatePresence('al', { isOnline: true, statusType: 'online' });
    vi.advanceTimersByTime(5000);
    handleMemberListData({ serverId: 's1', items: ROWS, groups: GROUPS, totalItems: 10, memberCount: 7, onlineCount: 3 });
    expect(presenceState.presenceMap.al).toMatchObject({ isOnline: true, statusType: 'online' });
    vi.advanceTimersByTime(11_000);
    handleMemberListData({ serverId: 's1', items: ROWS, groups: GROUPS, totalItems: 10, memberCount: 7, onlineCount: 3 });
    expect(presenceState.presenceMap.al).toMatchObject({ isOnline: false, statusType: 'offline' });
  });

  it('puts the slices of a window longer than one request in place by their first row', () => {
    const rows = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => member(`m${from + i}`, `M${from + i}`, false));
    const ids = () => serverStoreState.memberListItems.map((item) => item.id);
    handleMemberListData({ serverId: 's1', rangeStart: 0, rangeEnd: 999, items: rows(0, 999), groups: [], totalItems: 1200 });
    // A growth asks for the window's last 1,000 rows: those before stay.
    handleMemberListData({ serverId: 's1', rangeStart: 50, rangeEnd: 1049, items: rows(50, 1049), groups: [], totalItems: 1200 });
    expect(ids()).toEqual(rows(0, 1049).map((row) => row.id));
    // A refresh from row 0 keeps the held rows after its slice until their own slice comes.
    handleMemberListData({ serverId: 's1', rangeStart: 0, rangeEnd: 999, items: rows(0, 999), groups: [], totalItems: 1200 });
    expect(serverStoreState.memberListItems).toHaveLength(1050);
    // A short answer (the list got shorter) ends the list there; totalItems caps it.
    handleMemberListData({ serverId: 's1', rangeStart: 1000, rangeEnd: 1049, items: rows(1000, 1009), groups: [], totalItems: 1005 });
    expect(ids()).toEqual(rows(0, 1004).map((row) => row.id));
    // A slice that would leave a gap is dropped.
    handleMemberListData({ serverId: 's1', rangeStart: 1500, rangeEnd: 1549, items: rows(1500, 1549), groups: [], totalItems: 2000 });
    expect(serverStoreState.memberListItems).toHaveLength(1005);
  });

  it('asks for the list again once after a burst of joins and leaves', () => {
    vi.useFakeTimers();
    serverStoreState.memberListRange = { start: 0, end: 49 };
    handleMemberListUpdate({ serverId: 's1', type: 'add', member: { id: 'new' } });
    vi.advanceTimersByTime(300);
    handleMemberListUpdate({ serverId: 's1', type: 'remove', member: { id: 'bob' } });
    handleMemberListUpdate({ serverId: 's9', type: 'add', member: { id: 'other' } });
    vi.advanceTimersByTime(499);
    expect(socket.sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(socket.sent).toEqual([['REQUEST_MEMBER_LIST', { serverId: 's1', rangeStart: 0, rangeEnd: 49 }]]);
    expect(serverStoreState.serverMembers.map((row) => row.id)).toEqual(['new']);
    expect(serverStoreState.serverMembers[0]).toMatchObject({ name: 'Unknown', isOnline: true, roles: [] });
  });
});

describe('requesting the live member list', () => {
  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    resetServerStore();
    resetMemberActions();
    socket.sent = [];
  });
  afterEach(() => vi.useRealTimers());

  it('waits for the socket and goes out, with its range subscription, after the next session bundle', () => {
    vi.useFakeTimers();
    socket.connected = false;
    requestMemberList('s1', 0, 99);
    expect(socket.sent).toEqual([]);
    expect(serverStoreState).toMatchObject({ isLoadingMemberList: true, memberListServerId: 's1' });

    const handlers = new Map<string, (payload: unknown) => void>();
    registerMemberProcessors({ on: (event, handler) => handlers.set(event, handler as (payload: unknown) => void) });
    socket.connected = true;
    handlers.get('SESSION_READY')!({});
    handlers.get('SESSION_READY')!({});
    const range = { serverId: 's1', rangeStart: 0, rangeEnd: 99 };
    expect(socket.sent).toEqual([
      ['REQUEST_MEMBER_LIST', range],
      ['MEMBER_LIST_SUBSCRIBE', range],
    ]);
  });

  it('shows the retry state when no answer comes within 15 s, and at once on an error answer', () => {
    vi.useFakeTimers();
    socket.connected = true;
    requestMemberList('s1', 0, 99);
    vi.advanceTimersByTime(14_999);
    expect(serverStoreState.memberListFailed).toBe(false);
    vi.advanceTimersByTime(1);
    expect(serverStoreState).toMatchObject({ isLoadingMemberList: false, memberListFailed: true });

    vi.spyOn(console, 'error').mockImplementation(() => {});
    requestMemberList('s1', 0, 99);
    handleMemberListData({ serverId: 's1', error: 'NOT_A_MEMBER' });
    expect(serverStoreState).toMatchObject({ isLoadingMemberList: false, memberListFailed: true });
  });
});
