// Messages end to end: two users signed in from two browsers with the realtime
// layer running, against the local back end, read through the message store
// of a test build (`window.__velmorTest.messageStore()`). A message reaches
// the other user once and is stored once by its sender (whichever of the send
// answer and the realtime echo comes first); a channel the user is not
// viewing counts its unread messages until it is acknowledged; and when the
// back end goes away from the sender (a loopback relay in front of it), the
// outgoing queue's retries, or the user's resend once the copies are marked
// failed, deliver every message exactly once.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { HOOK_PAGE, launchBrowser, type TestBrowser } from './browser.ts';
import { backendApi, TEST_PASSWORD, type TestAccount } from './api.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { startRelay, type Relay } from './outage.ts';
import { uniqueId } from './app.ts';
import type {} from '../../src/core/testHooks.types.ts';

const testBaseURL = inject('baseURL');
const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';
const PASSWORD = TEST_PASSWORD;
/** Bound of every wait for something the back end sends (a socket that was cut may wait seconds to reconnect). */
const EVENT_TIMEOUT_MS = 20_000;
/** The queue waits 200, 400 and 800 ms between its attempts: an outage of about a second ends before the last one. */
const SHORT_OUTAGE_MS = 1000;

let backend: TestBackend;
let relay: Relay;
const browsers: TestBrowser[] = [];

type Account = TestAccount;

let owner: Account;
let member: Account;
let serverId: string;
let general: string;
/** The sender, whose back end goes through the relay. */
let pageA: Page;
let pageB: Page;

const { call, registerAccount } = backendApi(() => backend.url);

