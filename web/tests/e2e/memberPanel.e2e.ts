// The server view's member panel on a seeded 300-member server: the list asks
// for 100 rows first and 150 once it is scrolled to row 81; the "Active now"
// card shows the busiest voice channel with four faces and "+2" for six
// participants.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account } from './accounts.ts';
import { browserFor, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { HOOK_PAGE } from './browser.ts';
import { TEST_PASSWORD } from './api.ts';
import { serverWithMembers } from './messageListPage.ts';

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;

requireTestBuild();

let backend: TestBackend;
const api = testAccounts(() => backend);
const browsers: TestBrowser[] = [];
let owner: Account;
let serverId: string;
let general: string;
let lounge: string;
let seeded: string[];
let page: Page;

beforeAll(async () => {
  backend = await startBackend(baseURL);
  owner = await api.registerAccount('host');
  ({ serverId, general } = await serverWithMembers(api, owner, []));
  seeded = (await api.call<{ userIds: string[] }>('POST', '/api/dev/seed-members', { serverId, count: 299 }, owner.token)).userIds;
  lounge = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'Lounge', type: 'voice' }, owner.token)).channel.id;
  const browser = await browserFor(backend.url);
  browsers.push(browser);
  page = await browser.newPage();
  await page.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  expect(await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: owner.email, password: TEST_PASSWORD })).toBe(true);
  await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
  await page.getByTestId('member-list').waitFor({ timeout: EVENT_TIMEOUT_MS });
}, 120_000);

afterAll(async () => {
  await Promise.all(browsers.splice(0).map((browser) => browser.close()));
  await backend?.stop();
});

const rowCount = () => page.evaluate(() => window.__velmorTest!.people.stores().memberListItems.length);

describe('the member panel of a 300-member server', () => {
  it('holds 100 rows, and 150 once scrolled to row 81', async () => {
    await expect.poll(rowCount, { timeout: EVENT_TIMEOUT_MS }).toBe(100);
    const scroller = page.getByTestId('member-list-scroller');
    for (let step = 0; step < 20; step++) {
      if (await page.locator('[data-member-row]').nth(0).isVisible().catch(() => false)) break;
      await page.waitForTimeout(100);
    }
    // Rows are 40 px high: scroll until row 81 is rendered at the bottom.
    await scroller.evaluate((el) => el.scrollTo({ top: 81 * 40 - el.clientHeight + 40 }));
    await expect.poll(rowCount, { timeout: EVENT_TIMEOUT_MS }).toBe(150);
  });

  it('shows four faces and "+2" for six participants of a voice channel', async () => {
    await page.evaluate(
      ({ serverId, lounge, users }) => window.__velmorTest!.setVoiceStates(serverId, lounge, users.map((userId, i) => ({ userId, username: `Sitter ${i + 1}`, isMuted: false }))),
      { serverId, lounge, users: seeded.slice(0, 6) },
    );
    await page.getByTestId('member-list-scroller').evaluate((el) => el.scrollTo({ top: 0 }));
    const card = page.getByTestId('active-now');
    await card.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await card.locator('.active-now__faces .av').count()).toBe(4);
    expect(await card.getByTestId('active-now-more').innerText()).toBe('+2');
    expect(await card.innerText()).toContain('Sitter 1 and 5 others are here');
  });
});
