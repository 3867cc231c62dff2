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
import { checkScreen, readingRoom } from './axe.ts';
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
  // Sending needs a verified address: the link of the development mailbox confirms it.
  const mails = await api.call<{ messages: { kind: string; token: string }[] }>('GET', `/api/dev/mailbox?to=${encodeURIComponent(owner.email)}`);
  const token = mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)?.token;
  await api.call('POST', '/api/auth/verify-email', { token });
  ({ serverId, general } = await readingRoom(api, owner, 'talker'));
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

/** What the page shows opened: dialogs, menus, list boxes and expanded controls, by role and name. */
function openedLayers(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('[role=dialog], [role=menu], [role=listbox], [aria-expanded="true"]'))
      .filter((node) => node.getClientRects().length > 0)
      .map((node) => `${node.getAttribute('role') ?? node.tagName.toLowerCase()}:${node.getAttribute('aria-label') ?? ''}`)
      .sort(),
  );
}

/**
 * Whether the focus shows: the element that draws the focused element's ring is captured with the
 * focus and again without it, and the two must differ. That element is the focused one itself or,
 * for a field inside a framed box (the message box's text area inside its form), the nearest
 * enclosing element that draws an outline while the focus is inside it. The capture takes the
 * outline's reach (offset and width) around that element's box, at least 6 px. On failure the
 * message names what was captured.
 */
async function focusShows(page: Page): Promise<{ shows: boolean; detail: string }> {
  const ring = await page.evaluate(() => {
    const active = document.activeElement as HTMLElement;
    const drawsOutline = (node: Element) => {
      const style = getComputedStyle(node);
      return style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
    };
    let painter: Element = active;
    for (let node: Element | null = active; node && node !== document.body; node = node.parentElement) {
      if (drawsOutline(node)) {
        painter = node;
        break;
      }
    }
    const style = getComputedStyle(painter);
    const reach = drawsOutline(painter) ? Math.max(0, parseFloat(style.outlineOffset) || 0) + parseFloat(style.outlineWidth) : 0;
    const margin = Math.max(6, Math.ceil(reach) + 2);
    const rect = painter.getBoundingClientRect();
    const x = Math.max(0, Math.floor(rect.x - margin));
    const y = Math.max(0, Math.floor(rect.y - margin));
    const box = {
      x,
      y,
      width: Math.min(window.innerWidth, Math.ceil(rect.right + margin)) - x,
      height: Math.min(window.innerHeight, Math.ceil(rect.bottom + margin)) - y,
    };
    const name = (node: Element) => `${node.tagName.toLowerCase()}.${String(node.className).split(' ')[0]}`;
    const detail = `focus on ${name(active)}, ring of ${name(painter)} (outline ${style.outlineStyle} ${style.outlineWidth} offset ${style.outlineOffset}), captured ${JSON.stringify(box)}`;
    return { box, detail };
  });
  const focused = await page.screenshot({ clip: ring.box, animations: 'disabled', caret: 'hide' });
  const tag = await page.evaluate(() => {
    const active = document.activeElement as HTMLElement;
    active.setAttribute('data-walk-focus', '');
    active.blur();
    return active.tagName;
  });
  const blurred = await page.screenshot({ clip: ring.box, animations: 'disabled', caret: 'hide' });
  await page.locator('[data-walk-focus]').evaluate((node: HTMLElement) => {
    node.removeAttribute('data-walk-focus');
    node.focus();
  });
  expect(tag).toBeTruthy();
  return { shows: !focused.equals(blurred), detail: ring.detail };
}

/** Fails with what was captured when the focus does not show. */
async function expectFocusShows(page: Page): Promise<void> {
  const { shows, detail } = await focusShows(page);
  expect(shows, `no visible focus: ${detail}`).toBe(true);
}

const activeTestId = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute('data-testid') ?? document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName ?? null);

