// The shell's tools in the application page against the local back end: the
// quick switcher searches locally at once and asks the back end only from the
// third character, 300 ms after the last key, listing an entry found both
// ways once; the user card shows its own dot online from sign-in, its status
// menu draws each status in its colour and stores "Do Not Disturb" with one
// request, and a button's tooltip gives way to the menu it opens; the
// connection banner stays centred at the narrowest and a wide window.
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { bootSplashGone, browserFor, registerInPage, requireTestBuild } from './app.ts';
import type { TestBrowser } from './browser.ts';
import { startBackend, type TestBackend } from './backend.ts';

const baseURL = inject('baseURL');
requireTestBuild();

let backend: TestBackend;
let browser: TestBrowser | undefined;

beforeAll(async () => {
  backend = await startBackend(baseURL);
});
afterEach(async () => {
  await browser?.close();
  browser = undefined;
});
afterAll(async () => {
  await backend?.stop();
});

/** A new account signed in, with the application open on the dashboard; `withClock` puts the page's timers under the test's clock. */
async function signedInApp(withClock = false): Promise<{ page: Page & { errors: Error[] }; name: string; jwt: string }> {
  browser = await browserFor(backend.url);
  const page = await browser.newPage();
  if (withClock) await page.clock.install();
  const { name } = await registerInPage(page, baseURL, 'tester');
  await page.goto(`${baseURL}/dashboard`);
  await page.getByTestId('layout').waitFor();
  await page.waitForFunction(() => window.__velmorTest?.session().isAuthenticated === true);
  // Under the test's clock the splash waits for that clock: those tests use no raw pointer.
  if (!withClock) await bootSplashGone(page);
  const { jwt } = await page.evaluate(() => window.__velmorTest!.session());
  return { page, name, jwt: jwt! };
}

/** Requests of the page to a path, with the time the test saw each leave. */
function requestsTo(page: Page, pathname: string, method = 'GET'): { at: number; url: string; body: string | null }[] {
  const seen: { at: number; url: string; body: string | null }[] = [];
  page.on('request', (request) => {
    if (request.method() === method && new URL(request.url()).pathname === pathname) seen.push({ at: Date.now(), url: request.url(), body: request.postData() });
  });
  return seen;
}

