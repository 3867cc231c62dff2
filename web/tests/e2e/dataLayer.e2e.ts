// The data layer end to end: two users signed in from two browsers against the
// local back end, read through the stores of a test build
// (`window.__velmorTest.dataStores()`). The bundle alone fills servers,
// channels and permissions; one user's new channel reaches the other live; a
// rename the back end refuses is undone; and a member who sends a request the
// client would never offer them (from a script of their own, over HTTP with a
// socket listening) is refused by the back end, which tells nobody anything;
// signing out empties the stores.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { io, type Socket } from 'socket.io-client';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page, Route } from 'playwright-core';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { PERMISSIONS } from '../../src/core/permissions/model.ts';
import type { DataStoresView } from '../../src/core/testHooks.types.ts';

const testBaseURL = inject('baseURL');
/** Bound of every wait for something the back end sends. */
const EVENT_TIMEOUT_MS = 10_000;

beforeAll(() => {
  if (!existsSync(path.join(inject('distDir'), '__test__'))) {
    throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
});

let backend: TestBackend;
const sockets: Socket[] = [];
const { send, call, registerAccount, signIn: signInAt, closeAll } = testAccounts(() => backend);
const signIn = (account: Account): Promise<Client> => signInAt(account, testBaseURL);

beforeAll(async () => {
  backend = await startBackend(testBaseURL);
});
afterAll(async () => {
  for (const socket of sockets) socket.close();
  await closeAll();
  await backend?.stop();
});

const stores = (page: Page): Promise<DataStoresView> => page.evaluate(() => window.__velmorTest!.dataStores());

const channelsOf = async (page: Page, serverId: string) =>
  ((await stores(page)).serverChannels[serverId] ?? []).map((channel) => ({ id: String(channel.id), name: String(channel.name) }));

const can = (page: Page, serverId: string, name: string, channelId?: string) =>
  page.evaluate(({ serverId, name, channelId }) => window.__velmorTest!.hasPermission(serverId, name, channelId), { serverId, name, channelId });

/** Waits until a page's store holds the channel under the name. */
async function waitForChannel(page: Page, serverId: string, channelId: string, name: string): Promise<void> {
  await page.waitForFunction(
    ({ serverId, channelId, name }) =>
      (window.__velmorTest!.dataStores().serverChannels[serverId] ?? []).some((channel) => channel.id === channelId && channel.name === name),
    { serverId, channelId, name },
    { timeout: EVENT_TIMEOUT_MS, polling: 50 },
  );
}

/** A socket of the member's own, authenticated with their token, recording every event it gets. */
async function memberSocket(token: string): Promise<{ events: { event: string; payload: Record<string, unknown> }[]; bundle: Record<string, unknown> }> {
  const socket = io(backend.url, { transports: ['websocket'], reconnection: false, forceNew: true });
  sockets.push(socket);
  const events: { event: string; payload: Record<string, unknown> }[] = [];
  socket.onAny((event: string, payload: Record<string, unknown>) => events.push({ event, payload }));
  const bundle = await new Promise<Record<string, unknown>>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('The member socket got no session bundle')), EVENT_TIMEOUT_MS);
    socket.on('authenticated', (answer: { success?: boolean; message?: string }) => {
      if (answer?.success !== true) reject(new Error(`The member socket was refused: ${answer?.message}`));
    });
    socket.on('SESSION_READY', (payload: Record<string, unknown>) => {
      clearTimeout(timer);
      resolve(payload);
    });
    socket.on('connect', () => socket.emit('authenticate', { jwt: token }));
    socket.on('connect_error', (error) => reject(error));
  });
  return { events, bundle };
}