describe('the keyboard walk', () => {
  it('signs in, opens a channel, reaches the message box in a few Tabs and back, reacts, and gets the focus back from a dialog', { timeout: 120_000 }, async () => {
    const page = await pageIn('dark');
    const errors: Error[] = [];
    page.on('pageerror', (error) => errors.push(error));

    // Sign in with the keyboard.
    await page.goto(`${baseURL}/login`);
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
    await page.getByLabel('Email').focus();
    await page.keyboard.type(owner.email);
    await page.getByLabel('Password', { exact: true }).focus();
    await page.keyboard.type('correct horse battery');
    await page.keyboard.press('Enter');
    await page.waitForURL((url) => url.pathname === '/dashboard');
    await page.getByTestId('server-rail').waitFor();

    // Open the server from the rail and the channel from the channel list.
    await page.getByTestId('rail-server').first().focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('channel-list').waitFor();
    await page.getByTestId('channel-row').first().focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('channel-header').waitFor();
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=message]').length >= 12, undefined, { timeout: EVENT_TIMEOUT_MS });
    // The keys reach the page under the boot splash, but the focus checks look at what is drawn:
    // the splash must have faded out first.
    await page.locator('#boot-splash').waitFor({ state: 'hidden', timeout: EVENT_TIMEOUT_MS });
    // A keyboard user's pointer rests away from the messages: a row pointed at shows its action bar.
    const header = (await page.getByTestId('channel-header').boundingBox())!;
    await page.mouse.move(header.x + 8, header.y + header.height / 2);
    await page.getByTestId('action-bar').first().waitFor({ state: 'detached' });
    await page.getByTestId('channel-row').first().focus();

    // From the channel list to the message box in at most five Tabs.
    const path: string[] = [];
    while (path.length < 5 && !(await page.evaluate(() => document.activeElement?.hasAttribute('data-chat-input')))) {
      await page.keyboard.press('Tab');
      path.push(await page.evaluate(() => {
        const active = document.activeElement as HTMLElement;
        return `${active.tagName.toLowerCase()}.${active.className}[${active.getAttribute('aria-label') ?? active.getAttribute('data-testid') ?? ''}]`;
      }));
    }
    console.log(`[walk] ${path.join(" > ")}`);
    expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-chat-input')), `Tab stops: ${path.join(' > ')}`).toBe(true);
    await expectFocusShows(page);

    // Back into the list: one Shift+Tab lands on a message row, which shows its focus.
    await page.keyboard.press('Shift+Tab');
    expect(await activeTestId(page)).toBe('message');
    await expectFocusShows(page);

    // The row's actions by the arrows, to "Add Reaction"; Enter opens what a click opens.
    let steps = 0;
    while (steps < 8 && (await activeTestId(page)) !== 'Add Reaction') {
      await page.keyboard.press('ArrowRight');
      steps += 1;
    }
    expect(await activeTestId(page)).toBe('Add Reaction');
    expect(await page.evaluate(() => document.activeElement?.closest('[role=toolbar]') !== null)).toBe(true);
    const before = await openedLayers(page);
    await page.keyboard.press('Enter');
    await page.waitForTimeout(300);
    const byKeyboard = await openedLayers(page);
    await page.keyboard.press('Escape');
    await page.waitForTimeout(300);
    const row = page.getByTestId('message').last();
    await row.hover();
    await row.getByRole('toolbar').getByRole('button', { name: 'Add Reaction' }).click();
    await page.waitForTimeout(300);
    expect(byKeyboard).toEqual(await openedLayers(page));
    await page.keyboard.press('Escape');
    expect(before).not.toContain('dialog:Add a Server');

    // The panel handle shows its focus too.
    await page.getByRole('separator').first().focus();
    await expectFocusShows(page);

    // A dialog opened from the rail gives the focus back to its button when Escape closes it.
    await page.getByRole('button', { name: 'Add a Server' }).focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('server-modal').waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('server-modal').waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Add a Server');

    // So does the quick switcher, opened from the message box.
    await page.locator('[data-chat-input]').focus();
    await page.keyboard.press('Control+k');
    await page.getByRole('dialog', { name: 'Quick Switcher' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Quick Switcher' }).waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-chat-input'))).toBe(true);

    // And the status menu, to the card's button.
    await page.getByTestId('user-panel').locator('.user-panel__identity').focus();
    await page.keyboard.press('Enter');
    await page.getByRole('menu', { name: 'Status' }).waitFor();
    await page.keyboard.press('Escape');
    expect(await page.evaluate(() => document.activeElement?.classList.contains('user-panel__identity'))).toBe(true);
    expect(errors).toEqual([]);
  });
});
