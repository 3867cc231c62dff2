import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { checkPermission, getUserPermissions, PERMISSIONS, permissionState, resetPermissionStore } from '../permissions/index.ts';
import type { ServerEntry } from '../records/index.ts';
import { createChannel } from './actions.ts';
import { channelPendingNonces } from '../serverStore/index.ts';
import { resetServerStore, serverStoreState } from '../serverStore/index.ts';
import { setCurrentServer } from './actions.ts';
import { clearAllMessages, ensureBuffer } from '../messages/actions.ts';
import { setWindow } from '../messageStore/index.ts';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import { registerChannelProcessors } from './channelProcessor.ts';
import { registerReadyProcessors } from './readyProcessor.ts';
import { registerReconnectProcessors } from './reconnectProcessor.ts';
import { registerServerProcessors } from './serverProcessor.ts';
import { registerPermissionProcessors } from '../permissions/index.ts';
import { setSocketLink, type Processor } from '../router/index.ts';

const ui = vi.hoisted(() => ({ showError: vi.fn(async () => ({})), showSuccessToast: vi.fn(), showErrorToast: vi.fn() }));
vi.mock('../../shell/ui/index.ts', () => ui);
const shell = vi.hoisted(() => ({ navigateTo: vi.fn() }));
vi.mock('../navigation/index.ts', async (original) => ({ ...(await original<object>()), navigateTo: shell.navigateTo }));

const voice = vi.hoisted(() => ({
  getCurrentCall: vi.fn((): unknown => null),
  joinVoiceChannel: vi.fn(async () => true),
  leaveCall: vi.fn(async () => {}),
  setVoiceNickname: vi.fn(),
  removeCallParticipant: vi.fn(),
}));
vi.mock('../../voice/index.ts', () => voice);

/** A router with the handlers of every group, registered in the table's order. */
function makeRouter() {
  const handlers = new Map<string, Processor[]>();
  const router = { on: (event: string, handler: Processor) => handlers.set(event, [...(handlers.get(event) ?? []), handler]) };
  registerChannelProcessors(router);
  registerServerProcessors(router);
  registerPermissionProcessors(router);
  registerReadyProcessors(router);
  registerReconnectProcessors(router);
  return async (event: string, payload: unknown) => {
    for (const handler of handlers.get(event) ?? []) await handler(payload, { userId: 'u1' });
  };
}

const EVERYONE = { id: '@everyone', name: '@everyone', position: 0, permissions: 70525563138817, isDefault: true };

function entry(id: string, overrides: Partial<ServerEntry> = {}): ServerEntry {
  return {
    server: { id, name: `Server ${id}`, ownerId: 'owner', custom_roles: [{ id: 'r-mod', name: 'Mod' }], member_roles: {} },
    channels: [{ id: `${id}-general`, name: 'general', type: 'text' }],
    categories: [],
    permission_seed: {
      ownerId: 'owner',
      additionalAdmins: [],
      roles: [EVERYONE, { id: 'r-mod', name: 'Mod', position: 1, permissions: PERMISSIONS.MANAGE_CHANNELS }],
      myRoleIds: [],
      channelOverwrites: {},
    },
    unread_counts: { [`${id}-general`]: 2 },
    my_member: { joinedAt: '2024-01-01' },
    ...overrides,
  };
}

let dispatch: ReturnType<typeof makeRouter>;
const emitted: unknown[][] = [];

