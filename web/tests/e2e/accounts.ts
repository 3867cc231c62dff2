// Accounts for the end-to-end tests against the local back end: the test
// process's REST calls (./api.ts) and signing an account in from a browser of
// its own (its own storage) with the realtime layer started, as the shell does
// after sign-in.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { backendApi, TEST_PASSWORD, type TestAccount } from './api.ts';
import { HOOK_PAGE, launchBrowser, type TestBrowser } from './browser.ts';
import type { TestBackend } from './backend.ts';

const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';

export type Account = TestAccount;

/** A signed-in page; `backendPaths` lists the back-end paths it asked for, `errors` its uncaught errors. */
export type Client = Page & { errors: Error[]; backendPaths: string[] };

export function testAccounts(backend: () => TestBackend) {
  const browsers: TestBrowser[] = [];
  const api = backendApi(() => backend().url);

  async function signIn(account: Account, baseURL: string, extraFlags: readonly string[] = []): Promise<Client & { browser: TestBrowser }> {
    const browser = await launchBrowser(extraFlags);
    browsers.push(browser);
    await browser.context.addInitScript(({ key, url }) => localStorage.setItem(key, url), {
      key: TEST_BACKEND_STORAGE_KEY,
      url: backend().url,
    });
    const page = Object.assign(await browser.newPage(), { backendPaths: [] as string[], browser });
    page.on('request', (request) => {
      if (request.url().startsWith(backend().url) && request.method() !== 'OPTIONS') page.backendPaths.push(new URL(request.url()).pathname);
    });
    await page.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.__velmorTest !== undefined);
    // The sign-in page connects no socket of its own accord; these tests want the connection.
    await page.evaluate(() => (window.__velmorTest!.setClientBoot(true), window.__velmorTest!.realtime.start()));
    const result = await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), {
      email: account.email,
      password: TEST_PASSWORD,
    });
    expect(result).toBe(true);
    return page;
  }

  async function closeAll(): Promise<void> {
    await Promise.all(browsers.map((browser) => browser.close()));
  }

  return { ...api, signIn, closeAll };
}
