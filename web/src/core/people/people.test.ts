import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetServerStore } from '../serverStore/index.ts';
import { installFetch, json, signInAs, type RecordedRequest } from '../testing/fakes.ts';
import { IDLE_CHECK_MS, startIdleDetection, stopIdleDetection } from './idle.ts';
import { presenceState, resetPresence, resyncPresenceSnapshot, updatePresence } from './presence.ts';
import { handlePresenceUpdate } from './presenceProcessor.ts';

beforeEach(async () => {
  resetPresence();
  resetServerStore();
  sessionStorage.clear();
  await signInAs('me');
});
afterEach(() => vi.useRealTimers());

describe('presence updates', () => {
  it.each([
    ['going offline clears the activity it does not carry', { isOnline: false, statusType: 'offline' }, null],
    ['an ended activity clears the rest of it', { activityName: null }, null],
    ['a status change keeps the activity', { statusType: 'idle', isOnline: true }, 'Chess'],
  ])('%s', (_case, update, activityType) => {
    handlePresenceUpdate({ userId: 'u2', isOnline: true, statusType: 'online', activityName: 'Chess', activityType: 'Chess', activityAppId: 'a1' });
    handlePresenceUpdate({ userId: 'u2', serverId: 's1', _seq: 9, ...update });
    const record = presenceState.presenceMap.u2;
    expect(record.activityType).toBe(activityType);
    expect(record).not.toHaveProperty('serverId');
    expect(record).not.toHaveProperty('_seq');
  });
});

describe('the presence snapshot', () => {
  const friends = { success: true, friends: [{ userId: 'f1', statusType: 'dnd', statusText: 'busy' }, { userId: 'both', statusType: 'online' }] };
  const conversations = {
    success: true,
    conversations: [{ otherUser: { id: 'c1', statusType: 'idle' } }, { otherUser: { id: 'both', statusType: 'offline' } }],
  };

  it('rebuilds from friends over conversations; users updated live meanwhile keep their state', async () => {
    presenceState.presenceMap = { gone: { userId: 'gone', isOnline: true }, me: { userId: 'me', statusType: 'invisible' } };
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    installFetch(async (request: RecordedRequest) => {
      await gate;
      return json(request.url.includes('/friends/list?limit=500') ? friends : conversations);
    });
    const rebuilding = resyncPresenceSnapshot('me');
    updatePresence('f1', { isOnline: false, statusType: 'offline' });
    release();
    await rebuilding;
    const map = presenceState.presenceMap;
    expect(Object.keys(map).sort()).toEqual(['both', 'c1', 'f1', 'me']);
    expect(map.both).toMatchObject({ isOnline: true, statusType: 'online' });
    expect(map.c1).toMatchObject({ isOnline: true, statusType: 'idle' });
    expect(map.f1).toMatchObject({ isOnline: false, statusType: 'offline' });
    expect(map.me).toMatchObject({ statusType: 'invisible' });
  });

  it('merges what arrived when one request fails', async () => {
    presenceState.presenceMap = { kept: { userId: 'kept', isOnline: true } };
    installFetch((request) => (request.url.includes('/friends/') ? json({ message: 'down' }, 500) : json(conversations)));
    await resyncPresenceSnapshot('me');
    expect(Object.keys(presenceState.presenceMap).sort()).toEqual(['both', 'c1', 'kept']);
  });
});

describe('idle detection', () => {
  let reports: boolean[];
  let visibility: DocumentVisibilityState;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
    reports = [];
    visibility = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    installFetch((request) => {
      if (request.url.endsWith('/api/users/status/activity')) reports.push((request.body as { idle: boolean }).idle);
      return json({ success: true });
    });
  });
  afterEach(() => stopIdleDetection());

  const minutes = async (count: number) => {
    for (let i = 0; i < count; i += 1) await vi.advanceTimersByTimeAsync(IDLE_CHECK_MS);
  };

  it('reports active at the first check and every 5 minutes, then idle after 10 minutes without input while visible', async () => {
    startIdleDetection('me');
    await minutes(1);
    expect(reports).toEqual([false]);
    await minutes(9);
    expect(reports).toEqual([false, false]);
    await minutes(1);
    expect(reports).toEqual([false, false, true]);
    await minutes(5);
    expect(reports).toEqual([false, false, true]);
    document.dispatchEvent(new Event('keydown'));
    await vi.advanceTimersByTimeAsync(0);
    expect(reports).toEqual([false, false, true, false]);
  });

  it('reports idle 2 minutes after the tab was hidden', async () => {
    startIdleDetection('me');
    visibility = 'hidden';
    document.dispatchEvent(new Event('visibilitychange'));
    await minutes(3);
    expect(reports).toEqual([false, true]);
  });

  it('reports nothing while the user chose "dnd"', async () => {
    presenceState.presenceMap = { me: { userId: 'me', statusType: 'dnd', isOnline: true } };
    startIdleDetection('me');
    await minutes(15);
    expect(reports).toEqual([]);
  });
});