beforeEach(async () => {
  activateBaseLocale();
  resetServerStore();
  resetPermissionStore();
  channelPendingNonces.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await signInAs('u1');
  ui.showError.mockClear();
  shell.navigateTo.mockClear();
  emitted.length = 0;
  setSocketLink({ emit: (...args) => emitted.push(args), setActiveServer: (id) => emitted.push(['setActiveServer', id]) });
  dispatch = makeRouter();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the session bundle', () => {
  it('fills servers, channels, unread counts, read pointers and permissions from SESSION_READY alone', async () => {
    await dispatch('SESSION_READY', {
      servers: { s1: entry('s1'), s2: entry('s2') },
      dm_unread_counts: { u9: 1 },
      read_states: { 's1-general': { lastReadMessageId: 'm1', lastReadAt: '2024-01-01', mentionCount: 0 } },
    });
    expect(serverStoreState.servers.map((server) => server.id)).toEqual(['s1', 's2']);
    expect(serverStoreState.servers[0].custom_roles).toEqual([{ id: 'r-mod', name: 'Mod' }]);
    expect(serverStoreState.serverChannels.s2).toMatchObject([{ id: 's2-general', serverId: 's2' }]);
    expect(serverStoreState.unreadCounts).toEqual({ 's1-general': 2, 's2-general': 2 });
    expect(serverStoreState.serverUnreadTotals).toEqual({ s1: 2, s2: 2 });
    expect(serverStoreState.localReadMessageIds).toEqual({ 's1-general': 'm1' });
    expect(serverStoreState.mentionCounts).toEqual({});
    expect(serverStoreState.myMemberData).toEqual({});
    expect(checkPermission('s1', PERMISSIONS.SEND_MESSAGES)).toBe(true);
    expect(checkPermission('s1', PERMISSIONS.MANAGE_CHANNELS)).toBe(false);
  });

  it('replaces rather than merges: a server missing from a later bundle disappears with its channels', async () => {
    await dispatch('SESSION_READY', { servers: { s1: entry('s1'), s2: entry('s2') } });
    setCurrentServer(serverStoreState.servers[1]);
    await dispatch('SESSION_READY', { servers: { s1: entry('s1') } });
    expect(serverStoreState.servers.map((server) => server.id)).toEqual(['s1']);
    expect(serverStoreState.serverChannels).not.toHaveProperty('s2');
    expect(serverStoreState.currentServer).toBeNull();
  });

  it('ignores a bundle without servers and a server entry without its id', async () => {
    await dispatch('SESSION_READY', { servers: { s1: entry('s1') } });
    await dispatch('SESSION_READY', { dm_unread_counts: {} });
    await dispatch('SERVER_READY', { serverEntry: entry('s3') });
    expect(serverStoreState.servers.map((server) => server.id)).toEqual(['s1']);
  });

  it('adds one server from SERVER_READY next to the others', async () => {
    await dispatch('SESSION_READY', { servers: { s1: entry('s1') } });
    await dispatch('SERVER_READY', { serverId: 's3', serverEntry: entry('s3', { my_member: { nickname: 'Ada' } }) });
    expect(serverStoreState.servers.map((server) => server.id)).toEqual(['s1', 's3']);
    expect(serverStoreState.myMemberData.s3).toEqual({ nickname: 'Ada' });
    expect(serverStoreState._loadedServers.has('s3')).toBe(true);
    expect(getUserPermissions('s3')).toBe(70525563138817);
  });
});

