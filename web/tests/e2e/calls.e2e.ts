// Direct calls between two signed-in pages through the back end's media relay: a call from the
// conversation rings the other user (card, ringtone and notification, or only the banner when
// their conversation is open), an answer connects both, a leave ends both sides and leaves the
// call in the history; a cancelled call can be placed again at once; a decline that cannot reach
// the back end brings the card back. In a voice channel, the "presentation" preset shares the
// screen and the layout turns to focus.
import { beforeAll, describe, expect, inject, it } from 'vitest';
import type { Account, Client } from './accounts.ts';
import { MEDIA_FLAGS, voiceBackend } from './voiceServer.ts';

const baseURL = inject('baseURL');
const WAIT_MS = 20_000;
const CALL_FLAGS = [...MEDIA_FLAGS, '--auto-select-desktop-capture-source=Entire screen'];

const { api } = voiceBackend();
let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client;

type Spied = { notifications: { title: string; body?: string; tag?: string }[]; played: string[] };

/** Records the page's notifications and media plays; the dialog that offers the app stays away. */
function spies(): void {
  localStorage.setItem('velmor-open-in-app-dismissed', String(Date.now()));
  const spied: Spied = { notifications: [], played: [] };
  (window as unknown as { __spied: Spied }).__spied = spied;
  class RecordedNotification {
    static permission = 'granted';
    static requestPermission = async () => 'granted';
    onclick: unknown = null;
    constructor(title: string, options: { body?: string; tag?: string } = {}) {
      spied.notifications.push({ title, body: options.body, tag: options.tag });
    }
    close() {}
  }
  (window as unknown as { Notification: unknown }).Notification = RecordedNotification;
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
    if (this.src) spied.played.push(new URL(this.src).pathname);
    return play.call(this).catch(() => undefined);
  };
}

const spied = (page: Client) => page.evaluate(() => (window as unknown as { __spied: Spied }).__spied);
const deviceOf = (page: Client) => page.evaluate(() => (window.__velmorTest!.voice.state() as { device: { isInCall: boolean; currentCallId: string | null } }).device);

async function open(page: Client, path: string): Promise<void> {
  await page.goto(`${baseURL}${path}`);
  await page.waitForFunction(() => window.__velmorTest !== undefined, undefined, { timeout: WAIT_MS });
}

async function openConversation(page: Client, peer: Account): Promise<void> {
  await open(page, `/dm/${peer.userId}`);
  await page.getByTestId('direct-message').waitFor({ timeout: WAIT_MS });
}

/** A calls B from their conversation and waits until it rings on A's side. */
async function callFromA(): Promise<void> {
  const start = pageA.getByTestId('dm-start-call');
  await start.waitFor({ timeout: WAIT_MS });
  // Pressed through the element itself: right after a cancel the header may still be settling,
  // which Playwright's stability wait can take for a moving target.
  await start.evaluate((button) => (button as HTMLButtonElement).click());
  await pageA.getByTestId('dm-call-ringing').waitFor({ timeout: WAIT_MS });
}

async function cancelFromA(): Promise<void> {
  await pageA.getByTestId('dm-call-cancel').click();
  await pageA.getByTestId('dm-call-ringing').waitFor({ state: 'detached', timeout: WAIT_MS });
  await expect.poll(async () => (await deviceOf(pageA)).currentCallId, { timeout: WAIT_MS }).toBeNull();
}

beforeAll(async () => {
  a = await api.registerAccount('caller');
  b = await api.registerAccount('callee');
  await api.call('POST', '/friends/add', { friendId: b.userId, message: '' }, a.token);
  await api.call('POST', '/friends/requests/accept', { senderId: a.userId }, b.token);
  pageA = await api.signIn(a, baseURL, CALL_FLAGS);
  pageB = await api.signIn(b, baseURL, CALL_FLAGS);
  await pageA.context().addInitScript(spies);
  await pageB.context().addInitScript(spies);
}, 120_000);

