// The boot page in a real browser against the built client.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { launchBrowser, type TestBrowser } from './browser.ts';
// Brings in the page's window.__velmorSplash type.
import type {} from '../../src/shell/boot/splash.ts';

const baseURL = inject('baseURL');
let browser: TestBrowser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

describe('boot page', () => {
  it('shows the splash, keeps it for the minimum time, and hides it once the client has mounted', async () => {
    const page = await browser.newPage();
    // Hold the client's entry module so the splash is seen before anything can hide it.
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/assets\/index-[\w-]+\.js$/, async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(`${baseURL}/profile/u1`, { waitUntil: 'commit' });
    await page.locator('#boot-splash').waitFor({ state: 'visible' });
    // The splash's own script runs right after the splash is parsed; under load a moment later.
    await page.waitForFunction(() => typeof window.__velmorSplash?.hide === 'function');
    release();

    const fadeStartedAt = await page.waitForFunction(
      () => document.getElementById('boot-splash')!.classList.contains('bs-out') && performance.now(),
    );
    expect(await fadeStartedAt.jsonValue()).toBeGreaterThanOrEqual(1350);
    await page.locator('#boot-splash').waitFor({ state: 'hidden' });
    await page.locator('#root [data-testid="page-placeholder"]').waitFor();
    expect(await page.locator('#boot-splash-art > *').count()).toBe(0);
    expect(page.errors).toEqual([]);
    await page.close();
  });

  it('stamps the default palette, and the light mode once it is stored', async () => {
    const page = await browser.newPage();
    await page.goto(`${baseURL}/profile/u1`);
    const theme = () =>
      page.evaluate(() => ({
        theme: document.documentElement.getAttribute('data-theme'),
        dark: document.documentElement.classList.contains('dark'),
      }));
    expect(await theme()).toEqual({ theme: 'velmor', dark: true });
    await page.evaluate(() => localStorage.setItem('velmor_mode_v3', 'light'));
    await page.reload();
    expect(await theme()).toEqual({ theme: 'light', dark: false });
    await page.evaluate(() => localStorage.clear());
    await page.close();
  });

  it('hands the sign-in paths to the sign-in page in the web build', async () => {
    const page = await browser.newPage();
    const documents: string[] = [];
    page.on('request', (request) => {
      if (request.resourceType() === 'document') documents.push(request.url());
    });
    await page.goto(`${baseURL}/login?x=1`);
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
    // The sign-in page shows the handed-over address again, without loading it.
    expect(documents).toEqual([`${baseURL}/login?x=1`, `${baseURL}/auth.html?__p=${encodeURIComponent('/login?x=1')}`]);
    expect(page.url()).toBe(`${baseURL}/login?x=1`);
    expect(page.errors).toEqual([]);
    await page.close();
  });

  it('keeps the sign-in paths on the boot page inside the desktop shell', async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => {
      Object.defineProperty(window, '__VELMOR__', {
        value: { label: 'main', invoke: async () => null, listen: () => () => {}, emit: () => {} },
      });
    });
    await page.goto(`${baseURL}/login`);
    await page.locator('#root').getByRole('heading', { name: 'Welcome back.' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/login');
    await page.close();
  });
});
