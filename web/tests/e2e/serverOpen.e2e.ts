// Opening a server sends what its view needs together: the channel's newest
// page and the member list's first window go out before the server's view is
// in the document, and the member panel, when it mounts, asks for nothing
// more. The page records each fetch and each socket frame it sends, and the
// moment the server view and the member panel are put into the document.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account } from './accounts.ts';
import { bootSplashGone, browserFor, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { HOOK_PAGE } from './browser.ts';
import { TEST_PASSWORD } from './api.ts';
import { serverWithMembers } from './messageListPage.ts';

const baseURL = inject('baseURL');
const WAIT_MS = 15_000;

requireTestBuild();

let backend: TestBackend;
const api = testAccounts(() => backend);
let browser: TestBrowser;
let owner: Account;
let serverId: string;
let general: string;

interface Recorded {
  sent: { at: number; what: string }[];
  shown: Record<string, number>;
}

declare global {
  interface Window {
    __openRecord?: Recorded;
  }
}

/** Installed before the page's scripts: records requests, socket frames and when the server view and member panel appear. */
function recordOpen(): void {
  const record: Recorded = { sent: [], shown: {} };
  window.__openRecord = record;
  const fetchBefore = window.fetch;
  window.fetch = function (input: RequestInfo | URL, init?: RequestInit) {
    record.sent.push({ at: performance.now(), what: `fetch ${input instanceof Request ? input.url : String(input)}` });
    return fetchBefore.call(this, input, init);
  };
  const sendBefore = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data: string | ArrayBufferLike | Blob | ArrayBufferView) {
    if (typeof data === 'string') record.sent.push({ at: performance.now(), what: `socket ${data}` });
    return sendBefore.call(this, data);
  };
  // Noted as the element is put into the document, before any effect of the commit that put it there runs.
  const note = () => {
    for (const id of ['server-page', 'member-list']) {
      if (record.shown[id] === undefined && document.querySelector(`[data-testid="${id}"]`)) record.shown[id] = performance.now();
    }
  };
  const appendBefore = Node.prototype.appendChild;
  const insertBefore = Node.prototype.insertBefore;
  Node.prototype.appendChild = function <T extends Node>(this: Node, node: T): T {
    const result = appendBefore.call(this, node) as T;
    if (this.isConnected) note();
    return result;
  };
  Node.prototype.insertBefore = function <T extends Node>(this: Node, node: T, child: Node | null): T {
    const result = insertBefore.call(this, node, child) as T;
    if (this.isConnected) note();
    return result;
  };
}

beforeAll(async () => {
  backend = await startBackend(baseURL);
  owner = await api.registerAccount('opener');
  ({ serverId, general } = await serverWithMembers(api, owner, []));
  await api.call('POST', '/api/dev/seed-members', { serverId, count: 30 }, owner.token);
  browser = await browserFor(backend.url);
  await browser.context.addInitScript(() => localStorage.setItem('velmor-open-in-app-dismissed', String(Date.now())));
  await browser.context.addInitScript(recordOpen);
  const first = await browser.newPage();
  await first.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await first.waitForFunction(() => window.__velmorTest !== undefined);
  expect(await first.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: owner.email, password: TEST_PASSWORD })).toBe(true);
  await first.close();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await backend?.stop();
});

/** A fresh page of the signed-in browser at `path`, its boot splash gone. */
async function pageAt(path: string): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(`${baseURL}${path}`);
  await bootSplashGone(page);
  return page;
}

/** Waits for the member panel's rows, then answers what the page sent for the open and when its view appeared. */
async function openFigures(page: Page) {
  await page.getByTestId('member-list').locator('[data-member-row]').first().waitFor({ timeout: WAIT_MS });
  await page.waitForFunction((id) => window.__velmorTest!.messageStore().channels[id]?.ready === true, general, { timeout: WAIT_MS });
  const record = (await page.evaluate(() => window.__openRecord!)) as Recorded;
  const pages = record.sent.filter((entry) => entry.what.startsWith('fetch') && entry.what.includes(`/api/messages/${general}?`) && entry.what.includes('page=1'));
  const members = record.sent.filter((entry) => entry.what.includes('"REQUEST_MEMBER_LIST"') && entry.what.includes(serverId));
  return { pages, members, shown: record.shown };
}

describe('opening a server', () => {
  it('from the rail sends the newest page and the member window before the view is drawn, and the panel asks nothing more', async () => {
    const page = await pageAt('/dashboard');
    try {
      const rail = page.locator(`[data-testid=rail-server][data-server-id="${serverId}"]`);
      await rail.waitFor({ timeout: WAIT_MS });
      // The page's first screen needs no member list: only the open asks for it.
      expect((await page.evaluate(() => window.__openRecord!.sent)).filter((entry) => entry.what.includes('"REQUEST_MEMBER_LIST"'))).toEqual([]);
      await rail.click();
      const { pages, members, shown } = await openFigures(page);
      expect(pages).toHaveLength(1);
      expect(members).toHaveLength(1);
      expect(shown['server-page']).toBeGreaterThan(0);
      expect(pages[0].at).toBeLessThanOrEqual(shown['server-page']);
      expect(members[0].at).toBeLessThanOrEqual(shown['server-page']);
      await expect.poll(() => page.evaluate(() => location.pathname), { timeout: WAIT_MS }).toBe(`/servers/${serverId}/channels/${general}`);
    } finally {
      await page.close();
    }
  });

  it('from a link asks for the newest page and the member window once each', async () => {
    const page = await pageAt(`/servers/${serverId}/channels/${general}`);
    try {
      const { pages, members, shown } = await openFigures(page);
      expect(pages).toHaveLength(1);
      expect(members).toHaveLength(1);
      expect(shown['member-list']).toBeGreaterThan(0);
    } finally {
      await page.close();
    }
  });
});
