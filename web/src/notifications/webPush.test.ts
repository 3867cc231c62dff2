import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const apiFetch = vi.fn();
vi.mock('../core/api/index.ts', () => ({
  apiFetch: (...args: unknown[]) => apiFetch(...args),
  API_ENDPOINTS: {
    WEB_PUSH_VAPID_KEY: '/api/push/vapid-public-key',
    WEB_PUSH_SUBSCRIBE: '/api/push/subscribe',
    WEB_PUSH_UNSUBSCRIBE: (id: string) => `/api/push/subscribe/${id}`,
  },
}));

let existing: { endpoint: string; unsubscribe: () => Promise<boolean> } | null;
const subscribe = vi.fn();

function installBrowser() {
  existing = null;
  subscribe.mockReset().mockImplementation(async (options: { applicationServerKey: Uint8Array }) => {
    expect(Array.from(options.applicationServerKey)).toEqual([251, 255, 191]);
    existing = {
      endpoint: 'https://push.test/e1',
      getKey: (name: string) => new Uint8Array(name === 'p256dh' ? [1, 2, 3] : [4, 5]).buffer,
      unsubscribe: vi.fn(async () => ((existing = null), true)),
    } as never;
    return existing;
  });
  const pushManager = { getSubscription: async () => existing, subscribe };
  const registration = { pushManager };
  vi.stubGlobal('PushManager', class {});
  Object.defineProperty(navigator, 'serviceWorker', {
    configurable: true,
    value: {
      register: vi.fn(async () => registration),
      ready: Promise.resolve(registration),
      getRegistration: async () => registration,
      addEventListener: vi.fn(),
      removeEventListener: vi.fn(),
    },
  });
  vi.stubGlobal('Notification', { permission: 'granted' });
}

describe('web push', () => {
  beforeEach(() => {
    installBrowser();
    localStorage.clear();
    apiFetch.mockReset().mockImplementation(async (url: string) => {
      if (url.endsWith('vapid-public-key')) return { publicKey: '-_-_' };
      if (url === '/api/push/subscribe') return { subscriptionId: 'sub_1' };
      return { success: true };
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (navigator as { serviceWorker?: unknown }).serviceWorker;
  });

  it('subscribes with the decoded key, registers the keys and stores the id; a second call sends nothing', async () => {
    const push = await import('./webPush.ts');
    expect(await push.subscribeToPush()).toBe(true);
    expect(apiFetch).toHaveBeenCalledWith('/api/push/subscribe', {
      method: 'POST',
      body: { endpoint: 'https://push.test/e1', p256dhKey: 'AQID', authKey: 'BAU', userAgent: navigator.userAgent },
    });
    expect(localStorage.getItem('velmor-web-push-sub-id')).toBe('sub_1');
    apiFetch.mockClear();
    expect(await push.subscribeToPush()).toBe(true);
    expect(apiFetch).not.toHaveBeenCalled();
  });

  it('never subscribes without the permission, nor without a key', async () => {
    const push = await import('./webPush.ts');
    vi.stubGlobal('Notification', { permission: 'default' });
    expect(await push.subscribeToPush()).toBe(false);
    vi.stubGlobal('Notification', { permission: 'granted' });
    apiFetch.mockImplementation(async () => ({}));
    expect(await push.subscribeToPush()).toBe(false);
    expect(subscribe).not.toHaveBeenCalled();
  });

  it('a sign-out removes the back end row, unsubscribes the browser and forgets the id, so the next user registers anew', async () => {
    const push = await import('./webPush.ts');
    await push.subscribeToPush();
    await push.withdrawPushRegistration();
    expect(apiFetch).toHaveBeenLastCalledWith('/api/push/subscribe/sub_1', { method: 'DELETE' });
    await push.unsubscribeBrowser();
    expect(existing).toBeNull();
    expect(localStorage.getItem('velmor-web-push-sub-id')).toBeNull();
    apiFetch.mockClear();
    expect(await push.subscribeToPush()).toBe(true);
    expect(apiFetch).toHaveBeenCalledWith('/api/push/subscribe', expect.objectContaining({ method: 'POST' }));
  });

  it('is unsupported in the desktop shell', async () => {
    vi.resetModules();
    window.__VELMOR__ = { label: 'main', invoke: async () => null, listen: () => () => {}, emit: () => {} };
    try {
      const push = await import('./webPush.ts');
      expect(push.isWebPushSupported()).toBe(false);
      expect(await push.subscribeToPush()).toBe(false);
      expect(navigator.serviceWorker.register).not.toHaveBeenCalled();
    } finally {
      delete window.__VELMOR__;
      vi.resetModules();
    }
  });
});