describe('the quick switcher', () => {
  it('searches locally below three characters, asks the back end once after a pause, and lists each entry once', { timeout: 60_000 }, async () => {
    const { page, jwt } = await signedInApp();
    // A server the client holds (created through its own store) and a channel only the back end knows of.
    const created = (await page.evaluate(() => window.__velmorTest!.serverAction('createServer', [{ name: 'Abcde Hall' }]))) as { serverId: string };
    const channel = await fetch(`${backend.url}/create_channel`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jwt}` },
      body: JSON.stringify({ serverId: created.serverId, name: 'abc-remote', type: 'text' }),
    });
    expect(channel.status).toBe(200);
    const searches = requestsTo(page, '/api/search/global');

    await page.keyboard.press('Control+k');
    const dialog = page.getByRole('dialog', { name: 'Quick Switcher' });
    await dialog.waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'combobox');
    await page.keyboard.type('ab', { delay: 50 });
    await dialog.getByRole('group', { name: 'Servers' }).getByRole('option', { name: /Abcde Hall/ }).waitFor();
    await page.waitForTimeout(1000);
    expect(searches).toEqual([]);

    const beforeThirdKey = Date.now();
    await page.keyboard.type('c');
    const answered = page.waitForResponse((response) => new URL(response.url()).pathname === '/api/search/global');
    await dialog.getByRole('group', { name: 'Channels' }).getByRole('option', { name: /abc-remote/ }).waitFor();
    expect((await answered).status()).toBe(200);
    await page.waitForTimeout(1000);
    expect(searches.map((search) => new URL(search.url).searchParams.get('q'))).toEqual(['abc']);
    expect(searches[0].at - beforeThirdKey).toBeGreaterThanOrEqual(300);
    // The server is found locally and by the back end: one row.
    expect(await dialog.getByRole('option', { name: 'Abcde Hall', exact: true }).count()).toBe(1);
    expect(await dialog.getByRole('group', { name: 'Servers' }).getByRole('option').count()).toBe(1);

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(page.errors).toEqual([]);
  });
});

describe('the user card', () => {
  it('shows its own dot online from sign-in, in step with the status line', { timeout: 60_000 }, async () => {
    const { page, name } = await signedInApp();
    const panel = page.getByTestId('user-panel');
    await panel.getByRole('button', { name: `${name}, Online` }).waitFor();
    expect(await panel.locator('.user-panel__identity .av').getAttribute('data-status')).toBe('online');
    expect(page.errors).toEqual([]);
  });

  it('draws each status of its menu in its own colour', { timeout: 60_000 }, async () => {
    const { page, name } = await signedInApp();
    await page.getByTestId('user-panel').getByRole('button', { name: new RegExp(`^${name}, `) }).click();
    const menu = page.getByRole('menu', { name: 'Status' });
    await menu.waitFor();
    const colours = await menu.evaluate((node) => {
      // A token's colour as the page computes it.
      const resolve = (token: string) => {
        const probe = document.createElement('span');
        probe.style.color = `var(${token})`;
        document.body.append(probe);
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return colour;
      };
      const wanted = { online: resolve('--online'), idle: resolve('--idle'), dnd: resolve('--dnd'), invisible: resolve('--text-muted') };
      const drawn = Object.fromEntries(
        (['online', 'idle', 'dnd', 'invisible'] as const).map((key) => [key, getComputedStyle(node.querySelector(`svg.user-panel__status--${key}`)!).color]),
      );
      return { wanted, drawn };
    });
    expect(colours.drawn).toEqual(colours.wanted);
    expect(new Set(Object.values(colours.drawn)).size).toBe(4);
    expect(page.errors).toEqual([]);
  });

  it("hides a button's tooltip when its menu opens", { timeout: 60_000 }, async () => {
    const { page } = await signedInApp();
    const themeButton = page.getByTestId('user-panel').getByRole('button', { name: 'Theme', exact: true });
    await themeButton.hover();
    const tooltip = page.getByRole('tooltip');
    await tooltip.filter({ hasText: 'Theme' }).waitFor();
    await themeButton.click();
    await page.getByRole('menu', { name: 'Theme' }).waitFor();
    await tooltip.waitFor({ state: 'detached' });
    // The pointer moving over the button while its menu is open brings no tooltip back.
    const box = (await themeButton.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2 + 2, box.y + box.height / 2 + 1);
    await page.waitForTimeout(300);
    expect(await tooltip.count()).toBe(0);
    expect(page.errors).toEqual([]);
  });

  it('stores "Do Not Disturb" from the status menu with one request', { timeout: 60_000 }, async () => {
    const { page, name } = await signedInApp();
    const puts = requestsTo(page, '/api/users/status/custom', 'PUT');
    const identity = page.getByTestId('user-panel').getByRole('button', { name: new RegExp(`^${name}, `) });
    await identity.click();
    const answered = page.waitForResponse((response) => new URL(response.url()).pathname === '/api/users/status/custom');
    await page.getByRole('menu', { name: 'Status' }).getByRole('menuitemradio', { name: 'Do Not Disturb' }).click();
    expect((await answered).status()).toBe(200);
    await page.getByTestId('user-panel').getByRole('button', { name: `${name}, Do Not Disturb` }).waitFor();
    await page.waitForTimeout(500);
    expect(puts.map((put) => JSON.parse(put.body ?? '{}'))).toEqual([{ statusType: 'dnd', statusText: '', statusEmoji: '' }]);
    expect(page.errors).toEqual([]);
  });
});

describe('the connection banner', () => {
  it('sits in the middle of the window with its buttons on screen, at 800 and 1280 px', { timeout: 60_000 }, async () => {
    const { page } = await signedInApp(true);
    await page.setViewportSize({ width: 800, height: 600 });
    // Time stands still from here: the banner's grace period cannot run out while it is measured.
    await page.clock.pauseAt(Date.now() + 1000);
    await page.context().setOffline(true);
    const banner = page.getByTestId('connection-banner');
    await banner.waitFor();
    // Its entry animation runs its course (and would keep its transform).
    await page.clock.runFor(500);
    for (const width of [800, 1280]) {
      await page.setViewportSize({ width, height: 600 });
      const box = (await banner.boundingBox())!;
      expect(Math.abs(box.x + box.width / 2 - width / 2)).toBeLessThanOrEqual(1);
      expect(box.x).toBeGreaterThanOrEqual(12);
      const dismiss = (await banner.getByRole('button', { name: 'Dismiss' }).boundingBox())!;
      expect(dismiss.x).toBeGreaterThanOrEqual(0);
      expect(dismiss.x + dismiss.width).toBeLessThanOrEqual(width);
    }
    await page.context().setOffline(false);
    await page.clock.resume();
    expect(page.errors).toEqual([]);
  });
});
