// The message list's test page for end-to-end checks and benchmarks: a server
// with its members set up over REST, and a user's own browser on the page,
// signed in with the realtime layer running and a channel open.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { backendApi, TEST_PASSWORD, type TestAccount } from './api.ts';
import { browserFor } from './app.ts';
import type { TestBrowser } from './browser.ts';
import type {} from '../../src/core/testHooks.types.ts';
import type {} from '../../src/messaging/testPage/messagesPage.types.ts';

/** Bound of every wait for something that comes over the socket. */
export const EVENT_TIMEOUT_MS = 20_000;

export interface ListServer {
  serverId: string;
  /** The server's first text channel. */
  general: string;
}

/** A server of `owner` that every one of `members` joined. */
export async function serverWithMembers(api: ReturnType<typeof backendApi>, owner: TestAccount, members: TestAccount[]): Promise<ListServer> {
  const created = await api.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Harbour' }, owner.token);
  for (const member of members) await api.call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, member.token);
  const { channels } = await api.call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${created.server_id}/channels`, undefined, owner.token);
  return { serverId: created.server_id, general: channels.find((channel) => channel.type === 'text')!.id };
}

/** Shows a channel on the page and waits for its first page. */
export async function showChannel(page: Page, serverId: string, channelId: string): Promise<void> {
  await page.evaluate(({ channelId, serverId }) => window.__messagesPage!.open(channelId, serverId), { channelId, serverId });
  await page.waitForFunction((id) => window.__velmorTest!.messageStore().channels[id]?.ready === true, channelId, { timeout: EVENT_TIMEOUT_MS });
}

/** The page in a browser of its own (closed by the caller through `browser`), signed in, showing the channel. */
export async function openListPage(
  baseURL: string,
  backendUrl: string,
  account: TestAccount,
  serverId: string,
  channelId: string,
  extraFlags: readonly string[] = [],
): Promise<{ browser: TestBrowser; page: Page }> {
  const browser = await browserFor(backendUrl, extraFlags);
  const page = await browser.newPage();
  await page.goto(`${baseURL}/__test__/messages.html`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined && window.__messagesPage !== undefined);
  await page.evaluate(() => window.__velmorTest!.realtime.start());
  expect(await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: account.email, password: TEST_PASSWORD })).toBe(true);
  await page.waitForFunction((id) => window.__velmorTest!.dataStores().loadedServers.includes(id), serverId, { timeout: EVENT_TIMEOUT_MS });
  await showChannel(page, serverId, channelId);
  return { browser, page };
}