/** A browser of its own, talking to `url`, with the realtime layer running and the account signed in. */
async function signIn(account: Account, url: string): Promise<Page> {
  const browser = await launchBrowser();
  browsers.push(browser);
  await browser.context.addInitScript(({ key, url }) => localStorage.setItem(key, url), { key: TEST_BACKEND_STORAGE_KEY, url });
  const page = await browser.newPage();
  await page.goto(`${testBaseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  // The sign-in page connects no socket of its own accord; this test wants the connection.
  await page.evaluate(() => (window.__velmorTest!.setClientBoot(true), window.__velmorTest!.realtime.start()));
  expect(await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: account.email, password: PASSWORD })).toBe(true);
  await page.waitForFunction((id) => window.__velmorTest!.dataStores().loadedServers.includes(id), serverId, { timeout: EVENT_TIMEOUT_MS });
  return page;
}

/** Opens a channel in a page (its first page loaded) and counts it as on screen. */
async function view(page: Page, channelId: string): Promise<void> {
  await page.evaluate((id) => window.__velmorTest!.messageAction('setActiveChannel', [id]), channelId);
  await page.evaluate((id) => window.__velmorTest!.messageAction('markViewing', [id]), channelId);
  await page.waitForFunction((id) => window.__velmorTest!.messageStore().channels[id]?.ready === true, channelId);
}

/** Starts sends in a page without waiting for them (the page keeps running them). */
async function sendInBackground(page: Page, contents: string[]): Promise<void> {
  await page.evaluate(
    ({ channelId, serverId, contents }) => {
      for (const content of contents) void window.__velmorTest!.messageAction('sendMessage', [{ channelId, serverId, content }]);
    },
    { channelId: general, serverId, contents },
  );
}

async function windowOf(page: Page, channelId = general): Promise<Record<string, unknown>[]> {
  return (await page.evaluate(() => window.__velmorTest!.messageStore())).channels[channelId]?.messages ?? [];
}

/** Waits until every content is in the page's window as a real (not optimistic) message. */
async function waitForMessages(page: Page, contents: string[]): Promise<void> {
  await page.waitForFunction(
    ({ channelId, contents }) => {
      const messages = window.__velmorTest!.messageStore().channels[channelId]?.messages ?? [];
      return contents.every((content) => messages.some((message) => message.content === content && !message._optimistic));
    },
    { channelId: general, contents },
    { timeout: EVENT_TIMEOUT_MS, polling: 50 },
  );
}

/** Waits until the page's socket delivered the realtime echo of every content. */
async function waitForEchoes(page: Page, contents: string[]): Promise<void> {
  await page.waitForFunction(
    (contents) => {
      const events = window.__velmorTest!.realtime.events().filter((entry) => entry.event === 'MESSAGE_CREATE');
      return contents.every((content) => events.some((entry) => (entry.payload as { content?: string }).content === content));
    },
    contents,
    { timeout: EVENT_TIMEOUT_MS, polling: 50 },
  );
}

/** The channel's history as the back end stores it. */
async function storedContents(channelId = general): Promise<string[]> {
  const answer = await call<{ messages: { content: string }[] }>('GET', `/api/messages/${channelId}?limit=100`, undefined, owner.token);
  return answer.messages.map((message) => message.content);
}

/** Each content is there exactly once. */
function expectOnce(list: unknown[], contents: string[]): void {
  for (const content of contents) expect(list.filter((item) => item === content), content).toHaveLength(1);
}

beforeAll(async () => {
  if (!existsSync(path.join(inject('distDir'), '__test__'))) {
    throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
  backend = await startBackend(testBaseURL);
  relay = await startRelay(backend.url);
  owner = await registerAccount('sender');
  member = await registerAccount('reader');
  const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Harbour' }, owner.token);
  serverId = created.server_id;
  await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, member.token);
  const { channels } = await call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, owner.token);
  general = channels.find((channel) => channel.type === 'text')!.id;

  pageA = await signIn(owner, relay.url);
  pageB = await signIn(member, backend.url);
  await view(pageA, general);
  await view(pageB, general);
}, 90_000);

// A failed first try of a test may have left the relay down: the second one starts with it up.
// Texts carry a mark of their own, so that a second try counts its own messages only.
beforeEach(() => relay?.up());

afterAll(async () => {
  await Promise.all(browsers.map((browser) => browser.close()));
  await relay?.close();
  await backend?.stop();
});

describe('messages between two signed-in users', () => {
  it("stores the other user's message once, and the sender's own once despite the answer and the echo", async () => {
    const tag = uniqueId();
    const [ahoyB, ahoyA] = [`ahoy from B ${tag}`, `ahoy from A ${tag}`];
    const own = [ahoyB, ahoyA];
    const fromB = (await pageB.evaluate(
      ({ channelId, serverId, content }) => window.__velmorTest!.messageAction('sendMessage', [{ channelId, serverId, content }]),
      { channelId: general, serverId, content: ahoyB },
    )) as { success: boolean };
    expect(fromB.success).toBe(true);
    await waitForMessages(pageA, [ahoyB]);

    await sendInBackground(pageA, [ahoyA]);
    await waitForMessages(pageA, [ahoyA]);
    await waitForEchoes(pageA, [ahoyA]);
    await waitForMessages(pageB, [ahoyA]);

    for (const page of [pageA, pageB]) {
      const listed = await windowOf(page);
      expectOnce(listed.map((message) => message.content), [ahoyB, ahoyA]);
      expect(listed.some((message) => own.includes(String(message.content)) && message._optimistic)).toBe(false);
    }
    expect((await pageA.evaluate(() => window.__velmorTest!.messageStore())).channels[general].pendingNonces).toEqual([]);
  }, 60_000);

  it('counts unread messages in a channel the user is not viewing, until an acknowledgement clears them', async () => {
    // A channel of this try's own: it starts with nothing unread, whatever a failed first try left.
    const side = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: `side-${uniqueId()}` }, owner.token)).channel.id;
    await pageA.waitForFunction(
      ({ serverId, side }) => (window.__velmorTest!.dataStores().serverChannels[serverId] ?? []).some((channel) => channel.id === side),
      { serverId, side },
      { timeout: EVENT_TIMEOUT_MS },
    );
    const unreadOfA = async () => (await pageA.evaluate(() => window.__velmorTest!.dataStores())).unreadCounts[side] ?? 0;
    const waitForUnread = (count: number) =>
      pageA.waitForFunction(
        ({ side, count }) => (window.__velmorTest!.dataStores().unreadCounts[side] ?? 0) === count,
        { side, count },
        { timeout: EVENT_TIMEOUT_MS, polling: 50 },
      );
    for (const content of ['side 1', 'side 2']) await call('POST', '/send_message', { channelId: side, serverId, content }, member.token);
    await waitForUnread(2);

    await pageA.evaluate((id) => window.__velmorTest!.messageAction('markChannelAsRead', [id]), side);
    expect(await unreadOfA()).toBe(0);
    const backEnd = await call<{ count: number }>('GET', `/api/unread/channel/${side}`, undefined, owner.token);
    expect(backEnd.count).toBe(0);

    // The channel was not marked unread: the next message counts again.
    await call('POST', '/send_message', { channelId: side, serverId, content: 'side 3' }, member.token);
    await waitForUnread(1);
  }, 60_000);
});

describe('the outgoing queue against a back end that goes away from the sender', () => {
  it('delivers each of three messages once when the back end is away for about a second', async () => {
    const tag = uniqueId();
    const contents = [1, 2, 3].map((n) => `short outage ${n} ${tag}`);
    const own = contents;
    relay.down();
    await sendInBackground(pageA, contents);
    await new Promise((resolve) => setTimeout(resolve, SHORT_OUTAGE_MS));
    const refused = relay.refused();
    relay.up();

    await waitForMessages(pageA, contents);
    expect(refused).toBeGreaterThanOrEqual(contents.length);
    await waitForEchoes(pageA, contents);
    await waitForMessages(pageB, contents);
    for (const page of [pageA, pageB]) {
      const listed = await windowOf(page);
      expectOnce(listed.map((message) => message.content), contents);
      expect(listed.some((message) => own.includes(String(message.content)) && (message._optimistic || message._status === 'failed'))).toBe(false);
    }
    expectOnce(await storedContents(), contents);
  }, 60_000);

  it('marks the copies failed after a longer outage, and a resend delivers each once', async () => {
    const tag = uniqueId();
    const contents = [1, 2, 3].map((n) => `long outage ${n} ${tag}`);
    const own = contents;
    relay.down();
    await sendInBackground(pageA, contents);
    await pageA.waitForFunction(
      ({ channelId, contents }) => {
        const messages = window.__velmorTest!.messageStore().channels[channelId].messages;
        return contents.every((content) => messages.some((message) => message.content === content && message._status === 'failed'));
      },
      { channelId: general, contents },
      { timeout: EVENT_TIMEOUT_MS },
    );
    relay.up();

    const failed = (await windowOf(pageA)).filter((message) => message._status === 'failed' && contents.includes(String(message.content)));
    expect(failed.map((message) => message.content)).toEqual(contents);
    for (const copy of failed) {
      const result = (await pageA.evaluate((tempId) => window.__velmorTest!.messageAction('retryMessage', [tempId]), String(copy._tempId))) as {
        success: boolean;
      };
      expect(result.success).toBe(true);
    }

    await waitForEchoes(pageA, contents);
    await waitForMessages(pageB, contents);
    for (const page of [pageA, pageB]) {
      const listed = await windowOf(page);
      expectOnce(listed.map((message) => message.content), contents);
      expect(listed.some((message) => own.includes(String(message.content)) && message._optimistic)).toBe(false);
    }
    expectOnce(await storedContents(), contents);
    expect((await pageA.evaluate(() => window.__velmorTest!.messageStore())).queue).toEqual({ queued: 0, active: 0, retrying: 0 });
  }, 60_000);
});
