import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Answers = Record<string, unknown>;

/** A fake desktop bridge answering commands from a table (an Error rejects). */
function fakeBridge(answers: Answers) {
  const calls: [string, unknown][] = [];
  window.__VELMOR__ = {
    label: 'main',
    invoke: vi.fn(async (command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      const answer = answers[command];
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    listen: () => () => {},
    emit: () => {},
  };
  return calls;
}

async function load() {
  vi.resetModules();
  return await import('./notificationService.ts');
}

const request = { title: 'Anna', body: 'hi', icon: 'https://cdn.test/a.png', tag: 'm1', deepLink: 'velmor://dm/u1?n=m1' };

describe('sendNotification in the desktop shell', () => {
  afterEach(() => {
    delete window.__VELMOR__;
    localStorage.clear();
  });

  it.each([
    ['the rich notification answers true', true, ['show_rich_notification']],
    ['it answers false', false, ['show_rich_notification', 'plugin:notification|notify']],
    ['it fails', new Error('show: no server'), ['show_rich_notification', 'plugin:notification|notify']],
  ])('falls back to the plugin only when %s', async (_name, rich, shown) => {
    const calls = fakeBridge({ 'plugin:notification|is_permission_granted': true, show_rich_notification: rich });
    const service = await load();
    await service.sendNotification(request);
    const made = calls.map(([command]) => command).filter((c) => c !== 'plugin:notification|is_permission_granted');
    expect(made).toEqual(shown);
    expect(calls.find(([c]) => c === 'show_rich_notification')?.[1]).toEqual({
      title: 'Anna',
      body: 'hi',
      iconUrl: 'https://cdn.test/a.png',
      deepLink: 'velmor://dm/u1?n=m1',
    });
    if (shown.length === 2) {
      expect(calls.find(([c]) => c === 'plugin:notification|notify')?.[1]).toEqual({
        options: { title: 'Anna', body: 'hi', icon: 'https://cdn.test/a.png', group: 'm1' },
      });
    }
  });

  it('shows nothing without the permission, and nothing without the plugin', async () => {
    let calls = fakeBridge({ 'plugin:notification|is_permission_granted': false, show_rich_notification: true });
    let service = await load();
    await service.sendNotification(request);
    expect(calls.map(([c]) => c)).toEqual(['plugin:notification|is_permission_granted']);

    calls = fakeBridge({ show_rich_notification: false });
    vi.doMock('./desktopNotificationPlugin.ts', () => {
      throw new Error('no plugin');
    });
    try {
      service = await load();
      await service.sendNotification(request);
      expect(calls).toEqual([]);
      expect(await service.getPermissionStatus()).toBe('unknown');
      expect(await service.requestPermission()).toBe('denied');
    } finally {
      vi.doUnmock('./desktopNotificationPlugin.ts');
    }
  });

  it('keeps the denied flag: set by a refused request, cleared by a grant', async () => {
    fakeBridge({ 'plugin:notification|is_permission_granted': false, 'plugin:notification|request_permission': 'denied' });
    let service = await load();
    expect(await service.getPermissionStatus()).toBe('default');
    expect(await service.requestPermission()).toBe('denied');
    expect(localStorage.getItem('velmor-notif-denied')).toBe('true');
    expect(await service.getPermissionStatus()).toBe('denied');

    fakeBridge({ 'plugin:notification|is_permission_granted': true });
    service = await load();
    expect(await service.getPermissionStatus()).toBe('granted');
    expect(localStorage.getItem('velmor-notif-denied')).toBeNull();
  });

  it('opens the settings only when the host answers true', async () => {
    for (const [answer, opened] of [
      [true, true],
      [false, false],
      [new Error('gone'), false],
    ] as const) {
      fakeBridge({ open_notification_settings: answer });
      const service = await load();
      expect(await service.openNotificationSettings()).toBe(opened);
    }
  });
});

describe('sendNotification in a browser', () => {
  let shown: { title: string; options: NotificationOptions; onclick: (() => void) | null; close: () => void }[];

  beforeEach(() => {
    shown = [];
    class FakeNotification {
      static permission: NotificationPermission = 'granted';
      static requestPermission = vi.fn(async () => 'granted' as NotificationPermission);
      onclick: (() => void) | null = null;
      close = vi.fn();
      constructor(title: string, options: NotificationOptions) {
        shown.push(Object.assign(this, { title, options }) as never);
      }
    }
    vi.stubGlobal('Notification', FakeNotification);
  });
  afterEach(() => vi.unstubAllGlobals());

  it('shows a silent notification whose click focuses, calls back and closes', async () => {
    const service = await load();
    const onClick = vi.fn();
    await service.sendNotification({ title: '', tag: 't1', onClick });
    expect(shown).toHaveLength(1);
    expect(shown[0].title).toBe('Velmor');
    expect(shown[0].options).toEqual({ body: '', icon: '/favicon.ico', tag: 't1', silent: true });
    shown[0].onclick?.();
    expect(onClick).toHaveBeenCalledOnce();
    expect(shown[0].close).toHaveBeenCalled();
  });

  it('answers the browser permission without asking again once decided', async () => {
    const service = await load();
    (Notification as unknown as { permission: string }).permission = 'denied';
    expect(await service.requestPermission()).toBe('denied');
    expect(Notification.requestPermission).not.toHaveBeenCalled();
    (Notification as unknown as { permission: string }).permission = 'default';
    expect(await service.requestPermission()).toBe('granted');
    expect(await service.getPermissionStatus()).toBe('default');
  });
});
