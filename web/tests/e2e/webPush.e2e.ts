// Web push in Chromium through a push-service stand-in. Headless Chromium
// reaches no push service, so the page's `PushManager` hands out subscriptions
// on a loopback HTTPS service of this test (its certificate made at test time
// and trusted by the back end through NODE_EXTRA_CA_CERTS), holding the keys
// of the receiving end. The service takes the back end's VAPID-signed,
// RFC 8291-encrypted POST, decrypts it, and this test hands the payload to the
// client's real service worker through DevTools' `ServiceWorker.deliverPushMessage`
// with no window of the client open. Chromium shows the worker's notification
// on a private session bus served by dunst (on a display of its own), where
// dunst's default action is a real click: the worker opens the conversation.
import { spawnSync } from 'node:child_process';
import { createPublicKey, verify } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { startPushService, type Delivery, type PushService } from '../../../backend/tests/push-service.ts';
import { TEST_PASSWORD } from './api.ts';
import { testAccounts, type Account } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { HOOK_PAGE } from './browser.ts';
import { poll } from './desktop.ts';
import { type NotificationDesk, startNotificationDesk } from './notificationDesk.ts';

const TOOLS = ['Xvfb', 'dbus-daemon', 'dunst', 'dunstctl'];
const missing = TOOLS.filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
if (missing.length) console.log(`[webPush] skipped: missing ${missing.join(', ')}`);

const baseURL = inject('baseURL');
const STEP_MS = 20_000;
/** Where the page's stand-in `PushManager` keeps its one subscription. */
const STAND_IN_KEY = 'velmor-test-push-stand-in';
const PUSH_SUB_ID_KEY = 'velmor-web-push-sub-id';

requireTestBuild();

interface StandInSubscription {
  endpoint: string;
  p256dhKey: string;
  authKey: string;
}

/**
 * The page's push manager on the stand-in: `subscribe` hands out the next of the
 * test's subscriptions (and notes the application-server key it was given),
 * `getSubscription` answers the current one, `unsubscribe` drops it. Kept in
 * the origin's storage, as the browser keeps a subscription across pages.
 */