describe('server events', () => {
  beforeEach(async () => {
    await dispatch('SESSION_READY', { servers: { s1: entry('s1'), s2: entry('s2') } });
    setCurrentServer(serverStoreState.servers[0]);
  });

  it('removes a server whose member list lacks me and tells me when it was open', async () => {
    await dispatch('SERVER_UPDATE', { id: 's1', name: 'Renamed', members: ['someone'] });
    expect(serverStoreState.servers.map((server) => server.id)).toEqual(['s2']);
    expect(ui.showError).toHaveBeenCalledWith('Server Removal', 'You have been removed from the server: Server s1');
    expect(shell.navigateTo).toHaveBeenCalledWith('/app');
  });

  it('merges a server update into the list and the selection', async () => {
    await dispatch('SERVER_UPDATE', { id: 's1', serverId: 's1', name: 'Renamed', members: ['u1'], nonce: 'n' });
    expect(serverStoreState.currentServer).toMatchObject({ name: 'Renamed', custom_roles: [{ id: 'r-mod', name: 'Mod' }] });
    expect(serverStoreState.currentServer).not.toHaveProperty('nonce');
  });

  it.each([
    ['a kick of someone else changes nothing', 'SERVER_MEMBER_KICK', 'u2', ['s1', 's2'], null],
    ['my kick removes the server', 'SERVER_MEMBER_KICK', 'u1', ['s2'], 'You have been kicked from Server s1'],
    ['my ban removes the server', 'SERVER_MEMBER_BAN', 'u1', ['s2'], 'You have been banned from Server s1'],
  ])('%s', async (_name, event, userId, servers, notice) => {
    await dispatch(event, { userId, serverId: 's1', serverName: 'Server s1' });
    expect(serverStoreState.servers.map((server) => server.id)).toEqual(servers);
    if (notice) expect(ui.showError).toHaveBeenCalledWith('Server Access Removed', notice);
    else expect(ui.showError).not.toHaveBeenCalled();
  });

  it('follows an admin moving me out of my voice channel when the voice event did not come', async () => {
    serverStoreState.serverChannels.s1 = [
      ...serverStoreState.serverChannels.s1,
      { id: 'v1', serverId: 's1', name: 'Voice 1', type: 'voice' },
      { id: 'v2', serverId: 's1', name: 'Voice 2', type: 'voice' },
    ];
    voice.getCurrentCall.mockReturnValue({ channelId: 'v1', isInCall: true, isJoining: false });
    await dispatch('SERVER_MEMBER_MOVE', { userId: 'u1', serverId: 's1', fromChannelId: 'v1', toChannelId: 'v2', toChannelName: 'Voice 2' });
    expect(shell.navigateTo).toHaveBeenCalledWith('/servers/s1/channels/v2');
    expect(ui.showSuccessToast).toHaveBeenCalledWith('You were moved to Voice 2 by an admin');
    expect(voice.joinVoiceChannel).toHaveBeenCalledWith('s1', 'v2');
    expect(serverStoreState.serverChannels.s1.filter((channel) => channel._lastUpdate).map((channel) => channel.id)).toEqual(['v1', 'v2']);
    voice.getCurrentCall.mockReturnValue(null);
  });

  it('copies a renamed tag into the loaded messages that carry it', async () => {
    const buffer = ensureBuffer('s1-general');
    const tagged = (id: string, tagId: string) => ({ id, createdAt: `2024-01-01T00:00:0${id.length}.000Z`, senderServerTagId: tagId, senderServerTag: 'OLD' });
    setWindow(buffer, [tagged('m1', 't1'), tagged('m22', 't2')]);
    buffer.olderBuffer.messages = [tagged('m0', 't1')];
    const version = buffer.version;
    await dispatch('SERVER_TAG_DEFINITION_UPDATE', { serverId: 's1', tagId: 't1', name: 'CREW', color: '#123456' });
    expect(buffer.messages.map((message) => [message.id, message.senderServerTag, message.senderServerTagColor])).toEqual([
      ['m1', 'CREW', '#123456'],
      ['m22', 'OLD', undefined],
    ]);
    expect(buffer.olderBuffer.messages[0].senderServerTag).toBe('CREW');
    expect(buffer.version).toBeGreaterThan(version);
    clearAllMessages();
  });

  it('shows a member nickname change in the member rows and in my own member data', async () => {
    serverStoreState.serverMembers = [{ id: 'u1', userId: 'u1', nickname: '', roles: [], customRoleIds: [] }];
    await dispatch('SERVER_MEMBER_NICKNAME_UPDATE', { serverId: 's1', userId: 'u1', nickname: 'Ada' });
    expect(serverStoreState.serverMembers[0].nickname).toBe('Ada');
    expect(serverStoreState.myMemberData.s1).toEqual({ nickname: 'Ada' });
    await dispatch('SERVER_MEMBER_NICKNAME_UPDATE', { serverId: 's1', userId: 'u1', nickname: null });
    expect(serverStoreState.serverMembers[0].nickname).toBe('');
    expect(serverStoreState.myMemberData.s1).toEqual({});
  });
});

describe('channel and category events', () => {
  beforeEach(async () => {
    await dispatch('SESSION_READY', { servers: { s1: entry('s1') } });
    setCurrentServer(serverStoreState.servers[0]);
  });

  it('replaces the optimistic row of my own creation instead of adding a second one, with its overwrites', async () => {
    let release: (answer: Response) => void = () => {};
    installFetch(() => new Promise<Response>((resolve) => (release = resolve)));
    const creating = createChannel({ name: 'news', type: 'text', serverId: 's1' });
    const nonce = serverStoreState.channels[1].id;
    const denySend = { type: 'role', targetId: '@everyone', allow: 0, deny: PERMISSIONS.SEND_MESSAGES };
    await dispatch('CHANNEL_CREATE', { id: 'c9', serverId: 's1', name: 'news', type: 'text', nonce, permission_overrides: [denySend] });
    expect(serverStoreState.channels.map((channel) => channel.id)).toEqual(['s1-general', 'c9']);
    expect(channelPendingNonces.size).toBe(0);
    expect(checkPermission('s1', PERMISSIONS.SEND_MESSAGES, 'c9')).toBe(false);
    release(json({ success: true, channel: { id: 'c9', serverId: 's1', name: 'news', type: 'text' } }));
    await creating;
    expect(serverStoreState.channels.map((channel) => channel.id)).toEqual(['s1-general', 'c9']);
  });

  it('drops a deleted channel and its overwrites', async () => {
    await dispatch('CHANNEL_CREATE', {
      id: 'c9',
      serverId: 's1',
      name: 'staff',
      permissionOverrides: [{ type: 'role', targetId: '@everyone', allow: 0, deny: 1 }],
    });
    expect(permissionState.userPermissions.s1.c9).toBeDefined();
    await dispatch('CHANNEL_DELETE', { channelId: 'c9', serverId: 's1' });
    expect(serverStoreState.channels.map((channel) => channel.id)).toEqual(['s1-general']);
    expect(permissionState.permissionSeeds.s1.channelOverwrites).not.toHaveProperty('c9');
    expect(permissionState.userPermissions.s1).not.toHaveProperty('c9');
  });

  it('keeps categories sorted and moves the channels of a deleted one to "uncategorized"', async () => {
    const dragClears = vi.fn();
    window.addEventListener('channelDragClear', dragClears);
    await dispatch('CATEGORY_CREATE', { id: 'k2', serverId: 's1', name: 'B', position: 2 });
    await dispatch('CATEGORY_CREATE', { id: 'k1', serverId: 's1', name: 'A' });
    await dispatch('CHANNEL_UPDATE', { id: 's1-general', serverId: 's1', categoryId: 'k1' });
    await dispatch('CATEGORY_REORDER', { serverId: 's1', categoryOrders: [{ categoryId: 'k1', position: 5 }] });
    expect(serverStoreState.serverCategories.s1.map((category) => category.id)).toEqual(['k2', 'k1']);
    expect(serverStoreState.serverCategories.s1[0].channels).toEqual([]);
    await dispatch('CATEGORY_DELETE', { id: 'k1', serverId: 's1' });
    expect(serverStoreState.channels[0].categoryId).toBe('uncategorized');
    expect(dragClears).toHaveBeenCalledTimes(4);
    window.removeEventListener('channelDragClear', dragClears);
  });
});

