// The shell's tools in the application page against the local back end: the
// quick switcher searches locally at once and asks the back end only from the
// third character, 300 ms after the last key, listing an entry found both
// ways once; the user card's status menu stores "Do Not Disturb" with one
// request.
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserFor, registerInPage, requireTestBuild } from './app.ts';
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

/** A new account signed in, with the application open on the dashboard. */
async function signedInApp(): Promise<{ page: Page & { errors: Error[] }; name: string; jwt: string }> {
  browser = await browserFor(backend.url);
  const page = await browser.newPage();
  const { name } = await registerInPage(page, baseURL, 'tester');
  await page.goto(`${baseURL}/dashboard`);
  await page.getByTestId('layout').waitFor();
  await page.waitForFunction(() => window.__velmorTest?.session().isAuthenticated === true);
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
