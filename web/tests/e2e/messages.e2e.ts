// Sending through the outgoing queue in a real browser against the local back
// end, with the back end taken away from the browser for a while: every
// message reaches the back end and the sender's buffer exactly once, after
// the queue's own retries or after the user's resend.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, type TestBrowser } from './browser.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { startRelay, type Relay } from './outage.ts';
import type {} from '../../src/core/testHooks.types.ts';

const testBaseURL = inject('baseURL');
const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';
/** The queue waits 200, 400 and 800 ms between its attempts: an outage of about a second ends before the last one. */
const SHORT_OUTAGE_MS = 1000;

let backend: TestBackend;
let relay: Relay;
let browser: TestBrowser;
let page: Page;
let serverId: string;
let channelId: string;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeAll(async () => {
  if (!existsSync(path.join(inject('distDir'), '__test__'))) {
    throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
  backend = await startBackend(testBaseURL);
  relay = await startRelay(backend.url);
  browser = await launchBrowser();
  await browser.context.addInitScript(({ key, url }) => localStorage.setItem(key, url), { key: TEST_BACKEND_STORAGE_KEY, url: relay.url });
  page = await browser.newPage();
  await page.goto(`${testBaseURL}/auth.html`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);

  const id = Date.now().toString(36);
  const registered = await page.evaluate(
    (id) => window.__velmorTest!.register(`sender${id}@example.test`, 'correct horse battery', `Sender ${id}`, `sender${id}`, null, 1990),
    id,
  );
  expect(registered).toEqual({ success: true, autoLoggedIn: true });
  const created = (await page.evaluate(() => window.__velmorTest!.serverAction('createServer', [{ name: 'Outage drills' }]))) as {
    success: boolean;
    serverId: string;
  };
  expect(created.success).toBe(true);
  serverId = created.serverId;
  const stores = await page.evaluate(() => window.__velmorTest!.dataStores());
  channelId = String(stores.serverChannels[serverId].find((channel) => channel.type === 'text')?.id);

  await page.evaluate((id) => window.__velmorTest!.messageAction('setActiveChannel', [id]), channelId);
  await page.waitForFunction((id) => window.__velmorTest!.messageStore().channels[id]?.ready === true, channelId);
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await relay?.close();
  await backend?.stop();
});

/** Starts sends without waiting for them (the page keeps running them). */
async function sendInBackground(contents: string[]): Promise<void> {
  await page.evaluate(
    ({ channelId, serverId, contents }) => {
      for (const content of contents) void window.__velmorTest!.messageAction('sendMessage', [{ channelId, serverId, content }]);
    },
    { channelId, serverId, contents },
  );
}

async function windowMessages(): Promise<Record<string, unknown>[]> {
  const store = await page.evaluate(() => window.__velmorTest!.messageStore());
  return store.channels[channelId].messages;
}

/** The channel's history as the back end stores it. */
async function storedContents(): Promise<string[]> {
  const token = (await page.evaluate(() => window.__velmorTest!.session())).jwt;
  const response = await fetch(`${backend.url}/api/messages/${channelId}?limit=100`, { headers: { Authorization: `Bearer ${token}` } });
  const body = (await response.json()) as { messages: { content: string }[] };
  return body.messages.map((message) => message.content);
}

function count(list: unknown[], value: string): number {
  return list.filter((item) => item === value).length;
}

describe('the outgoing queue against a back end that goes away', () => {
  it('delivers each of three messages once when the back end is away for about a second', async () => {
    const contents = ['short outage 1', 'short outage 2', 'short outage 3'];
    relay.down();
    await sendInBackground(contents);
    await sleep(SHORT_OUTAGE_MS);
    const refused = relay.refused();
    relay.up();

    await page.waitForFunction(
      ({ channelId, contents }) => {
        const messages = window.__velmorTest!.messageStore().channels[channelId].messages;
        return contents.every((content) => messages.some((message) => message.content === content && !message._optimistic));
      },
      { channelId, contents },
    );
    expect(refused).toBeGreaterThanOrEqual(contents.length);
    const listed = await windowMessages();
    for (const content of contents) expect(count(listed.map((message) => message.content), content)).toBe(1);
    expect(listed.some((message) => message._status === 'failed')).toBe(false);
    const stored = await storedContents();
    for (const content of contents) expect(count(stored, content)).toBe(1);
  });

  it('marks the copies failed after a longer outage, and a resend delivers each once', async () => {
    const contents = ['long outage 1', 'long outage 2', 'long outage 3'];
    relay.down();
    await sendInBackground(contents);
    await page.waitForFunction(
      ({ channelId, contents }) => {
        const messages = window.__velmorTest!.messageStore().channels[channelId].messages;
        return contents.every((content) => messages.some((message) => message.content === content && message._status === 'failed'));
      },
      { channelId, contents },
    );
    relay.up();

    const failed = (await windowMessages()).filter((message) => message._status === 'failed');
    expect(failed.map((message) => message.content)).toEqual(contents);
    for (const copy of failed) {
      const result = (await page.evaluate((tempId) => window.__velmorTest!.messageAction('retryMessage', [tempId]), String(copy._tempId))) as {
        success: boolean;
      };
      expect(result.success).toBe(true);
    }

    const listed = await windowMessages();
    for (const content of contents) expect(count(listed.map((message) => message.content), content)).toBe(1);
    expect(listed.some((message) => message._optimistic)).toBe(false);
    const stored = await storedContents();
    for (const content of contents) expect(count(stored, content)).toBe(1);
    expect((await page.evaluate(() => window.__velmorTest!.messageStore())).queue).toEqual({ queued: 0, active: 0, retrying: 0 });
  });
});