function installPushStandIn({ subscriptions, key }: { subscriptions: StandInSubscription[]; key: string }) {
  if (typeof PushManager === 'undefined') return;
  type State = { used: number; current: number | null; serverKeys: string[] };
  const read = (): State => {
    try {
      return { used: 0, current: null, serverKeys: [], ...JSON.parse(localStorage.getItem(key) ?? '{}') };
    } catch {
      return { used: 0, current: null, serverKeys: [] };
    }
  };
  const write = (state: State) => localStorage.setItem(key, JSON.stringify(state));
  const bytes = (text: string) => Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4)), (c) => c.charCodeAt(0)).buffer;
  const base64Url = (source: BufferSource) => {
    const view = source instanceof ArrayBuffer ? new Uint8Array(source) : new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
    return btoa(String.fromCharCode(...view)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  const wrap = (sub: StandInSubscription) => ({
    endpoint: sub.endpoint,
    expirationTime: null,
    options: { userVisibleOnly: true },
    getKey: (name: string) => bytes(name === 'p256dh' ? sub.p256dhKey : sub.authKey),
    toJSON: () => ({ endpoint: sub.endpoint, keys: { p256dh: sub.p256dhKey, auth: sub.authKey } }),
    unsubscribe: async () => {
      write({ ...read(), current: null });
      return true;
    },
  });
  PushManager.prototype.getSubscription = async function () {
    const state = read();
    return (state.current === null ? null : wrap(subscriptions[state.current])) as unknown as PushSubscription | null;
  };
  PushManager.prototype.subscribe = async function (options?: PushSubscriptionOptionsInit) {
    const serverKey = options?.applicationServerKey;
    if (!serverKey || typeof serverKey === 'string') throw new DOMException('An application server key is required.', 'InvalidAccessError');
    const state = read();
    if (state.current === null) {
      if (state.used >= subscriptions.length) throw new DOMException('The test has no subscription left.', 'AbortError');
      state.current = state.used++;
    }
    state.serverKeys.push(base64Url(serverKey));
    write(state);
    return wrap(subscriptions[state.current]) as unknown as PushSubscription;
  };
}

/** The VAPID header's token checked with the key it names; answers that key and the claims. */
function checkVapid(delivery: Delivery): { key: string; claims: { aud: string; exp: number; sub: string } } {
  const header = String(delivery.headers.authorization ?? '');
  const match = /^vapid t=([\w-]+\.[\w-]+)\.([\w-]+), k=([\w-]+)$/.exec(header);
  if (!match) throw new Error(`no VAPID authorization: "${header}"`);
  const [, signed, signature, key] = match;
  const point = Buffer.from(key, 'base64url');
  const publicKey = createPublicKey({
    key: { kty: 'EC', crv: 'P-256', x: point.subarray(1, 33).toString('base64url'), y: point.subarray(33, 65).toString('base64url') },
    format: 'jwk',
  });
  expect(verify('sha256', Buffer.from(signed), { key: publicKey, dsaEncoding: 'ieee-p1363' }, Buffer.from(signature, 'base64url'))).toBe(true);
  return { key, claims: JSON.parse(Buffer.from(signed.split('.')[1], 'base64url').toString()) };
}

/** The worker's global scope, as far as these checks read it. */
type WorkerSelf = { registration: ServiceWorkerRegistration };

describe.skipIf(missing.length > 0)('web push through a push-service stand-in', () => {
  const scratch = mkdtempSync(path.join(tmpdir(), 'velmor-web-push-'));
  let desk: NotificationDesk | undefined;
  const savedBus = process.env.DBUS_SESSION_BUS_ADDRESS;
  let env: NodeJS.ProcessEnv = {};
  let service: PushService;
  let backend: TestBackend;
  const { call, registerAccount, signIn, closeAll } = testAccounts(() => backend);

  beforeAll(async () => {
    service = await startPushService();
    writeFileSync(path.join(scratch, 'push-ca.pem'), service.ca);
    backend = await startBackend(baseURL, { NODE_EXTRA_CA_CERTS: path.join(scratch, 'push-ca.pem') });

    // dunst on a display and a private session bus of this test; Chromium shows its notifications there.
    desk = await startNotificationDesk(scratch, '800x600', process.env);
    env = desk.env;
    const address = desk.address;
    // The browsers this file starts inherit the bus.
    process.env.DBUS_SESSION_BUS_ADDRESS = address;
  }, 120_000);

  afterAll(async () => {
    if (savedBus === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
    else process.env.DBUS_SESSION_BUS_ADDRESS = savedBus;
    await closeAll();
    await backend?.stop();
    await service?.close();
    desk?.stop();
    rmSync(scratch, { recursive: true, force: true });
  }, 30_000);

  const nameOf = (account: Account) => `User ${account.email.split('@')[0]}`;
  const displayed = () => Number(spawnSync('dunstctl', ['count', 'displayed'], { env }).stdout.toString().trim() || '0');

  /** A signed-in browser whose push manager is the stand-in, on the dashboard until the subscription is registered. */
  async function subscribedClient(account: Account, subscriptions: StandInSubscription[]) {
    const page = await signIn(account, baseURL);
    const context = page.context();
    await context.grantPermissions(['notifications'], { origin: baseURL });
    await context.addInitScript(installPushStandIn, { subscriptions, key: STAND_IN_KEY });
    await page.goto(`${baseURL}/dashboard`);
    await poll('the subscription registered with the back end', () => page.evaluate((key) => localStorage.getItem(key), PUSH_SUB_ID_KEY), STEP_MS);
    return { page, context };
  }

  /** The id DevTools knows the client's worker registration by, from a session that outlives the page's documents. */
  async function workerRegistration(context: BrowserContext, page: Page) {
    const cdp = await context.newCDPSession(page);
    const registrations: { registrationId: string; scopeURL: string; isDeleted: boolean }[] = [];
    cdp.on('ServiceWorker.workerRegistrationUpdated', (event) => registrations.push(...event.registrations));
    await cdp.send('ServiceWorker.enable');
    const id = await poll('the worker registration', async () => registrations.find((r) => r.scopeURL === `${baseURL}/` && !r.isDeleted)?.registrationId);
    return { cdp, id };
  }

  it('delivers a direct message as a notification of the worker, whose click opens the conversation', { timeout: 180_000 }, async () => {
    const [anna, ben] = [await registerAccount('anna'), await registerAccount('ben')];
    await befriend(anna, ben);
    const subscription = service.subscription('anna');
    const { page, context } = await subscribedClient(anna, [subscription]);
    const serverKey = (await call<{ publicKey: string }>('GET', '/api/push/vapid-public-key')).publicKey;
    const standIn = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), STAND_IN_KEY)) ?? '{}');
    expect(standIn.serverKeys).toEqual([serverKey]);
    const { cdp, id } = await workerRegistration(context, page);

    // No window of the client stays open: the worker then shows the push itself.
    await page.goto('about:blank');
    await call('POST', '/send_message', { isDirect: true, receiverId: anna.userId, content: `lunch at <@${anna.userId}>'s?` }, ben.token);

    const delivery = await service.next('anna', STEP_MS);
    expect(delivery.headers['content-encoding']).toBe('aes128gcm');
    const vapid = checkVapid(delivery);
    expect(vapid.key).toBe(serverKey);
    expect(vapid.claims.aud).toBe(service.origin);
    const pushed = JSON.parse(delivery.payload);
    expect(pushed).toMatchObject({
      body: `lunch at @${anna.email.split('@')[0]}'s?`,
      data: { type: 'dm_message', channelId: ben.userId, senderId: ben.userId },
    });

    await cdp.send('ServiceWorker.deliverPushMessage', { origin: baseURL, registrationId: id, data: delivery.payload });
    const worker = context.serviceWorkers().find((w) => w.url() === `${baseURL}/sw.js`)!;
    expect(worker).toBeDefined();
    const shown = await poll('the worker notification', async () => {
      const list = await worker.evaluate(async () =>
        (await (self as unknown as WorkerSelf).registration.getNotifications()).map((n) => ({ title: n.title, body: n.body, tag: n.tag, data: n.data as unknown })),
      );
      return list.length ? list : undefined;
    });
    expect(shown).toEqual([{ title: pushed.title, body: pushed.body, tag: pushed.tag, data: pushed.data }]);
    expect(pushed.title).toContain(nameOf(ben));

    // dunst's default action is the user's click: the worker opens the conversation with Ben.
    await poll('the notification on the bus', async () => displayed() > 0);
    const opened = context.waitForEvent('page', { predicate: (p) => p.url().includes('/dm/'), timeout: STEP_MS });
    spawnSync('dunstctl', ['action', '0'], { env });
    const conversation = await opened;
    expect(new URL(conversation.url()).pathname).toBe(`/dm/${ben.userId}`);
    await conversation.getByTestId('dm-header-name').filter({ hasText: nameOf(ben) }).waitFor({ timeout: STEP_MS });
    await expect.poll(() => worker.evaluate(async () => (await (self as unknown as WorkerSelf).registration.getNotifications()).length), { timeout: STEP_MS }).toBe(0);
  });

  it('withdraws the subscription on sign-out, and the next user of the browser registers anew', { timeout: 180_000 }, async () => {
    const [cora, dev, eli] = [await registerAccount('cora'), await registerAccount('dev'), await registerAccount('eli')];
    await befriend(eli, cora);
    await befriend(eli, dev);
    const first = service.subscription('cora');
    const second = service.subscription('dev');
    const { page } = await subscribedClient(cora, [first, second]);
    const firstId = await page.evaluate((key) => localStorage.getItem(key), PUSH_SUB_ID_KEY);

    await page.evaluate(() => window.__velmorTest!.logout());
    await expect.poll(() => page.evaluate((key) => localStorage.getItem(key), PUSH_SUB_ID_KEY)).toBeNull();
    // The back end forgot it (the test's own token for Cora outlives the browser's session).
    expect((await subscriptionsOf(cora)).subscriptions).toEqual([]);

    await page.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.__velmorTest !== undefined);
    expect(await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: dev.email, password: TEST_PASSWORD })).toBe(true);
    await page.goto(`${baseURL}/dashboard`);
    const secondId = await poll('the next user registered', () => page.evaluate((key) => localStorage.getItem(key), PUSH_SUB_ID_KEY), STEP_MS);
    expect(secondId).not.toBe(firstId);
    const standIn = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), STAND_IN_KEY)) ?? '{}');
    expect(standIn).toMatchObject({ used: 2, current: 1 });
    expect((await subscriptionsOf(dev)).subscriptions).toEqual([expect.objectContaining({ id: secondId, endpoint: second.endpoint })]);

    // Eli writes to both: only Dev's browser hears of it, on its own endpoint.
    await call('POST', '/send_message', { isDirect: true, receiverId: cora.userId, content: 'for cora' }, eli.token);
    await call('POST', '/send_message', { isDirect: true, receiverId: dev.userId, content: 'for dev' }, eli.token);
    expect(JSON.parse((await service.next('dev', STEP_MS)).payload)).toMatchObject({ body: 'for dev', data: { channelId: eli.userId } });
    expect(service.deliveries.filter((d) => d.path === '/push/cora')).toEqual([]);
  });

  const subscriptionsOf = (account: Account) => call<{ subscriptions: { id: string; endpoint: string }[] }>('GET', '/api/push/subscriptions', undefined, account.token);

  /** Friends before anyone subscribes, so that the request and its acceptance push nothing to the stand-in. */
  async function befriend(a: Account, b: Account) {
    await call('POST', '/friends/add', { friendId: b.userId, message: '' }, a.token);
    await call('POST', '/friends/requests/accept', { senderId: a.userId }, b.token);
  }
});
