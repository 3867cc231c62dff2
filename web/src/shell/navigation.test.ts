import { afterEach, describe, expect, it } from 'vitest';
import { deriveConnectionStatus } from './connection/useConnectionStatus.ts';
import { activeDmState, dmPath, isViewingDm, LAST_VISITED_KEY, resolveChannelForServer, saveLastVisitedChannel } from './navigation.ts';
import { serverStoreState } from '../core/servers/index.ts';
import { type Category as CategoryRecord, type Channel as ChannelRecord, type Server as ServerRecord } from '../core/records/index.ts';

type LooseChannel = { id: string; type?: string; categoryId?: string; position?: number };

afterEach(() => {
  localStorage.clear();
  serverStoreState.servers = [];
  serverStoreState.serverChannels = {};
  serverStoreState.serverCategories = {};
  activeDmState.activeDmUserId = null;
});

function server(channels: LooseChannel[], categories: Array<{ id: string; position?: number }> = [], defaultChannelId?: string) {
  serverStoreState.servers = [{ id: 's', name: 'S', defaultChannelId } as ServerRecord];
  serverStoreState.serverChannels = { s: channels as ChannelRecord[] };
  serverStoreState.serverCategories = { s: categories as CategoryRecord[] };
}

describe('channel of a server', () => {
  it('answers null while the channels are not loaded', () => {
    expect(resolveChannelForServer('s')).toBeNull();
  });

  it.each<[string, LooseChannel[], Array<{ id: string; position?: number }>, string | undefined, string | null, string]>([
    ['only voice channels: the first in list order', [{ id: 'v2', type: 'voice' }, { id: 'v1', type: 'voice' }], [], undefined, null, 'v2'],
    ['a deleted last visit falls back to the default', [{ id: 'a', type: 'text' }, { id: 'd', type: 'text' }], [], 'd', 'gone', 'd'],
    ['a default outside the list is ignored', [{ id: 'a', type: 'text', position: 2 }, { id: 'b', type: 'text', position: 1 }], [], 'zz', null, 'b'],
    [
      'equal positions in the first category keep list order',
      [{ id: 'x', type: 'text', categoryId: 'c2' }, { id: 'p', type: 'text', categoryId: 'c1', position: 1 }, { id: 'q', type: 'text', categoryId: 'c1', position: 1 }],
      [{ id: 'c2', position: 5 }, { id: 'c1', position: 0 }],
      undefined,
      null,
      'p',
    ],
    ['a remembered voice channel wins', [{ id: 't', type: 'text' }, { id: 'v', type: 'voice' }], [], 't', 'v', 'v'],
    ['a text channel under an unknown category is still found', [{ id: 'v', type: 'voice' }, { id: 't', type: 'text', categoryId: 'lost' }], [{ id: 'c' }], undefined, null, 't'],
  ])('%s', (_name, channels, categories, defaultId, lastVisited, expected) => {
    server(channels, categories, defaultId);
    if (lastVisited) saveLastVisitedChannel('s', lastVisited);
    expect(resolveChannelForServer('s')).toBe(expected);
  });

  it('reads a broken last-visited map as empty', () => {
    localStorage.setItem(LAST_VISITED_KEY, '{not json');
    server([{ id: 'a', type: 'text' }]);
    expect(resolveChannelForServer('s')).toBe('a');
  });
});

describe('direct-message routes', () => {
  it('encodes usernames and falls back to the id', () => {
    expect(dmPath({ id: 'u1', username: 'a b#c' })).toBe('/dm/a%20b%23c');
    expect(dmPath({ id: 'u1', username: '   ' })).toBe('/dm/u1');
  });

  it('is viewing a conversation only on a conversation path', () => {
    activeDmState.activeDmUserId = 'u1';
    expect(isViewingDm('u1', '/dm/alice')).toBe(true);
    expect(isViewingDm('u1', '/dashboard')).toBe(false);
    activeDmState.activeDmUserId = null;
    expect(isViewingDm('u2', '/dm/u2')).toBe(true);
  });
});

describe('connection status', () => {
  const base = { isOnline: true, socketConnected: false, attempts: 0, graceOver: false, inWorkingCall: false };
  it.each([
    ['healthy', { socketConnected: true }, { showBanner: false, showOverlay: false, persistentFailure: false }],
    ['a short loss', {}, { showBanner: true, showOverlay: false, persistentFailure: false }],
    ['a long loss', { graceOver: true }, { showBanner: false, showOverlay: true, persistentFailure: false }],
    ['a long loss in a working call', { graceOver: true, inWorkingCall: true }, { showBanner: true, showOverlay: false, persistentFailure: false }],
    ['four failed attempts', { attempts: 4, graceOver: true }, { showBanner: false, showOverlay: true, persistentFailure: true }],
    ['offline', { isOnline: false, socketConnected: true, attempts: 9 }, { showBanner: true, showOverlay: false, persistentFailure: false }],
  ])('%s', (_name, input, expected) => {
    expect(deriveConnectionStatus({ ...base, ...input })).toMatchObject(expected);
  });
});
