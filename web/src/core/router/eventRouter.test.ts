import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventRouter } from './eventRouter.ts';

const forced = { reasons: [] as string[] };

let errors: { mock: { calls: unknown[][] } };
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  forced.reasons = [];
  localStorage.clear();
  sessionStorage.clear();
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const loggedLines = () => errors.mock.calls.map((call) => call.slice(1).filter((part) => typeof part === 'string').join(' '));

describe('event router', () => {
  it('runs every processor in order with the shared context; a throwing one is logged and skipped', async () => {
    const router = new EventRouter();
    const ran: string[] = [];
    router.setContext({ userId: 'u1' });
    router.register('MESSAGE_CREATE', (payload, context) => ran.push(`first ${(payload as { id: string }).id} ${context.userId}`));
    router.register('MESSAGE_CREATE', () => {
      throw new Error('broken');
    });
    router.register('MESSAGE_CREATE', async () => {
      ran.push('third');
      throw new Error('rejected');
    });
    router.register('MESSAGE_CREATE', () => ran.push('fourth'));
    router.setContext({ userId: 'u2' });

    router.dispatch('MESSAGE_CREATE', { id: 'm1' });
    router.dispatch('NOBODY_LISTENS', {});
    await flush();

    expect(ran).toEqual(['first m1 u2', 'third', 'fourth']);
    expect(loggedLines()).toEqual(["Processor 'MESSAGE_CREATE' threw:", "Async processor 'MESSAGE_CREATE' rejected:"]);
    router.clear();
    router.dispatch('MESSAGE_CREATE', { id: 'm2' });
    expect(ran).toHaveLength(3);
  });
});

/** Fresh copies of the realtime modules and the session store, signed in as u1. */
async function load() {
  vi.resetModules();
  // The real sign-out, with its reason noted.
  vi.doMock('../auth/session.ts', async () => {
    const actual = await vi.importActual<typeof import('../auth/session.ts')>('../auth/session.ts');
    return {
      ...actual,
      forceLocalLogout: (reason: string) => {
        forced.reasons.push(reason);
        actual.forceLocalLogout(reason);
      },
    };
  });
  const [start, { eventRouter }, { authState }, { appUpdateNotice }, { socketService }, { useSocket }, servers, permissions] = await Promise.all([
    import('../startup/initializeRealtime.ts'),
    import('./eventRouter.ts'),
    import('../auth/authState.ts'),
    import('../realtime/appUpdateProc.ts'),
    import('../realtime/socketService.ts'),
    import('../realtime/useSocket.ts'),
    import('../servers/index.ts'),
    import('../permissions/index.ts'),
  ]);
  localStorage.setItem('velmor_refresh_token', 'rt-1');
  Object.assign(authState, { user: { id: 'u1', $id: 'u1' }, isAuthenticated: true, isLoading: false, jwt: 'a.b.c' });
  return { ...start, eventRouter, authState, appUpdateNotice, socketService, useSocket, servers, permissions };
}

