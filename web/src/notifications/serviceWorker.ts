// The service worker's handlers, apart from the worker's global scope so that
// tests drive them with fake `self`, `clients` and `registration`. The worker
// caches nothing (every request goes to the network); it shows a push only
// while no window of the client has the focus, and routes clicks to an open
// window or a new one.

const SAFE_ID = /^[A-Za-z0-9_-]{1,64}$/;
const safe = (value: unknown): value is string => typeof value === 'string' && SAFE_ID.test(value);

export interface PushMessage {
  title: string;
  body: string;
  tag: string;
  data: Record<string, unknown>;
}

/** What the worker needs of its global scope. */
export interface WorkerScope {
  caches: { keys(): Promise<string[]>; delete(key: string): Promise<boolean> };
  clients: {
    matchAll(options: { type: 'window'; includeUncontrolled: boolean }): Promise<readonly WorkerWindow[]>;
    openWindow(url: string): Promise<unknown>;
    claim(): Promise<void>;
  };
  registration: { showNotification(title: string, options: Record<string, unknown>): Promise<void> };
  skipWaiting(): Promise<void>;
  origin: string;
}

export interface WorkerWindow {
  url: string;
  focused: boolean;
  focus(): Promise<unknown>;
  postMessage(message: unknown): void;
}

export async function clearCaches(scope: Pick<WorkerScope, 'caches'>): Promise<void> {
  const keys = await scope.caches.keys();
  await Promise.all(keys.map((key) => scope.caches.delete(key)));
}

export async function onInstall(scope: WorkerScope): Promise<void> {
  await clearCaches(scope);
  await scope.skipWaiting();
}

export async function onActivate(scope: WorkerScope): Promise<void> {
  await clearCaches(scope);
  await scope.clients.claim();
}

/** The notification of a push's data text; plain text gives "Velmor" and the text. */
export function parsePush(text: string): PushMessage {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = null;
  }
  if (!parsed || typeof parsed !== 'object') {
    return { title: 'Velmor', body: text, tag: 'velmor-notification', data: {} };
  }
  const p = parsed as Record<string, unknown>;
  const data = p.data && typeof p.data === 'object' ? (p.data as Record<string, unknown>) : {};
  const str = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);
  return {
    title: str(p.title) ?? 'Velmor',
    body: str(p.body) ?? 'New message received',
    tag: str(p.tag) ?? str(data.type) ?? 'velmor-notification',
    data,
  };
}

export async function onPush(scope: WorkerScope, text: string | null): Promise<void> {
  if (text === null) return;
  const message = parsePush(text);
  const windows = await scope.clients.matchAll({ type: 'window', includeUncontrolled: true });
  if (windows.some((w) => w.focused)) return; // the page shows its own notification
  await scope.registration.showNotification(message.title, {
    body: message.body,
    icon: '/images/icon.png',
    badge: '/images/badge.png',
    tag: message.tag,
    data: message.data,
    actions: [
      { action: 'open', title: 'Open' },
      { action: 'dismiss', title: 'Dismiss' },
    ],
  });
}

/** The page a click opens when no window of the client is there. */
export function clickTarget(data: Record<string, unknown>): string {
  if (safe(data.serverId) && safe(data.channelId)) return `/servers/${data.serverId}/channels/${data.channelId}`;
  if (data.type === 'dm_message' && safe(data.channelId)) return `/dm/${data.channelId}`;
  return '/';
}

export async function onNotificationClick(
  scope: WorkerScope,
  notification: { data?: unknown; close(): void },
  action: string,
): Promise<void> {
  notification.close();
  if (action === 'dismiss') return;
  const data = notification.data && typeof notification.data === 'object' ? (notification.data as Record<string, unknown>) : {};
  const windows = await scope.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const own = windows.find((w) => {
    try {
      return new URL(w.url).origin === scope.origin;
    } catch {
      return false;
    }
  });
  if (own) {
    await own.focus();
    own.postMessage({ type: 'NOTIFICATION_CLICK', data });
    return;
  }
  await scope.clients.openWindow(clickTarget(data));
}
