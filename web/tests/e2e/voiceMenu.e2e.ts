// The places around a call, between two signed-in pages through the back end's media relay: a
// voice channel's view wears the server's customization; the server's menu in the rail shows a
// voice section only while the user is in a call there (mute, held while a moderator mutes, the
// output volume, disconnect); on a narrow screen the call indicator leads back to the call; a direct
// conversation's profile panel makes room for a call, and its peer tile goes fullscreen and zooms.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { io, type Socket } from 'socket.io-client';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { bootSplashGone, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { MEDIA_FLAGS, voiceServer, voiceView, type VoiceServer } from './voiceServer.ts';

const baseURL = inject('baseURL');
const WAIT_MS = 20_000;
// Screenshots for a person to look at.
const SHOTS = path.resolve(fileURLToPath(import.meta.url), '../../../test-results');

requireTestBuild();

let backend: TestBackend;
const api = testAccounts(() => backend);
let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client;
let server: VoiceServer;
let lobby: string;
const sockets: Socket[] = [];

type VoiceState = { device: { isInCall: boolean; currentCallId: string | null }; media: { selfMute: boolean; serverMuted: boolean } };
const voice = () => voiceView<VoiceState>(pageA);

/** Opens a path of A's page with no call left over and the microphone's own mute cleared. */
async function open(path: string): Promise<void> {
  await pageA.evaluate(() => {
    localStorage.setItem('velmor-open-in-app-dismissed', String(Date.now()));
    localStorage.removeItem('velmor-voice-media-state');
  });
  await pageA.goto(`${baseURL}${path}`);
  await pageA.waitForFunction(() => window.__velmorTest !== undefined, undefined, { timeout: WAIT_MS });
  await bootSplashGone(pageA, WAIT_MS);
  if ((await voice()).device.currentCallId) {
    await pageA.evaluate(() => window.__velmorTest!.voice.leave());
    await expect.poll(async () => (await voice()).device.currentCallId, { timeout: WAIT_MS }).toBeNull();
  }
}

/** The server's menu opened from the rail. */
async function serverMenu() {
  await pageA.locator(`[data-testid=rail-server][data-server-id="${server.serverId}"]`).click({ button: 'right' });
  const menu = pageA.getByTestId('server-menu');
  await menu.waitFor({ timeout: WAIT_MS });
  return menu;
}

async function closeMenu(): Promise<void> {
  await pageA.keyboard.press('Escape');
  await pageA.getByTestId('server-menu').waitFor({ state: 'detached', timeout: WAIT_MS });
}

/** B's own realtime socket, outside any page. */
async function ownerSocket(): Promise<Socket> {
  const socket = io(backend.url, { transports: ['websocket'], reconnection: false, forceNew: true });
  sockets.push(socket);
  await new Promise<void>((resolve, reject) => {
    socket.on('authenticated', (answer: { success?: boolean }) => (answer?.success === true ? resolve() : reject(new Error('refused'))));
    socket.on('connect', () => socket.emit('authenticate', { jwt: b.token }));
    socket.on('connect_error', reject);
  });
  return socket;
}

beforeAll(async () => {
  backend = await startBackend(baseURL);
  a = await api.registerAccount('guest');
  b = await api.registerAccount('host');
  server = await voiceServer(api, b, a, 'Painted Voice', ['Lobby']);
  lobby = server.voice.Lobby;
  await api.call(
    'PUT',
    `/api/servers/${server.serverId}/customization`,
    { chat_bg_color: '#1e2a38', sidebar_bg_gradient: 'linear-gradient(135deg, #667eea, #764ba2)' },
    b.token,
  );
  await api.call('POST', '/friends/add', { friendId: b.userId, message: '' }, a.token);
  await api.call('POST', '/friends/requests/accept', { senderId: a.userId }, b.token);
  pageA = await api.signIn(a, baseURL, MEDIA_FLAGS);
  pageB = await api.signIn(b, baseURL, MEDIA_FLAGS);
}, 120_000);

afterAll(async () => {
  for (const socket of sockets) socket.disconnect();
  await api.closeAll();
  await backend?.stop();
});