/** The router's registration table: each processor group with the events of its row, in dispatch order. */
const REGISTRATION_TABLE: readonly (readonly [string, readonly string[]])[] = [
  ['messageProc', ['MESSAGE_CREATE', 'MESSAGE_UPDATE', 'MESSAGE_DELETE', 'MESSAGE_DELETE_BULK', 'MESSAGE_ACK', 'MESSAGE_EMBEDS_UPDATE',
    'MESSAGE_THREAD_ATTACHED', 'THREAD_POST_UPDATE', 'THREAD_POST_DELETE', 'MESSAGE_REACTION_ADD', 'MESSAGE_REACTION_REMOVE',
    'MESSAGE_REACTION_REMOVE_ALL', 'MESSAGE_REACTION_REMOVE_EMOJI', 'SESSION_FULL_SYNC']],
  ['channelProc', ['CHANNEL_CREATE', 'CHANNEL_UPDATE', 'CHANNEL_DELETE', 'CHANNEL_REORDER', 'CHANNEL_PINS_UPDATE', 'CHANNEL_MEMBER_MOVE',
    'CATEGORY_CREATE', 'CATEGORY_UPDATE', 'CATEGORY_DELETE', 'CATEGORY_REORDER']],
  ['serverProc', ['SERVER_READY', 'SERVER_CREATE', 'SERVER_UPDATE', 'SERVER_DELETE', 'SERVER_INVITE_CREATE', 'SERVER_MEMBER_ADD',
    'SERVER_MEMBER_REMOVE', 'SERVER_MEMBER_UPDATE', 'SERVER_MEMBER_NICKNAME_UPDATE', 'SERVER_MEMBER_SERVER_TAG_UPDATE',
    'SERVER_MEMBER_AVATAR_UPDATE', 'SERVER_MEMBER_KICK', 'SERVER_MEMBER_BAN', 'SERVER_MEMBER_MOVE', 'SERVER_TAG_DEFINITION_CREATE',
    'SERVER_TAG_DEFINITION_UPDATE', 'SERVER_TAG_DEFINITION_DELETE', 'SCREENING_APPROVED']],
  ['taskProc', ['TASK_CREATE', 'TASK_UPDATE', 'TASK_DELETE']],
  ['calendarProc', ['CALENDAR_EVENT_CREATE', 'CALENDAR_EVENT_UPDATE', 'CALENDAR_EVENT_DELETE', 'CALENDAR_PARTICIPANT_JOIN',
    'CALENDAR_PARTICIPANT_ADD', 'CALENDAR_PARTICIPANT_LEAVE', 'CALENDAR_PARTICIPANT_REMOVE', 'CALENDAR_RSVP_UPDATE']],
  ['friendProc', ['FRIEND_REQUEST_CREATE', 'FRIEND_REQUEST_ACCEPT', 'FRIEND_REQUEST_DECLINE', 'FRIEND_ADD', 'FRIEND_REMOVE',
    'DM_CONVERSATION_DELETE']],
  ['callProc', ['CALL_STARTED', 'CALL_ENDED', 'CALL_PARTICIPANT_JOIN', 'CALL_PARTICIPANT_LEAVE', 'CALL_PARTICIPANT_UPDATE',
    'CALL_ANSWERED', 'CALL_IGNORED', 'CALL_USER_JOIN', 'CALL_USER_LEAVE', 'CALL_CHANNEL_END', 'CALL_STATUS_UPDATE', 'CALL_END',
    'CALL_PERMISSION_UPDATE']],
  ['voiceProc', ['VOICE_STATE_UPDATE', 'VOICE_STATE_SYNC', 'CALL_CREATE', 'CALL_UPDATE', 'CALL_DELETE', 'CALL_SYNC',
    'VOICE_SERVER_UPDATE', 'VOICE_REGIONS', 'ADMIN_ACTION_ERROR', 'VOICE_RECONNECT', 'VOICE_CHANNEL_MOVE']],
  ['loungeProc', ['LOUNGE_STATE', 'LOUNGE_PRESENCE', 'LOUNGE_PRESENCE_SYNC', 'SOCKET_RECONNECTED']],
  ['permissionProc', ['PERMISSION_UPDATE']],
  ['readyProc', ['SESSION_READY_FAILED', 'SESSION_READY']],
  ['presenceProc', ['PRESENCE_UPDATE']],
  ['notificationProc', ['PUSH_NOTIFICATION', 'NOTIFICATION_CREATE']],
  ['countProc', ['UNREAD_COUNT_UPDATE', 'UNREAD_COUNT_BATCH']],
  ['typingProc', ['TYPING_START', 'TYPING_STOP', 'DM_TYPING_START', 'DM_TYPING_STOP']],
  ['threadProc', ['THREAD_POST_CREATE', 'THREAD_POST_UPDATE', 'THREAD_POST_DELETE', 'THREAD_POST_FOLLOW_UPDATE',
    'THREAD_POST_READ_UPDATE', 'THREAD_CATEGORY_CREATE', 'THREAD_CATEGORY_UPDATE', 'THREAD_CATEGORY_DELETE',
    'THREAD_CATEGORIES_REORDER']],
  ['userProc', ['USER_UPDATE', 'USER_PRIMARY_TAG_UPDATE', 'USER_NOTE_UPDATE', 'SESSION_REVOKED']],
  ['mojoProc', ['MOJO_AWARD']],
  ['MemberProc', ['SESSION_READY', 'SERVER_MEMBERS_CHUNK', 'MEMBER_LIST_DATA', 'MEMBER_LIST_UPDATE', 'PRESENCE_UPDATE']],
  ['reconnectProc', ['SOCKET_RECONNECTED']],
  ['appUpdateProc', ['APP_UPDATE_STARTED', 'APP_UPDATE_STOPPED', 'APP_UPDATE_COMPLETED']],
  ['forceLogout', ['FORCE_LOGOUT']],
];