describe('the data layer against the local back end', () => {
  it('fills, keeps live and rolls back the stores of two signed-in users, and the back end refuses what a member may not do', async () => {
    // The owner's server, with #news where @everyone may not send, joined by a plain member.
    const owner = await registerAccount('owner');
    const member = await registerAccount('member');
    const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Harbour' }, owner.token);
    const serverId = created.server_id;
    const news = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'news' }, owner.token)).channel.id;
    await call('PUT', `/channels/${news}/permissions/role/@everyone`, { allow: 0, deny: PERMISSIONS.SEND_MESSAGES }, owner.token);
    await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, member.token);
    const backendChannels = async () =>
      (await call<{ channels: { id: string; name: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, owner.token)).channels
        .map((channel) => ({ id: channel.id, name: channel.name }))
        .sort((a, b) => a.id.localeCompare(b.id));
    const expectedChannels = await backendChannels();
    expect(expectedChannels.map((channel) => channel.name)).toContain('news');

    // 1. Signing in fills servers, channels and permissions from the session bundle alone.
    const ownerPage = await signIn(owner);
    const memberPage = await signIn(member);
    for (const page of [ownerPage, memberPage]) {
      await page.waitForFunction((id) => window.__velmorTest!.dataStores().loadedServers.includes(id), serverId, { timeout: EVENT_TIMEOUT_MS });
      const view = await stores(page);
      expect(view.servers.map((server) => server.id)).toEqual([serverId]);
      expect([...(await channelsOf(page, serverId))].sort((a, b) => a.id.localeCompare(b.id))).toEqual(expectedChannels);
      expect(view.permissionSeeds).toHaveProperty(serverId);
      expect(view.userPermissions[serverId]).toHaveProperty('server');
      // Nothing about servers or channels was asked over REST: the sign-in page's reachability probe, sign-in,
      // profile, account status, the screening statuses of the bundle's servers, and the people side's own
      // reads (notification settings, and the friends and conversations behind presence).
      expect(page.backendPaths).toContain('/api/auth/login');
      const ownReads = /^\/(api\/status|api\/auth\/(login|status)|get_profile|api\/servers\/screening\/bulk-status|api\/notifications\/preferences|friends\/list|api\/dm\/conversations)$/;
      expect(page.backendPaths.filter((route) => !ownReads.test(route))).toEqual([]);
    }
    const general = expectedChannels.find((channel) => channel.name !== 'news')!.id;
    const permissionsOf = (page: Page) =>
      Promise.all([
        can(page, serverId, 'MANAGE_CHANNELS'),
        can(page, serverId, 'SEND_MESSAGES', general),
        can(page, serverId, 'SEND_MESSAGES', news),
        can(page, serverId, 'VIEW_CHANNELS', news),
      ]);
    expect(await permissionsOf(ownerPage)).toEqual([true, true, true, true]);
    expect(await permissionsOf(memberPage)).toEqual([false, true, false, true]);

    // 2. A channel the owner creates arrives live in the member's store, and once in the owner's.
    const made = (await ownerPage.evaluate(
      (serverId) => window.__velmorTest!.serverAction('createChannel', [{ name: 'harbour-log', type: 'text', serverId }]),
      serverId,
    )) as { success: boolean; channelId: string };
    expect(made).toMatchObject({ success: true });
    await waitForChannel(memberPage, serverId, made.channelId, 'harbour-log');
    expect(await can(memberPage, serverId, 'SEND_MESSAGES', made.channelId)).toBe(true);
    // The owner's echo (carrying its nonce) was applied once: no second row and no optimistic row left.
    await expect
      .poll(async () => (await ownerPage.evaluate(() => window.__velmorTest!.realtime.events())).some((entry) => entry.event === 'CHANNEL_CREATE'), {
        timeout: EVENT_TIMEOUT_MS,
      })
      .toBe(true);
    const ownerRows = (await channelsOf(ownerPage, serverId)).filter((channel) => channel.name === 'harbour-log');
    expect(ownerRows).toEqual([{ id: made.channelId, name: 'harbour-log' }]);

    // 3. A rename the back end refuses shows at once and is undone when the refusal comes.
    const [serverRecord] = (await stores(ownerPage)).servers;
    await ownerPage.evaluate((server) => window.__velmorTest!.serverAction('setCurrentServer', [server]), serverRecord);
    let releaseRename!: () => void;
    const renameHeld = new Promise<Route>((resolve) =>
      ownerPage.route(`${backend.url}/update_channel`, (route) => {
        if (route.request().method() !== 'POST') return route.continue();
        resolve(route);
        return new Promise<void>((done) => (releaseRename = done)).then(() => route.continue());
      }),
    );
    const tooLong = 'x'.repeat(101);
    const renamed = ownerPage.evaluate(
      ({ id, name }) => window.__velmorTest!.serverAction('updateChannel', [id, { name }]),
      { id: made.channelId, name: tooLong },
    );
    await renameHeld;
    expect(await channelsOf(ownerPage, serverId)).toContainEqual({ id: made.channelId, name: tooLong });
    releaseRename();
    expect(await renamed).toEqual({ success: false, error: '"name" must be at most 100 characters.' });
    expect(await channelsOf(ownerPage, serverId)).toContainEqual({ id: made.channelId, name: 'harbour-log' });
    expect(await channelsOf(memberPage, serverId)).toContainEqual({ id: made.channelId, name: 'harbour-log' });
    await ownerPage.unroute(`${backend.url}/update_channel`);

    // 4. The member's own script: a socket listening as the member, and requests the client never offers them.
    const script = await memberSocket(member.token);
    const seed = ((script.bundle.servers as Record<string, { permission_seed: { ownerId: string } }>)[serverId]).permission_seed;
    expect(seed.ownerId).toBe(owner.userId);
    const refusals = await Promise.all([
      send('POST', '/create_channel', { serverId, name: 'sneaky', type: 'text' }, member.token),
      send('POST', '/update_channel', { serverId, channelId: made.channelId, name: 'hijacked' }, member.token),
      send('POST', '/delete_channel', { serverId, channelId: news }, member.token),
      send('PUT', `/channels/${news}/permissions/role/@everyone`, { allow: PERMISSIONS.SEND_MESSAGES, deny: 0 }, member.token),
      send('POST', '/update_server', { server_id: serverId, name: 'Taken' }, member.token),
    ]);
    for (const refusal of refusals) {
      expect(refusal.status).toBe(403);
      expect(refusal.body.message).toEqual(expect.any(String));
    }
    // A change the owner may make afterwards is the first thing the member hears of this server.
    const after = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'after' }, owner.token)).channel.id;
    await waitForChannel(memberPage, serverId, after, 'after');
    await expect.poll(() => script.events.some((entry) => entry.payload?.id === after), { timeout: EVENT_TIMEOUT_MS }).toBe(true);
    const heard = script.events.filter((entry) => /^(CHANNEL|CATEGORY|SERVER|PERMISSION)_/.test(entry.event));
    expect(heard.map((entry) => [entry.event, entry.payload.id])).toEqual([['CHANNEL_CREATE', after]]);

    const finalChannels = [...expectedChannels, { id: made.channelId, name: 'harbour-log' }, { id: after, name: 'after' }].sort((a, b) =>
      a.id.localeCompare(b.id),
    );
    expect(await backendChannels()).toEqual(finalChannels);
    for (const page of [ownerPage, memberPage]) {
      expect([...(await channelsOf(page, serverId))].sort((a, b) => a.id.localeCompare(b.id))).toEqual(finalChannels);
      expect((await stores(page)).servers.map((server) => server.name)).toEqual(['Harbour']);
      expect(page.errors).toEqual([]);
    }
    expect(await permissionsOf(memberPage)).toEqual([false, true, false, true]);

    // Signing out leaves nothing of the member's servers in the page.
    await memberPage.evaluate(() => window.__velmorTest!.logout());
    await expect
      .poll(async () => {
        const view = await stores(memberPage);
        return { servers: view.servers, channels: view.serverChannels, seeds: view.permissionSeeds };
      }, { timeout: EVENT_TIMEOUT_MS })
      .toEqual({ servers: [], channels: {}, seeds: {} });
  }, 120_000);
});