describe('direct calls', () => {
  it('ship a ringtone that decodes', async () => {
    await open(pageB, '/dashboard');
    const seconds = await pageB.evaluate(async () => {
      const bytes = await (await fetch('/sounds/ringtone.mp3')).arrayBuffer();
      const context = new AudioContext();
      const decoded = await context.decodeAudioData(bytes);
      await context.close();
      return decoded.duration;
    });
    expect(seconds).toBeGreaterThan(0.2);
  });

  it('ring the other user with a card, the ringtone and a notification; an answer connects both; a leave ends both sides', { timeout: 120_000 }, async () => {
    await openConversation(pageA, b);
    await open(pageB, '/dashboard');
    await callFromA();

    const card = pageB.getByTestId('incoming-call-card');
    await card.waitFor({ timeout: WAIT_MS });
    const callId = await card.getAttribute('data-call-id');
    await expect.poll(async () => (await spied(pageB)).notifications, { timeout: WAIT_MS }).toEqual([
      { title: 'Incoming Call', body: `User ${a.email.split('@')[0]} is calling you`, tag: callId },
    ]);
    await expect.poll(async () => (await spied(pageB)).played, { timeout: WAIT_MS }).toContain('/sounds/ringtone.mp3');

    await card.getByRole('button', { name: 'Accept Call' }).click();
    await pageB.waitForURL(`**/dm/${a.userId}`, { timeout: WAIT_MS });
    for (const page of [pageA, pageB]) {
      await expect.poll(() => page.getByTestId('dm-call-status').textContent().catch(() => null), { timeout: WAIT_MS }).toBe('Connected');
      await page.getByTestId('dm-call-tile-peer').waitFor({ timeout: WAIT_MS });
    }
    expect(await pageA.getByTestId('dm-call-tile-peer').getAttribute('data-identity')).toBe(b.userId);
    expect(await pageB.getByTestId('dm-call-tile-peer').getAttribute('data-identity')).toBe(a.userId);
    expect(await pageB.getByTestId('incoming-call-card').count()).toBe(0);

    // A leaves; B's side sees the peer gone from the call and leaves too; the call stays in the history.
    await pageA.getByTestId('dm-call-panel').getByRole('button', { name: 'Leave call' }).click();
    for (const page of [pageA, pageB]) {
      await page.getByTestId('dm-call').waitFor({ state: 'detached', timeout: WAIT_MS });
      await expect.poll(async () => (await deviceOf(page)).isInCall, { timeout: WAIT_MS }).toBe(false);
      await expect.poll(() => page.getByTestId('call-entry').last().textContent().catch(() => ''), { timeout: WAIT_MS }).toMatch(/^Call (with|from) User /);
    }
  });

  it('ring only as the banner while the caller\'s conversation is open; a cancelled call can be placed again at once', { timeout: 120_000 }, async () => {
    await openConversation(pageB, a);
    const before = (await spied(pageB)).notifications.length;
    await callFromA();
    await pageB.getByTestId('dm-incoming-call').waitFor({ timeout: WAIT_MS });
    expect(await pageB.getByTestId('incoming-call-card').count()).toBe(0);
    expect((await spied(pageB)).notifications.length).toBe(before);
    await cancelFromA();
    await pageB.getByTestId('dm-incoming-call').waitFor({ state: 'detached', timeout: WAIT_MS });

    await callFromA();
    await pageB.getByTestId('dm-incoming-call').waitFor({ timeout: WAIT_MS });
    await cancelFromA();
  });

  it('bring the card back when a decline cannot reach the back end', { timeout: 120_000 }, async () => {
    await open(pageB, '/dashboard');
    await callFromA();
    const card = pageB.getByTestId('incoming-call-card');
    await card.waitFor({ timeout: WAIT_MS });
    await pageB.context().setOffline(true);
    try {
      await card.getByRole('button', { name: 'Decline Call' }).click();
      await pageB.getByText("Couldn't decline the call. Try again.").waitFor({ timeout: WAIT_MS });
      await card.waitFor({ timeout: WAIT_MS });
    } finally {
      await pageB.context().setOffline(false);
    }
    await cancelFromA();
    await card.waitFor({ state: 'detached', timeout: WAIT_MS });
  });
});

describe('the call view of a voice channel', () => {
  it('shares the screen with the "presentation" preset, and the layout turns to focus', { timeout: 120_000 }, async () => {
    const created = await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Stage' }, a.token);
    const serverId = created.server_id;
    const stage = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'Stage', type: 'voice' }, a.token)).channel.id;
    await open(pageA, `/servers/${serverId}/channels/${stage}`);
    const join = pageA.getByRole('button', { name: 'Join Voice Channel' });
    await join.waitFor({ timeout: WAIT_MS });
    await join.click();
    const view = pageA.getByTestId('call-view');
    await view.waitFor({ timeout: WAIT_MS });
    expect(await view.getAttribute('data-layout')).toBe('grid');
    await pageA.getByRole('button', { name: 'Share screen' }).click();
    await pageA.getByTestId('screen-share-modal').locator('[data-preset="presentation"]').click();
    await expect.poll(() => pageA.evaluate(() => (window.__velmorTest!.voice.state() as { isScreenSharing: boolean }).isScreenSharing), { timeout: WAIT_MS }).toBe(true);
    await expect.poll(() => view.getAttribute('data-layout'), { timeout: WAIT_MS }).toBe('focus');
    await pageA.getByTestId('call-focus').waitFor({ timeout: WAIT_MS });
    await pageA.evaluate(() => window.__velmorTest!.voice.leave());
  });
});