/** A bundle of one server, with @everyone denied sending in its second channel. */
const BUNDLE = {
  servers: {
    s1: {
      server: { id: 's1', name: 'One', ownerId: 'owner' },
      channels: [
        { id: 'c1', name: 'general', type: 'text' },
        { id: 'c2', name: 'news', type: 'text' },
      ],
      categories: [],
      permission_seed: {
        ownerId: 'owner',
        additionalAdmins: [],
        roles: [{ id: '@everyone', name: '@everyone', position: 0, permissions: 257, isDefault: true }],
        myRoleIds: [],
        channelOverwrites: { c2: [{ type: 'role', targetId: '@everyone', allow: 0, deny: 256 }] },
      },
      unread_counts: { c1: 3 },
      my_member: {},
    },
  },
};

describe('realtime start-up', () => {
  afterEach(() => vi.restoreAllMocks());

  it('registers once; a second start only refreshes the context, which follows the signed-in user', async () => {
    const { initializeRealtime, eventRouter, authState } = await load();
    const first = {} as never;
    const second = {} as never;
    initializeRealtime(first);
    expect(eventRouter.getContext()).toEqual({ userId: 'u1', queryClient: first });

    const register = vi.spyOn(eventRouter, 'register');
    expect(initializeRealtime(second)).toBe(eventRouter);
    expect(register).not.toHaveBeenCalled();
    expect(eventRouter.getContext().queryClient).toBe(second);

    authState.user = null;
    await flush();
    expect(eventRouter.getContext().userId).toBe('');
  });

  it('registers the processor groups in the order of the registration table, each with the events of its row', async () => {
    const { PROCESSOR_GROUPS } = await load();
    const { SOCKET_EVENTS } = await import('../realtime/socketEvents.ts');
    const wire = (name: string) => (SOCKET_EVENTS as Record<string, string>)[name] ?? name;
    const names = PROCESSOR_GROUPS.map(([name]) => name);
    expect(names).toEqual(expect.arrayContaining(['channelProc', 'serverProc', 'permissionProc', 'readyProc', 'reconnectProc']));
    expect(names).toEqual(REGISTRATION_TABLE.map(([name]) => name).filter((name) => names.includes(name)));

    for (const [name, register] of PROCESSOR_GROUPS) {
      const events: string[] = [];
      register({ register: (event: string) => events.push(event) } as never);
      const row = REGISTRATION_TABLE.find(([rowName]) => rowName === name)![1];
      expect({ name, events: [...new Set(events)].sort() }).toEqual({ name, events: row.map(wire).sort() });
    }
    // Where one event has processors in two groups, they run in the table's order.
    const order: string[] = [];
    for (const [name, register] of PROCESSOR_GROUPS) register({ register: (event: string) => event === 'SESSION_READY' && order.push(name) } as never);
    expect(order[0]).toBe('readyProc');
  });

  it('fills the stores from the bundle through the router, asks the socket for the active server after a reconnection, and empties the stores when the user signs out', async () => {
    const { initializeRealtime, eventRouter, authState, socketService, servers, permissions } = await load();
    const setActiveServer = vi.spyOn(socketService, 'setActiveServer').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
    initializeRealtime(null);

    eventRouter.dispatch('SESSION_READY', BUNDLE);
    const { serverStoreState } = servers;
    expect(serverStoreState.servers.map((server) => server.id)).toEqual(['s1']);
    expect(serverStoreState.serverChannels.s1.map((channel) => channel.id)).toEqual(['c1', 'c2']);
    const { checkPermission, PERMISSIONS } = permissions;
    expect([checkPermission('s1', PERMISSIONS.SEND_MESSAGES, 'c1'), checkPermission('s1', PERMISSIONS.SEND_MESSAGES, 'c2')]).toEqual([true, false]);

    servers.setCurrentServer(serverStoreState.servers[0]);
    eventRouter.dispatch('SOCKET_RECONNECTED', undefined);
    expect(setActiveServer).toHaveBeenCalledWith('s1');

    authState.user = null;
    authState.isAuthenticated = false;
    await flush();
    expect(serverStoreState).toMatchObject({ servers: [], serverChannels: {}, currentServer: null, channels: [], unreadCounts: {} });
    expect(permissions.permissionState.permissionSeeds).toEqual({});
    expect(checkPermission('s1', PERMISSIONS.SEND_MESSAGES, 'c1')).toBe(false);
  });

  it.each([
    ['without a reason', undefined, 'server: account_banned', false],
    ['for an under-age account', { reason: 'account_underage' }, 'server: account_underage', true],
  ])('FORCE_LOGOUT %s signs out', async (_case, payload, reason, underageNotice) => {
    const { initializeRealtime, eventRouter, authState } = await load();
    initializeRealtime(null);
    eventRouter.dispatch('FORCE_LOGOUT', payload);
    expect(forced.reasons).toEqual([reason]);
    expect(authState).toMatchObject({ isAuthenticated: false, user: null, jwt: null });
    expect(localStorage.getItem('velmor_refresh_token')).toBeNull();
    expect(sessionStorage.getItem('velmor:underage-signout') === '1').toBe(underageNotice);
  });

  it('shows and clears update notices meant for this kind of client (the web build here)', async () => {
    const { initializeRealtime, eventRouter, appUpdateNotice } = await load();
    initializeRealtime(null);
    eventRouter.dispatch('app:update_started', { platform: 'desktop', message: 'not for us' });
    expect(appUpdateNotice.phase).toBe('none');
    eventRouter.dispatch('app:update_started', { message: 'Rolling out 1.8' });
    expect(appUpdateNotice).toMatchObject({ phase: 'started', message: 'Rolling out 1.8' });
    eventRouter.dispatch('app:update_completed', { platform: 'web', notes: 'Faster', latestVersion: '1.8.0', minVersion: '1.7.0' });
    expect(appUpdateNotice).toMatchObject({ phase: 'completed', message: null, notes: 'Faster', latestVersion: '1.8.0' });
    eventRouter.dispatch('app:update_stopped', { platform: 'desktop' });
    expect(appUpdateNotice.phase).toBe('completed');
    eventRouter.dispatch('app:update_stopped', {});
    expect(appUpdateNotice.phase).toBe('none');
  });

  it('useSocket connects once while signed in and disconnects at sign-out', async () => {
    const { socketService, useSocket, authState } = await load();
    const connect = vi.spyOn(socketService, 'connect').mockReturnValue(true);
    const disconnect = vi.spyOn(socketService, 'disconnect').mockImplementation(() => {});
    const { result, rerender } = renderHook(() => useSocket());
    rerender();
    expect(connect.mock.calls).toEqual([['u1']]);
    expect(result.current.isConnected).toBe(false);
    await act(async () => {
      authState.isAuthenticated = false;
      authState.user = null;
    });
    expect(disconnect).toHaveBeenCalledTimes(1);
  });
});