describe('around a call', () => {
  it("paints the voice channel's view with the server's customization", { timeout: 60_000 }, async () => {
    await open(`/servers/${server.serverId}/channels/${lobby}`);
    const view = pageA.getByTestId('video-channel');
    await pageA.getByRole('button', { name: 'Join Voice Channel' }).waitFor({ timeout: WAIT_MS });
    await expect.poll(() => view.evaluate((element) => getComputedStyle(element).backgroundColor), { timeout: WAIT_MS }).toBe('rgb(30, 42, 56)');
    const card = view.locator('.video-channel__card');
    expect(await card.evaluate((element) => getComputedStyle(element).backgroundImage)).toContain('linear-gradient');
    await expect.poll(() => view.getAttribute('data-channel-painted')).toBe('true');
    await pageA.screenshot({ path: path.join(SHOTS, 'voice-channel-painted.png') });
  });

  it('shows the voice section in the server menu only while in a call there', { timeout: 120_000 }, async () => {
    await open(`/servers/${server.serverId}/channels/${lobby}`);
    let menu = await serverMenu();
    expect(await menu.getByTestId('server-voice-menu').count()).toBe(0);
    await closeMenu();

    await pageA.getByRole('button', { name: 'Join Voice Channel' }).click();
    await expect.poll(async () => (await voice()).device, { timeout: WAIT_MS }).toMatchObject({ isInCall: true, currentCallId: lobby });

    menu = await serverMenu();
    const section = menu.getByTestId('server-voice-menu');
    await section.getByText('Voice connected').waitFor({ timeout: WAIT_MS });
    expect(await section.getByTestId('server-voice-menu-channel').textContent()).toBe('Lobby');

    // Mute keeps the menu open and turns into Unmute; the microphone follows.
    await section.getByRole('menuitem', { name: 'Mute', exact: true }).click();
    await expect.poll(async () => (await voice()).media.selfMute, { timeout: WAIT_MS }).toBe(true);
    await section.getByRole('menuitem', { name: 'Unmute' }).click();
    await expect.poll(async () => (await voice()).media.selfMute, { timeout: WAIT_MS }).toBe(false);

    const volume = section.getByRole('slider', { name: 'Output volume' });
    await volume.fill('40');
    await section.getByText('40%', { exact: true }).waitFor({ timeout: WAIT_MS });
    await pageA.screenshot({ path: path.join(SHOTS, 'server-menu-voice.png') });

    // A moderator's mute holds the item, with the reason.
    const owner = await ownerSocket();
    const serverMute = (muted: boolean) => owner.emit('serverMuteUser', { jwt: b.token, targetUserId: a.userId, serverId: server.serverId, channelId: lobby, muted });
    try {
      serverMute(true);
      await expect.poll(async () => (await voice()).media.serverMuted, { timeout: WAIT_MS }).toBe(true);
      const held = section.getByTestId('server-voice-menu-mute');
      await expect.poll(() => held.isDisabled(), { timeout: WAIT_MS }).toBe(true);
      expect(await held.getAttribute('title')).toBe('You have been muted by a moderator');
    } finally {
      serverMute(false);
    }
    await expect.poll(async () => (await voice()).media.serverMuted, { timeout: WAIT_MS }).toBe(false);
    await expect.poll(() => section.getByTestId('server-voice-menu-mute').isDisabled(), { timeout: WAIT_MS }).toBe(false);

    // Disconnect closes the menu and leaves the call; the section is gone with it.
    await section.getByRole('menuitem', { name: 'Disconnect' }).click();
    await pageA.getByTestId('server-menu').waitFor({ state: 'detached', timeout: WAIT_MS });
    await expect.poll(async () => (await voice()).device.currentCallId, { timeout: WAIT_MS }).toBeNull();
    menu = await serverMenu();
    expect(await menu.getByTestId('server-voice-menu').count()).toBe(0);
    await closeMenu();
  });

  it('on a narrow screen, the call indicator leads back to the call while its view is off the page', { timeout: 120_000 }, async () => {
    await pageA.setViewportSize({ width: 600, height: 800 });
    try {
      await open(`/servers/${server.serverId}/channels/${lobby}`);
      await pageA.getByRole('button', { name: 'Join Voice Channel' }).click();
      await expect.poll(async () => (await voice()).device, { timeout: WAIT_MS }).toMatchObject({ isInCall: true, currentCallId: lobby });
      await pageA.getByTestId('call-view').waitFor({ timeout: WAIT_MS });
      // The view on the page makes the indicator unneeded (it looks again every second).
      await expect.poll(() => pageA.getByTestId('call-indicator').count(), { timeout: WAIT_MS }).toBe(0);

      // Another page of the client, reached without reloading it.
      await pageA.evaluate((path) => {
        window.history.pushState({}, '', path);
        window.dispatchEvent(new PopStateEvent('popstate'));
      }, `/servers/${server.serverId}/channels/${server.general}`);
      const indicator = pageA.getByRole('region', { name: 'Current call' });
      await indicator.waitFor({ timeout: WAIT_MS });
      await indicator.getByText('Lobby', { exact: true }).waitFor({ timeout: WAIT_MS });
      await indicator.getByText('Connected', { exact: true }).waitFor({ timeout: WAIT_MS });

      await indicator.getByRole('button', { name: 'Minimize call indicator' }).click();
      const back = pageA.getByRole('button', { name: 'Return to the call in Lobby' });
      await back.click({ timeout: WAIT_MS });
      await pageA.waitForURL(`**/servers/${server.serverId}/channels/${lobby}`, { timeout: WAIT_MS });
      await pageA.getByTestId('call-view').waitFor({ timeout: WAIT_MS });
      await back.waitFor({ state: 'detached', timeout: WAIT_MS });
    } finally {
      await pageA.evaluate(() => window.__velmorTest!.voice.leave()).catch(() => undefined);
      await pageA.setViewportSize({ width: 1280, height: 720 });
    }
    await expect.poll(async () => (await voice()).device.currentCallId, { timeout: WAIT_MS }).toBeNull();
  });

  it("closes the conversation's profile panel when a call starts; the user may open it again", { timeout: 90_000 }, async () => {
    await open(`/dm/${b.userId}`);
    await pageA.getByTestId('direct-message').waitFor({ timeout: WAIT_MS });
    const panel = pageA.getByTestId('dm-profile');
    await panel.waitFor({ timeout: WAIT_MS });
    const start = pageA.getByTestId('dm-start-call');
    await start.waitFor({ timeout: WAIT_MS });
    await start.evaluate((button) => (button as HTMLButtonElement).click());
    try {
      await pageA.getByTestId('dm-call-ringing').waitFor({ timeout: WAIT_MS });
      await panel.waitFor({ state: 'detached', timeout: WAIT_MS });
      // The "Calling …" toast sits over the header's right end for a few seconds; the
      // keyboard reaches the button under it.
      await pageA.getByRole('button', { name: 'Show User Info' }).press('Enter');
      await panel.waitFor({ timeout: WAIT_MS });
    } finally {
      await pageA.getByTestId('dm-call-cancel').click({ timeout: WAIT_MS }).catch(() => undefined);
    }
    await pageA.getByTestId('dm-call-ringing').waitFor({ state: 'detached', timeout: WAIT_MS });
  });

  it("a direct call's peer tile goes fullscreen, zooms with the wheel and resets", { timeout: 120_000 }, async () => {
    await pageB.evaluate(() => localStorage.setItem('velmor-open-in-app-dismissed', String(Date.now())));
    await pageB.goto(`${baseURL}/dashboard`);
    await pageB.waitForFunction(() => window.__velmorTest !== undefined, undefined, { timeout: WAIT_MS });
    await open(`/dm/${b.userId}`);
    const start = pageA.getByTestId('dm-start-call');
    await start.waitFor({ timeout: WAIT_MS });
    await start.evaluate((button) => (button as HTMLButtonElement).click());
    try {
      const card = pageB.getByTestId('incoming-call-card');
      await card.getByRole('button', { name: 'Accept Call' }).click({ timeout: WAIT_MS });
      const tile = pageA.getByTestId('dm-call-tile-peer');
      await tile.waitFor({ timeout: WAIT_MS });
      await pageA.screenshot({ path: path.join(SHOTS, 'dm-call-tiles.png') });

      await tile.hover();
      await tile.getByRole('button', { name: 'Fullscreen' }).click();
      await expect.poll(() => tile.getAttribute('class'), { timeout: WAIT_MS }).toContain('dm-call__tile--fullscreen');
      await tile.hover();
      await pageA.mouse.wheel(0, -100);
      await pageA.mouse.wheel(0, -100);
      const reset = tile.getByRole('button', { name: 'Reset zoom' });
      await expect.poll(() => reset.textContent().catch(() => null), { timeout: WAIT_MS }).toBe('150%');
      await pageA.screenshot({ path: path.join(SHOTS, 'dm-call-tile-zoomed.png') });
      await reset.click();
      await reset.waitFor({ state: 'detached', timeout: WAIT_MS });
      await tile.getByRole('button', { name: 'Exit fullscreen' }).click();
      await expect.poll(() => tile.getAttribute('class'), { timeout: WAIT_MS }).not.toContain('dm-call__tile--fullscreen');
    } finally {
      await pageA.evaluate(() => window.__velmorTest!.voice.leave()).catch(() => undefined);
      await pageB.evaluate(() => window.__velmorTest!.voice.leave()).catch(() => undefined);
    }
    await expect.poll(async () => (await voice()).device.currentCallId, { timeout: WAIT_MS }).toBeNull();
  });
});
