// Steps the end-to-end tests share: the test-build check, a browser whose
// pages talk to a given back end, and a new account signed in through the
// page hook of a test build (`window.__velmorTest`).
import { existsSync } from 'node:fs';
import path from 'node:path';
import { beforeAll, expect, inject } from 'vitest';
import type { Page } from 'playwright-core';
import { HOOK_PAGE, launchBrowser, type TestBrowser } from './browser.ts';
import type {} from '../../src/core/testHooks.types.ts';

export const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';

/** Fails the file at once when dist/ is not a test build. */
export function requireTestBuild(): void {
  beforeAll(() => {
    if (!existsSync(path.join(inject('distDir'), '__test__'))) {
      throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
    }
  });
}

/** A fresh browser profile whose pages take the back end's address from local storage. */
export async function browserFor(backendUrl: string, extraFlags: readonly string[] = []): Promise<TestBrowser> {
  const browser = await launchBrowser(extraFlags);
  await browser.context.addInitScript(({ key, url }) => localStorage.setItem(key, url), { key: TEST_BACKEND_STORAGE_KEY, url: backendUrl });
  return browser;
}

/**
 * Waits until a freshly loaded page of the client has let go of its boot splash (hidden, or never
 * there). The splash stays over the page for a moment after it loads: `click()` waits for a target
 * that takes the click, but raw mouse events, screenshots and visibility waits would meet the splash.
 */
export async function bootSplashGone(page: Page, timeout = 15_000): Promise<void> {
  await page.locator('#boot-splash').waitFor({ state: 'hidden', timeout });
}

export const uniqueId = () => `${Date.now().toString(36)}${Math.floor(Math.random() * 1e6).toString(36)}`;

/**
 * Opens the sign-in page and registers a new account there (signed in at once); answers its name and id.
 * The first-run tour counts as seen on this device (the app then reports it done without showing
 * it) unless `withTour` is set.
 */
export async function registerInPage(page: Page, baseURL: string, prefix = 'user', { withTour = false } = {}): Promise<{ name: string; userId: string }> {
  await page.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  const id = uniqueId();
  const name = `${prefix} ${id}`;
  const registered = await page.evaluate(
    ({ id, name, prefix }) => window.__velmorTest!.register(`${prefix}${id}@example.test`, 'correct horse battery', name, `${prefix}${id}`, null, 1990),
    { id, name, prefix },
  );
  expect(registered).toEqual({ success: true, autoLoggedIn: true });
  const { userId } = await page.evaluate(() => window.__velmorTest!.session());
  if (!withTour) await page.evaluate((key) => localStorage.setItem(key, '1'), `${FEATURE_TOUR_SEEN_PREFIX}${userId}`);
  return { name, userId: userId! };
}

export const FEATURE_TOUR_SEEN_PREFIX = 'velmor-feature-tour-seen:';
export const FEATURE_TOUR_NAME = 'What makes Velmor special';

/** Closes the first-run tour that a newly registered account meets. */
export async function closeFeatureTour(page: Page): Promise<void> {
  const tour = page.getByRole('dialog', { name: FEATURE_TOUR_NAME });
  await tour.waitFor();
  await tour.getByRole('button', { name: 'Close' }).first().click();
  await tour.waitFor({ state: 'detached' });
}
