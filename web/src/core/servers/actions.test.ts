import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { ALL_PERMISSIONS, getUserPermissions, resetPermissionStore } from '../permissions/index.ts';
import type { Channel, Server } from '../records/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../testing/fakes.ts';
import {
  createChannel,
  createServer,
  dedupeChannels,
  deleteChannel,
  deleteServer,
  fetchChannels,
  setCurrentChannel,
  setCurrentServer,
  updateChannel,
} from './actions.ts';
import { channelPendingNonces, NONCE_ECHO_GRACE_MS, serverPendingNonces } from '../serverStore/index.ts';
import { resetServerStore, serverStoreState } from '../serverStore/index.ts';

const unread = vi.hoisted(() => ({ captureUnreadEntryMarker: vi.fn(), markChannelAsRead: vi.fn(async () => {}) }));
vi.mock('../unread/unreadActions.ts', async (original) => ({ ...(await original<object>()), ...unread }));
const shell = vi.hoisted(() => ({ navigateTo: vi.fn() }));
vi.mock('../navigation/index.ts', async (original) => ({ ...(await original<object>()), navigateTo: shell.navigateTo }));

const general: Channel = { id: 'c1', serverId: 's1', name: 'general', type: 'text' };
const lounge: Channel = { id: 'c2', serverId: 's1', name: 'lounge', type: 'voice' };
const guild = { id: 's1', name: 'Guild', icon: null, banner: '', bannerUrl: '', category: '', tags: [] } as Server;

/** A store with one current server, its two channels and #general selected. */
function seedStore(): void {
  serverStoreState.servers = [guild];
  serverStoreState.serverChannels = { s1: [general, lounge] };
  serverStoreState._loadedServers.add('s1');
  setCurrentServer(guild);
  setCurrentChannel(general);
}

const bodyOf = (request: RecordedRequest) => request.body as Record<string, unknown>;

