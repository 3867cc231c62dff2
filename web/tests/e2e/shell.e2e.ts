// The application root in a real browser: a slow session restore, a page
// module that keeps failing to load, and the desktop pieces (title bar, deep
// links) against a stand-in host bridge. Pages of a test build take the back
// end's address from local storage, so the restore test starts its own.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { HOOK_PAGE, launchBrowser, type TestBrowser } from './browser.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type {} from '../../src/core/testHooks.types.ts';

const baseURL = inject('baseURL');
const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';

declare global {
  interface Window {
    __hostCalls?: Array<{ command: string; args: unknown }>;
    __fireHostEvent?: (event: string, payload: unknown) => void;
  }
}

/** A stand-in desktop bridge: records every command, answers null, lets the test send events. */
function installFakeHost(): void {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  window.__hostCalls = [];
  window.__fireHostEvent = (event, payload) => handlers.get(event)?.forEach((handler) => handler(payload));
  Object.defineProperty(window, '__VELMOR__', {
    value: {
      label: 'main',
      invoke: async (command: string, args: unknown) => {
        window.__hostCalls!.push({ command, args });
        return null;
      },
      listen: (event: string, handler: (payload: unknown) => void) => {
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event)!.add(handler);
        return () => handlers.get(event)!.delete(handler);
      },
      emit: () => {},
    },
  });
}

beforeAll(() => {
  if (!existsSync(path.join(inject('distDir'), '__test__'))) {
    throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
});

let browser: TestBrowser | undefined;

afterEach(async () => {
  await browser?.close();
  browser = undefined;
});

function documentLoads(page: Page): string[] {
  const loads: string[] = [];
  page.on('request', (request) => {
    if (request.resourceType() === 'document') loads.push(request.url());
  });
  return loads;
}

describe('a page module that keeps failing to load', () => {
  it('reloads the page once and then shows the error card', { timeout: 60_000 }, async () => {
    browser = await launchBrowser();
    const page = await browser.newPage();
    await page.route(/\/assets\/ProfilePagePlaceholder-[\w-]+\.js$/, (route) => route.abort());
    const loads = documentLoads(page);
    await page.goto(`${baseURL}/profile/u1`);
    await page.getByRole('alert').getByText('Something went wrong').waitFor({ timeout: 20_000 });
    // Long enough for a second reload to have started if the guard were lost.
    await page.waitForTimeout(1500);
    expect(loads).toEqual([`${baseURL}/profile/u1`, `${baseURL}/profile/u1`]);
    expect(await page.evaluate(() => sessionStorage.getItem('velmor:chunk-reload-attempted'))).not.toBeNull();
    await page.close();
  });
});

describe('a session restore slower than the start timeout', () => {
  let backend: TestBackend;
  beforeAll(async () => {
    backend = await startBackend(baseURL);
  });
  afterAll(async () => {
    await backend?.stop();
  });

  it('shows the signed-out pages at 5 s and the application once it ends', { timeout: 60_000 }, async () => {
    browser = await launchBrowser();
    await browser.context.addInitScript(({ key, url }) => localStorage.setItem(key, url), { key: TEST_BACKEND_STORAGE_KEY, url: backend.url });
    await browser.context.addInitScript(installFakeHost);
    const page = await browser.newPage();
    await page.goto(`${baseURL}${HOOK_PAGE}`);
    await page.waitForFunction(() => window.__velmorTest !== undefined);
    const id = Date.now().toString(36);
    expect(
      await page.evaluate((id) => window.__velmorTest!.register(`slow${id}@example.test`, 'correct horse battery', `Slow ${id}`, `slow${id}`, null, 1990), id),
    ).toEqual({ success: true, autoLoggedIn: true });

    // The restore's refresh is held until the signed-out page has shown.
    let requestedAt = 0;
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(`${backend.url}/api/auth/refresh`, async (route) => {
      requestedAt = Date.now();
      await held;
      await route.continue();
    });
    await page.goto(`${baseURL}/dashboard`);
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor({ timeout: 15_000 });
    expect(requestedAt).toBeGreaterThan(0);
    expect(Date.now() - requestedAt).toBeGreaterThanOrEqual(4500);
    expect(new URL(page.url()).pathname).toBe('/login');
    expect(await page.getByTestId('layout').count()).toBe(0);

    release();
    await page.getByTestId('layout').waitFor({ timeout: 15_000 });
    expect((await page.evaluate(() => window.__velmorTest!.session())).isAuthenticated).toBe(true);
    expect(page.errors).toEqual([]);
  });
});

describe('inside the desktop shell', () => {
  it('loads only the visited page, routes a delivered deep link once and closes through the host', { timeout: 60_000 }, async () => {
    browser = await launchBrowser();
    await browser.context.addInitScript(installFakeHost);
    const page = await browser.newPage();
    const pageModules: string[] = [];
    page.on('request', (request) => {
      const name = /\/assets\/(\w+)Placeholder-[\w-]+\.js$/.exec(request.url())?.[1];
      // PagePlaceholder is the frame every placeholder page shares.
      if (name && name !== 'Page') pageModules.push(name);
    });
    await page.goto(`${baseURL}/profile/u1`);
    await page.getByTestId('title-bar').waitFor();
    await page.getByRole('heading', { name: 'Profile' }).waitFor();
    // Nothing of another page loads before its route is visited.
    expect(pageModules).toEqual(['ProfilePage']);
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--titlebar-height'))).toBe('44px');
    await page.waitForFunction(() => window.__hostCalls!.some((call) => call.command === 'plugin:deep-link|get_current'));

    await page.evaluate(() => window.__fireHostEvent!('deep-link://new-url', ['velmor://profile/u2?n=1']));
    await page.waitForURL(`${baseURL}/profile/u2`);
    await page.goBack();
    await page.evaluate(() => window.__fireHostEvent!('deep-link://new-url', ['velmor://profile/u2?n=1']));
    await page.waitForTimeout(300);
    expect(new URL(page.url()).pathname).toBe('/profile/u1');

    await page.getByRole('button', { name: 'Close' }).click();
    await page.waitForFunction(() => window.__hostCalls!.some((call) => call.command === 'handle_close_request'));
    const commands = await page.evaluate(() => window.__hostCalls!.map((call) => call.command));
    expect(commands.filter((command) => /close/.test(command))).toEqual(['get_close_to_tray', 'handle_close_request']);
    expect(page.errors).toEqual([]);
  });
});
