// The message list end to end: two users, each in a browser of their own with
// the realtime layer running, on the message list's test page of a test build
// against the local back end. What one user sends, edits, deletes and reacts
// shows in the other's list; a reply jumps to its parent and highlights it;
// scrolling a 1,000-message channel to its start pages the history in without
// moving what the reader was looking at.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { backendApi, type TestAccount } from './api.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { EVENT_TIMEOUT_MS, openListPage, serverWithMembers, showChannel } from './messageListPage.ts';

requireTestBuild();

const baseURL = inject('baseURL');

let backend: TestBackend;
const api = backendApi(() => backend.url);
const { call, registerAccount } = api;
const browsers: TestBrowser[] = [];
let owner: TestAccount;
let member: TestAccount;
let serverId: string;
let general: string;
let history: string;
let pageA: Page;
let pageB: Page;

async function openList(account: TestAccount, channelId: string): Promise<Page> {
  const { browser, page } = await openListPage(baseURL, backend.url, account, serverId, channelId);
  browsers.push(browser);
  return page;
}

const show = (page: Page, channelId: string) => showChannel(page, serverId, channelId);

const row = (page: Page, text: string) => page.locator('[data-testid="message"]', { hasText: text });

/** Clicks a button of a row's hover action bar. */
async function act(page: Page, text: string, label: string): Promise<void> {
  const target = row(page, text).last();
  await target.hover();
  await target.getByRole('button', { name: label, exact: true }).click();
}

async function send(page: Page, text: string): Promise<void> {
  await page.getByLabel('Message', { exact: true }).fill(text);
  await page.getByLabel('Message', { exact: true }).press('Enter');
}

/** Where a message row sits in the list's view: its top relative to the scroller's top. */
function viewTop(page: Page, messageId: string): Promise<number | null> {
  return page.evaluate((id) => {
    const scroller = document.querySelector('[data-testid="message-list"]')!;
    const element = document.querySelector(`[data-message-id="${id}"]`);
    return element ? element.getBoundingClientRect().top - scroller.getBoundingClientRect().top : null;
  }, messageId);
}

beforeAll(async () => {
  backend = await startBackend(baseURL);
  owner = await registerAccount('writer');
  member = await registerAccount('reader');
  ({ serverId, general } = await serverWithMembers(api, owner, [member]));
  history = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'history' }, owner.token)).channel.id;
  // Two writers in turn: every message is a group of its own, so the list has groups to anchor on.
  await call('POST', '/api/dev/seed-messages', { channelId: history, count: 1000, intervalMs: 1000, senderIds: [owner.userId, member.userId] }, owner.token);

  [pageA, pageB] = await Promise.all([openList(owner, general), openList(member, general)]);
}, 120_000);

afterAll(async () => {
  await Promise.all(browsers.map((browser) => browser.close()));
  await backend?.stop();
});