beforeEach(async () => {
  activateBaseLocale();
  resetServerStore();
  resetPermissionStore();
  channelPendingNonces.clear();
  serverPendingNonces.clear();
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await signInAs('u1');
  seedStore();
  unread.markChannelAsRead.mockClear();
  shell.navigateTo.mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('channel changes', () => {
  it('shows a new channel at once under its nonce and swaps in the real one', async () => {
    let pendingRow: Channel | undefined;
    const requests = installFetch((request) => {
      pendingRow = serverStoreState.channels.find((item) => item.id === bodyOf(request).nonce);
      return json({ success: true, channel: { id: 'c9', serverId: 's1', name: 'news', type: 'text' } });
    });
    const result = await createChannel({ name: 'news', type: 'text', serverId: 's1' });
    expect(pendingRow).toMatchObject({ name: 'news', description: '', isNsfw: false, termsText: '', termsRequired: false });
    expect(result).toMatchObject({ success: true, channelId: 'c9' });
    expect(serverStoreState.channels.map((item) => item.id)).toEqual(['c1', 'c2', 'c9']);
    expect(bodyOf(requests[0])).toMatchObject({ name: 'news', type: 'text', serverId: 's1', nonce: expect.stringMatching(/^\d+_[0-9a-z]{9}$/) });
    expect(serverStoreState.isCreatingChannel).toBe(false);
  });

  it('removes the optimistic channel and its nonce when the back end refuses', async () => {
    installFetch(() => json({ error: 'MISSING_PERMISSIONS', message: 'You need the Manage Channels permission' }, 403));
    const result = await createChannel({ name: 'news', type: 'text', serverId: 's1' });
    expect(result).toEqual({ success: false, error: 'You need the Manage Channels permission' });
    expect(serverStoreState.channels.map((item) => item.id)).toEqual(['c1', 'c2']);
    expect(channelPendingNonces.size).toBe(0);
    expect(serverStoreState.error).toBe('You need the Manage Channels permission');
  });

  it('puts the old name back in the list and the selection when a rename fails', async () => {
    let shownDuringRequest = '';
    installFetch(() => {
      shownDuringRequest = serverStoreState.currentChannel?.name ?? '';
      return json({ error: 'MISSING_PERMISSIONS', message: 'Refused' }, 403);
    });
    const result = await updateChannel('c1', { name: 'renamed' });
    expect(shownDuringRequest).toBe('renamed');
    expect(result).toEqual({ success: false, error: 'Refused' });
    expect(serverStoreState.channels.find((item) => item.id === 'c1')?.name).toBe('general');
    expect(serverStoreState.currentChannel?.name).toBe('general');
    expect(channelPendingNonces.size).toBe(0);
  });

  it('sends only the changed fields of a channel update', async () => {
    const requests = installFetch(() => json({ success: true, channel: { ...general, name: 'hall', slowModeSeconds: 5 } }));
    await updateChannel('c1', { name: 'hall', slowModeSeconds: 5, topic: 'not sent' });
    expect(Object.keys(bodyOf(requests[0])).sort()).toEqual(['channelId', 'name', 'nonce', 'serverId', 'slowModeSeconds']);
    expect(serverStoreState.currentChannel).toMatchObject({ name: 'hall', slowModeSeconds: 5 });
  });

  it('puts a channel back where it was when its deletion fails', async () => {
    installFetch(() => json({ message: 'Refused' }, 403));
    const result = await deleteChannel('c1');
    expect(result).toEqual({ success: false, error: 'Refused' });
    expect(serverStoreState.channels.map((item) => item.id)).toEqual(['c1', 'c2']);
    expect(channelPendingNonces.size).toBe(0);
  });

  it('forgets the nonce of a deletion once its echo had time to arrive', async () => {
    vi.useFakeTimers();
    installFetch(() => json({ success: true }));
    expect(await deleteChannel('c1')).toEqual({ success: true });
    expect(serverStoreState.currentChannel).toBeNull();
    expect(localStorage.getItem('currentChannelId')).toBe('');
    expect(channelPendingNonces.size).toBe(1);
    vi.advanceTimersByTime(NONCE_ECHO_GRACE_MS);
    expect(channelPendingNonces.size).toBe(0);
  });

  it.each([
    ['no user', async () => {
      const { authState } = await import('../auth/authState.ts');
      authState.isAuthenticated = false;
    }, 'Not authenticated'],
    ['no server', async () => setCurrentServer(null), 'No server selected'],
  ])('refuses to change a channel with %s', async (_name, arrange, error) => {
    const requests = installFetch(() => json({}));
    await arrange();
    expect(await deleteChannel('c1')).toEqual({ success: false, error });
    expect(requests).toHaveLength(0);
  });
});

describe('selection', () => {
  it('takes a known channel id like its record, and ignores an unknown one', () => {
    setCurrentChannel(null);
    setCurrentChannel('c1');
    expect(serverStoreState.currentChannel?.id).toBe('c1');
    setCurrentChannel('nope');
    expect(serverStoreState.currentChannel?.id).toBe('c1');
    expect(JSON.parse(localStorage.getItem('kolvan_lastVisitedChannels') ?? '{}')).toEqual({ s1: 'c1' });
  });

  it('marks a text channel read when selected, but not a voice channel', () => {
    setCurrentChannel(lounge);
    expect(unread.markChannelAsRead).not.toHaveBeenCalled();
    setCurrentChannel(general);
    expect(unread.markChannelAsRead).toHaveBeenCalledWith('c1');
  });

  it('does nothing when the current server is selected again, even on a narrow window', () => {
    vi.stubGlobal('innerWidth', 500);
    setCurrentServer({ ...guild });
    expect(serverStoreState.currentChannel?.id).toBe('c1');
  });
});

describe('servers', () => {
  it('makes the creator of a server without an entry its owner, with every permission at once', async () => {
    installFetch(() => json({ success: true, server_id: 's7', invite_code: 'abc' }));
    const result = await createServer({ name: 'New' });
    expect(result).toMatchObject({ success: true, serverId: 's7' });
    expect(serverStoreState.currentServer).toMatchObject({ id: 's7', ownerId: 'u1', inviteCode: 'abc', type: 'public' });
    expect(getUserPermissions('s7')).toBe(ALL_PERMISSIONS);
  });

  it('puts a server back at the end of the list when its deletion fails, and forgets the nonce', async () => {
    installFetch(() => json({ error: 'NOT_SERVER_OWNER', message: 'Only the owner can delete the server' }, 403));
    serverStoreState.servers = [guild, { ...guild, id: 's2', name: 'Other' }];
    const result = await deleteServer('s1');
    expect(result).toEqual({ success: false, error: 'Only the owner can delete the server' });
    expect(serverStoreState.servers.map((server) => server.id)).toEqual(['s2', 's1']);
    expect(serverStoreState.currentServer).toBeNull();
    expect(shell.navigateTo).toHaveBeenCalledWith('/app');
    expect(serverPendingNonces.size).toBe(0);
  });
});

describe('channel lists', () => {
  it.each([
    [
      'a named row wins over a blank one',
      [
        { id: 'a', name: '', updatedAt: '2024-02-01' },
        { id: 'a', name: 'kept', updatedAt: '2024-01-01' },
      ],
      'kept',
    ],
    [
      'of two named rows the later one wins',
      [
        { id: 'a', name: 'old', updatedAt: '2024-01-01' },
        { id: 'a', name: 'new', updatedAt: '2024-03-01' },
      ],
      'new',
    ],
    [
      'on a tie the first row stays',
      [
        { id: 'a', name: 'first', updatedAt: 'not a time' },
        { id: 'a', name: 'second' },
      ],
      'first',
    ],
  ])('%s', (_name, rows, expected) => {
    const channels = dedupeChannels([...rows, { name: 'no id' }] as Channel[], 's1');
    expect(channels.map((item) => item.name)).toEqual([expected]);
  });

  it('fetches the channels of a server whose id needs encoding, once', async () => {
    const requests = installFetch(() => json({ success: true, channels: [{ id: 'x1', name: 'one' }] }));
    expect(await fetchChannels('a/b', true)).toEqual([{ id: 'x1', name: 'one', serverId: 'a/b' }]);
    expect(requests[0].url).toMatch(/\/servers\/a%2Fb\/channels$/);
    await fetchChannels('a/b');
    expect(requests).toHaveLength(1);
  });
});
