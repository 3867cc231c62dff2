// The accessibility check of the client's screens in headless Chromium, dark
// and light: sign-in, registration, home, a channel with a dozen messages, the
// member side panel, the quick switcher, the status menu, the add-a-server
// dialog and the channel at 390 px (the layout editor, whose button is the
// desktop title bar's, is checked in the desktop program). No screen may have
// a critical or serious finding; the others are printed.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { backendApi, type TestAccount } from './api.ts';
import { browserFor, requireTestBuild } from './app.ts';
import { checkScreen } from './axe.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { HOOK_PAGE } from './browser.ts';
import { EVENT_TIMEOUT_MS } from './mainRoadSteps.ts';

const baseURL = inject('baseURL');
requireTestBuild();

let backend: TestBackend;
const api = backendApi(() => backend.url);
let owner: TestAccount;
let serverId: string;
let general: string;
const browsers: TestBrowser[] = [];

beforeAll(async () => {
  backend = await startBackend(baseURL);
  owner = await api.registerAccount('keys');
  const member = await api.registerAccount('talker');
  const created = await api.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Reading Room' }, owner.token);
  serverId = created.server_id;
  await api.call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, member.token);
  const { channels } = await api.call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, owner.token);
  general = channels.find((channel) => channel.type === 'text')!.id;
  await api.call('POST', '/api/dev/seed-messages', { channelId: general, count: 12, intervalMs: 60_000, senderIds: [owner.userId, member.userId] }, owner.token);
}, 120_000);

afterAll(async () => {
  await Promise.all(browsers.splice(0).map((browser) => browser.close()));
  await backend?.stop();
});

/** A browser whose pages draw in the given mode. */
async function pageIn(mode: 'dark' | 'light'): Promise<Page> {
  const browser = await browserFor(backend.url);
  browsers.push(browser);
  await browser.context.addInitScript((value) => localStorage.setItem('velmor_mode_v3', value), mode);
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  return page;
}

async function signIn(page: Page, account: TestAccount): Promise<void> {
  await page.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  expect(await page.evaluate(({ email }) => window.__velmorTest!.login(email, 'correct horse battery'), { email: account.email })).toBe(true);
}

async function openChannelPage(page: Page): Promise<void> {
  await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
  await page.getByTestId('channel-header').waitFor({ timeout: EVENT_TIMEOUT_MS });
  await page.waitForFunction(() => document.querySelectorAll('[data-testid=message]').length >= 12, undefined, { timeout: EVENT_TIMEOUT_MS });
}

describe.each(['dark', 'light'] as const)('the screens in %s mode', (mode) => {
  it('have no critical or serious accessibility finding', { timeout: 180_000 }, async () => {
    const page = await pageIn(mode);
    const evaluate = <T,>(expression: string) => page.evaluate(expression) as Promise<T>;
    const blocking: string[] = [];
    const check = async (screen: string) => blocking.push(...(await checkScreen(evaluate, `${screen} (${mode})`)));

    await page.goto(`${baseURL}/login`);
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
    await check('sign-in');
    await page.goto(`${baseURL}/register`);
    await page.getByRole('heading', { name: 'Pick a corner.' }).waitFor();
    await check('registration');

    await signIn(page, owner);
    await page.goto(`${baseURL}/dashboard`);
    await page.getByTestId('layout').waitFor();
    await page.getByTestId('server-rail').waitFor();
    await check('home');

    await openChannelPage(page);
    await check('channel');

    const members = page.getByRole('button', { name: 'Toggle member list' });
    if ((await members.getAttribute('aria-pressed')) !== 'true') await members.click();
    await page.waitForFunction(() => document.querySelector('[aria-label="Toggle member list"]')?.getAttribute('aria-pressed') === 'true');
    await check('member panel');

    await page.keyboard.press('Control+k');
    await page.getByRole('dialog', { name: 'Quick Switcher' }).waitFor();
    await check('quick switcher');
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Quick Switcher' }).waitFor({ state: 'detached' });

    await page.getByTestId('user-panel').locator('.user-panel__identity').click();
    await page.getByRole('menu', { name: 'Status' }).waitFor();
    await check('status menu');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'Add a Server' }).click();
    await page.getByTestId('server-modal').waitFor();
    await check('add-a-server dialog');
    await page.keyboard.press('Escape');
    await page.getByTestId('server-modal').waitFor({ state: 'detached' });

    await page.setViewportSize({ width: 390, height: 844 });
    await openChannelPage(page);
    await check('channel at 390 px');

    expect(blocking).toEqual([]);
  });
});
