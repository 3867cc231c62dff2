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
let chatter: string;
let news: string;
let pageA: Page;
let pageB: Page;

async function openList(account: TestAccount, channelId: string): Promise<Page> {
  const { browser, page } = await openListPage(baseURL, backend.url, account, serverId, channelId);
  browsers.push(browser);
  return page;
}

const show = (page: Page, channelId: string, unreadFrom?: string) => showChannel(page, serverId, channelId, unreadFrom);

const row = (page: Page, text: string) => page.locator('[data-testid="message"]', { hasText: text });

/** Clicks a button of a row's hover action bar. */
async function act(page: Page, text: string, label: string): Promise<void> {
  const target = row(page, text).last();
  await target.hover();
  await target.getByRole('button', { name: label, exact: true }).click();
}

/** Picks an entry of a row's message menu, opened from the hover bar's "More". */
async function fromMenu(page: Page, text: string, entry: string): Promise<void> {
  const target = row(page, text).last();
  await target.hover();
  await target.getByRole('button', { name: 'More', exact: true }).click();
  await page.getByTestId('message-menu').getByRole('menuitem', { name: entry, exact: true }).click();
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

/** Puts the view `distance` px above the bottom; answers the message then at the top of the view. */
function scrollAboveBottom(page: Page, distance: number): Promise<{ id: string; top: number }> {
  return page.evaluate((distance) => {
    const scroller = document.querySelector('[data-testid="message-list"]')!;
    scroller.scrollTop = scroller.scrollHeight - scroller.clientHeight - distance;
    const top = scroller.getBoundingClientRect().top;
    for (const element of Array.from(document.querySelectorAll<HTMLElement>('[data-message-id]'))) {
      const box = element.getBoundingClientRect();
      if (box.bottom > top + 1) return { id: element.dataset.messageId!, top: box.top - top };
    }
    throw new Error('no message rows');
  }, distance);
}

const fromBottom = (page: Page) => page.evaluate(() => {
  const scroller = window.__messagesPage!.scroller()!;
  return scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight;
});

const nextFrames = (page: Page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

beforeAll(async () => {
  backend = await startBackend(baseURL);
  owner = await registerAccount('writer');
  member = await registerAccount('reader');
  ({ serverId, general } = await serverWithMembers(api, owner, [member]));
  history = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'history' }, owner.token)).channel.id;
  // Two writers in turn: every message is a group of its own, so the list has groups to anchor on.
  await call('POST', '/api/dev/seed-messages', { channelId: history, count: 1000, intervalMs: 1000, senderIds: [owner.userId, member.userId] }, owner.token);

  chatter = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'chatter' }, owner.token)).channel.id;
  await call('POST', '/api/dev/seed-messages', { channelId: chatter, count: 40, intervalMs: 1000, senderIds: [owner.userId, member.userId] }, owner.token);

  news = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'news' }, owner.token)).channel.id;
  await call('POST', '/api/dev/seed-messages', { channelId: news, count: 45, intervalMs: 1000, content: 'News', senderIds: [owner.userId, member.userId] }, owner.token);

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

    await fromMenu(pageA, 'first draft', 'Edit Message');
    await send(pageA, 'final plan');
    await expect.poll(() => row(pageB, 'final plan').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    await expect.poll(() => row(pageB, 'final plan').locator('.mg-edited').count()).toBe(1);
    expect(await row(pageB, 'first draft').count()).toBe(0);

    await fromMenu(pageA, 'final plan', 'Delete Message');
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
        // Near the top, as a reader gets there: the list loads under 300 px.
        scroller.scrollTop = 150;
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

describe('the reader’s place', () => {
  it('follows a new message from 50 px above the bottom, and leaves a reader 200 px up where they are', async () => {
    await show(pageB, chatter);
    await scrollAboveBottom(pageB, 50);
    await nextFrames(pageB);
    await call('POST', '/send_message', { channelId: chatter, serverId, content: 'near the bottom' }, owner.token);
    await expect.poll(() => row(pageB, 'near the bottom').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    await expect.poll(() => fromBottom(pageB)).toBeLessThan(2);
    expect(await pageB.evaluate(() => window.__messagesPage!.atBottom())).toBe(true);

    const seen = await scrollAboveBottom(pageB, 200);
    await expect.poll(() => pageB.evaluate(() => window.__messagesPage!.atBottom())).toBe(false);
    await call('POST', '/send_message', { channelId: chatter, serverId, content: 'while reading' }, owner.token);
    await expect.poll(() => row(pageB, 'while reading').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    await nextFrames(pageB);
    expect(Math.abs((await viewTop(pageB, seen.id))! - seen.top)).toBeLessThanOrEqual(1);
    expect(await fromBottom(pageB)).toBeGreaterThan(200);
  });

  it('keeps the message at the top of the view in place when something above it grows (an image loading)', async () => {
    await show(pageB, chatter);
    const seen = await scrollAboveBottom(pageB, 500);
    await expect.poll(() => pageB.evaluate(() => window.__messagesPage!.atBottom())).toBe(false);
    await nextFrames(pageB);
    const grown = await pageB.evaluate((id) => {
      const rows = Array.from(document.querySelectorAll<HTMLElement>('[data-message-id]'));
      const above = rows[rows.findIndex((row) => row.dataset.messageId === id) - 3];
      if (!above) return false;
      // As an image that finished loading would: the row gets taller.
      const picture = document.createElement('div');
      picture.style.height = '400px';
      above.append(picture);
      return true;
    }, seen.id);
    expect(grown).toBe(true);
    await nextFrames(pageB);
    await nextFrames(pageB);
    expect(Math.abs((await viewTop(pageB, seen.id))! - seen.top)).toBeLessThanOrEqual(1);
  });

  it('opens a channel never read here just below its unread divider', async () => {
    const first = (await call<{ messages: { id: string; content: string }[] }>('GET', `/api/messages/${news}?limit=50`, undefined, member.token)).messages.find(
      (entry) => entry.content === 'News 20',
    )!;
    await show(pageB, news, first.id);
    const place = await pageB.evaluate(() => {
      const scroller = document.querySelector('[data-testid="message-list"]')!.getBoundingClientRect();
      return { divider: document.getElementById('new-messages-bar')!.parentElement!.getBoundingClientRect().bottom - scroller.top };
    });
    expect(Math.abs(place.divider + 2)).toBeLessThanOrEqual(1);
    const top = await viewTop(pageB, first.id);
    expect(top).toBeGreaterThanOrEqual(0);
    expect(top).toBeLessThan(40);
    expect(await pageB.evaluate(() => window.__messagesPage!.atBottom())).toBe(false);
  });

  it('opens a channel again where the reader left it', async () => {
    await show(pageB, chatter);
    const seen = await scrollAboveBottom(pageB, 600);
    await expect.poll(() => pageB.evaluate(() => window.__messagesPage!.atBottom())).toBe(false);
    await nextFrames(pageB);
    await show(pageB, general);
    await show(pageB, chatter);
    await expect.poll(() => viewTop(pageB, seen.id)).not.toBeNull();
    expect(Math.abs((await viewTop(pageB, seen.id))! - seen.top)).toBeLessThanOrEqual(2);
    expect(await pageB.evaluate(() => window.__messagesPage!.atBottom())).toBe(false);
  });
});