describe('permission updates', () => {
  beforeEach(async () => {
    await dispatch('SESSION_READY', { servers: { s1: entry('s1') } });
    setCurrentServer(serverStoreState.servers[0]);
  });

  it('creates the seed of a joined server, and ignores other updates for a server without one', async () => {
    const seed = entry('s5').permission_seed;
    await dispatch('PERMISSION_UPDATE', { serverId: 's5', reason: 'roles_changed', seed });
    expect(permissionState.permissionSeeds).not.toHaveProperty('s5');
    await dispatch('PERMISSION_UPDATE', { serverId: 's5', reason: 'server_joined', seed, myRoleIds: ['r-mod'] });
    expect(permissionState.permissionSeeds.s5.myRoleIds).toEqual(['r-mod']);
    expect(checkPermission('s5', PERMISSIONS.PIN_MESSAGES)).toBe(true);
  });

  it('applies my new roles at once and keeps the roles when the seed sends none', async () => {
    await dispatch('PERMISSION_UPDATE', { serverId: 's1', type: 'member_roles', myRoleIds: ['r-mod'], seed: { roles: [] } });
    expect(permissionState.permissionSeeds.s1.roles).toHaveLength(2);
    expect(checkPermission('s1', PERMISSIONS.MANAGE_CHANNELS)).toBe(true);
  });

  it('asks for the member list once for a burst of role changes, and patches the display roles', async () => {
    vi.useFakeTimers();
    serverStoreState.memberListRange = { start: 0, end: 49 };
    for (const name of ['One', 'Two', 'Three']) {
      await dispatch('PERMISSION_UPDATE', {
        serverId: 's1',
        type: 'member_roles',
        seed: { roles: [EVERYONE, { id: 'r-mod', name, position: 1, color: '#fff', hoist: false, permissions: 2 }] },
        affectedUserId: 'u2',
        affectedUserRoleIds: ['r-mod'],
      });
      vi.advanceTimersByTime(100);
    }
    expect(emitted).toEqual([]);
    vi.advanceTimersByTime(400);
    expect(emitted).toEqual([['REQUEST_MEMBER_LIST', { serverId: 's1', rangeStart: 0, rangeEnd: 49 }]]);
    expect(serverStoreState.currentServer).toMatchObject({
      custom_roles: [{ id: 'r-mod', name: 'Three', color: '#fff', position: 1, hoist: false }],
      member_roles: { u2: ['r-mod'] },
    });
  });

  it('sends the active server again after a reconnection', async () => {
    await dispatch('SOCKET_RECONNECTED', {});
    expect(emitted).toEqual([['setActiveServer', 's1']]);
  });
});

describe('a failed session bundle', () => {
  it('leaves a lasting error toast', async () => {
    const toast = (await import('react-hot-toast')).default;
    const error = vi.spyOn(toast, 'error');
    await dispatch('SESSION_READY_FAILED', { reason: 'timeout' });
    expect(error).toHaveBeenCalledWith("Couldn't load your servers and messages. Check your connection, then reload.", {
      id: 'session-ready-failed',
      duration: Infinity,
    });
  });
});
