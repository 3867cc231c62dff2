import { describe, expect, it, vi } from 'vitest';
import { onActivate, onInstall, onNotificationClick, onPush, type WorkerScope, type WorkerWindow } from './serviceWorker.ts';

function fakeScope(windows: Partial<WorkerWindow>[] = []) {
  const shown: [string, Record<string, unknown>][] = [];
  const opened: string[] = [];
  const caches = new Set(['old-a', 'old-b']);
  const list = windows.map((w) => ({
    url: 'https://app.test/servers',
    focused: false,
    focus: vi.fn(async () => {}),
    postMessage: vi.fn(),
    ...w,
  }));
  const scope: WorkerScope = {
    caches: { keys: async () => [...caches], delete: async (key) => caches.delete(key) },
    clients: {
      matchAll: vi.fn(async () => list),
      openWindow: vi.fn(async (url: string) => void opened.push(url)),
      claim: vi.fn(async () => {}),
    },
    registration: { showNotification: async (title, options) => void shown.push([title, options]) },
    skipWaiting: vi.fn(async () => {}),
    origin: 'https://app.test',
  };
  return { scope, shown, opened, caches, list };
}

const payload = JSON.stringify({ title: 'Anna', body: 'hi', tag: 'm1', data: { type: 'dm_message', channelId: 'u1' } });

describe('the service worker', () => {
  it('clears every cache at install and activation, then takes over', async () => {
    const { scope, caches } = fakeScope();
    await onInstall(scope);
    expect(caches.size).toBe(0);
    expect(scope.skipWaiting).toHaveBeenCalled();
    caches.add('again');
    await onActivate(scope);
    expect(caches.size).toBe(0);
    expect(scope.clients.claim).toHaveBeenCalled();
  });

  it('shows a push only while no window of the client has the focus', async () => {
    const focused = fakeScope([{ focused: false }, { focused: true }]);
    await onPush(focused.scope, payload);
    expect(focused.shown).toEqual([]);

    const background = fakeScope([{ focused: false }]);
    await onPush(background.scope, payload);
    expect(background.shown).toEqual([
      [
        'Anna',
        {
          body: 'hi',
          icon: '/images/icon.png',
          badge: '/images/badge.png',
          tag: 'm1',
          data: { type: 'dm_message', channelId: 'u1' },
          actions: [
            { action: 'open', title: 'Open' },
            { action: 'dismiss', title: 'Dismiss' },
          ],
        },
      ],
    ]);
  });

  it.each([
    ['plain text', 'just text', { title: 'Velmor', body: 'just text', tag: 'velmor-notification' }],
    ['JSON without texts', JSON.stringify({ data: { type: 'friend_request' } }), { title: 'Velmor', body: 'New message received', tag: 'friend_request' }],
  ])('a push of %s gets the defaults', async (_n, text, expected) => {
    const { scope, shown } = fakeScope();
    await onPush(scope, text);
    expect(shown[0][0]).toBe(expected.title);
    expect(shown[0][1]).toMatchObject({ body: expected.body, tag: expected.tag });
    await onPush(scope, null);
    expect(shown).toHaveLength(1);
  });

  it.each([
    [{ serverId: 's1', channelId: 'c1' }, '/servers/s1/channels/c1'],
    [{ serverId: 's/1', channelId: 'c1' }, '/'],
    [{ type: 'dm_message', channelId: 'u1' }, '/dm/u1'],
    [{ type: 'friend_request', channelId: 'u1' }, '/'],
    [{ type: 'dm_message', channelId: '../x' }, '/'],
  ])('a click without a window opens the page of %j: %s', async (data, url) => {
    const { scope, opened } = fakeScope();
    const close = vi.fn();
    await onNotificationClick(scope, { data, close }, '');
    expect(close).toHaveBeenCalled();
    expect(opened).toEqual([url]);
  });

  it('a click focuses an open window of the origin and posts it the data; "dismiss" only closes', async () => {
    const { scope, opened, list } = fakeScope([{ url: 'https://elsewhere.test/' }, { url: 'https://app.test/dm/u2' }]);
    await onNotificationClick(scope, { data: { serverId: 's1', channelId: 'c1' }, close: vi.fn() }, 'open');
    expect(opened).toEqual([]);
    expect(list[1].focus).toHaveBeenCalled();
    expect(list[1].postMessage).toHaveBeenCalledWith({ type: 'NOTIFICATION_CLICK', data: { serverId: 's1', channelId: 'c1' } });
    expect(list[0].postMessage).not.toHaveBeenCalled();
    const close = vi.fn();
    await onNotificationClick(scope, { data: {}, close }, 'dismiss');
    expect(close).toHaveBeenCalled();
    expect(list[1].postMessage).toHaveBeenCalledOnce();
  });
});