describe('two users on one channel', () => {
  it('shows what A sends, edits and deletes in B’s list as it happens', async () => {
    await send(pageA, 'first draft of the **plan**');
    await expect.poll(() => row(pageB, 'first draft of the plan').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    expect(await row(pageB, 'first draft of the plan').locator('strong').textContent()).toBe('plan');

    await act(pageA, 'first draft', 'Edit Message');
    await send(pageA, 'final plan');
    await expect.poll(() => row(pageB, 'final plan').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    await expect.poll(() => row(pageB, 'final plan').locator('.mg-edited').count()).toBe(1);
    expect(await row(pageB, 'first draft').count()).toBe(0);

    await act(pageA, 'final plan', 'Delete Message');
    await expect.poll(() => row(pageB, 'final plan').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(0);
    expect(await row(pageA, 'final plan').count()).toBe(0);
    expect(await pageA.evaluate(() => window.__messagesPage!.lastResult())).toEqual({ success: true });
  });

  it('counts B’s reaction in A’s list, and takes it back', async () => {
    await send(pageA, 'react to this');
    await expect.poll(() => row(pageB, 'react to this').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    await act(pageB, 'react to this', 'React with ❤️');
    const pill = row(pageA, 'react to this').locator('[data-testid="reaction"][data-reaction="❤️"]');
    await expect.poll(() => pill.locator('[data-testid="reaction-count"]').textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('1');
    expect(await pill.getAttribute('aria-pressed')).toBe('false');

    const own = row(pageB, 'react to this').locator('[data-testid="reaction"]');
    await expect.poll(() => own.getAttribute('aria-pressed'), { timeout: EVENT_TIMEOUT_MS }).toBe('true');
    await own.click();
    await expect.poll(() => pill.count(), { timeout: EVENT_TIMEOUT_MS }).toBe(0);
  });
});

describe('a 1,000-message channel', () => {
  it('jumps from a reply to its parent and highlights it', async () => {
    await show(pageB, history);
    const parent = (await pageB.evaluate((id) => window.__velmorTest!.messageStore().channels[id].messages, history)).find(
      (message) => message.content === 'Message 960',
    ) as { id: string };
    await call('POST', '/send_message', { channelId: history, serverId, content: 'about that one', replyToId: parent.id }, owner.token);
    const reply = row(pageB, 'about that one');
    await expect.poll(() => reply.count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    // The list stuck to the bottom for the new message; the parent is far above the view.
    await expect.poll(() => pageB.evaluate(() => window.__messagesPage!.atBottom())).toBe(true);
    expect(await reply.locator('[data-testid="reply-reference"]').textContent()).toContain('Message 960');
    const before = await viewTop(pageB, parent.id);
    expect(before).toBeLessThan(0);

    await reply.locator('[data-testid="reply-reference"]').click();
    const target = pageB.locator(`[data-message-id="${parent.id}"]`);
    await expect.poll(() => target.getAttribute('class')).toContain('mg-row-highlight');
    const height = await pageB.evaluate(() => window.__messagesPage!.scroller()!.clientHeight);
    const after = await viewTop(pageB, parent.id);
    expect(after).toBeGreaterThanOrEqual(0);
    expect(after).toBeLessThan(height);
  });

  it('pages the history in while scrolling to the top, each message on screen staying where it was', async () => {
    await show(pageB, history);
    let loads = 0;
    for (let step = 0; step < 60; step += 1) {
      const store = () => pageB.evaluate((id) => window.__velmorTest!.messageStore().channels[id], history);
      const firstId = (await store()).messages[0].id as string;
      const state = await store();
      if (!state.hasMoreBefore && state.olderCount === 0) break;
      // Scrolling fires its events on the next frame: what is on screen is measured before any load.
      const seen = await pageB.evaluate(() => {
        const scroller = document.querySelector('[data-testid="message-list"]')!;
        scroller.scrollTop = 0;
        const top = scroller.getBoundingClientRect().top;
        for (const element of Array.from(document.querySelectorAll<HTMLElement>('[data-message-id]'))) {
          const box = element.getBoundingClientRect();
          if (box.bottom > top + 1) return { id: element.dataset.messageId!, top: box.top - top };
        }
        throw new Error('no message rows');
      });
      await pageB.waitForFunction(({ id, firstId }) => window.__velmorTest!.messageStore().channels[id].messages[0].id !== firstId, { id: history, firstId }, { timeout: EVENT_TIMEOUT_MS });
      // Let the list lay out the new page before measuring.
      await pageB.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const now = await viewTop(pageB, seen.id);
      expect(now, `message ${seen.id} after load ${loads + 1}`).not.toBeNull();
      expect(Math.abs(now! - seen.top), `message ${seen.id} moved after load ${loads + 1}`).toBeLessThanOrEqual(2);
      loads += 1;
    }
    expect(loads).toBeGreaterThanOrEqual(9);
    await pageB.evaluate(() => document.querySelector('[data-testid="message-list"]')!.scrollTo({ top: 0 }));
    const first = pageB.locator('[data-testid="message"]').first();
    expect(await first.textContent()).toContain('Message 1');
    await expect.poll(async () => (await viewTop(pageB, (await first.getAttribute('data-message-id'))!))! >= 0).toBe(true);
    expect(await pageB.getByText('Welcome to #history').count()).toBe(1);
    const window_ = await pageB.evaluate((id) => window.__velmorTest!.messageStore().channels[id], history);
    expect(window_.messages.length).toBeLessThanOrEqual(200);
    expect(window_.messages[0].content).toBe('Message 1');
  }, 120_000);
});
