// Accounts for the end-to-end tests against the local back end: REST calls
// from the test process, registering users, and signing one in from a
// browser of its own (its own storage) with the realtime layer started, as
// the shell does after sign-in.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, type TestBrowser } from './browser.ts';
import type { TestBackend } from './backend.ts';

const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';
export const PASSWORD = 'correct horse battery';

export interface Answer {
  status: number;
  body: Record<string, unknown>;
}

export interface Account {
  email: string;
  token: string;
  userId: string;
}

/** A signed-in page; `backendPaths` lists the back-end paths it asked for, `errors` its uncaught errors. */
export type Client = Page & { errors: Error[]; backendPaths: string[] };

export function testAccounts(backend: () => TestBackend) {
  let accounts = 0;
  const browsers: TestBrowser[] = [];

  /** A REST call from the test process, answered whatever its status. */
  async function send(method: string, route: string, body?: unknown, token?: string): Promise<Answer> {
    const response = await fetch(`${backend().url}${route}`, {
      method,
      headers: { ...(body === undefined ? {} : { 'Content-Type': 'application/json' }), ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: response.status, body: (await response.json()) as Record<string, unknown> };
  }

  /** The same, for calls that must succeed. */
  async function call<T = Record<string, unknown>>(method: string, route: string, body?: unknown, token?: string): Promise<T> {
    const answer = await send(method, route, body, token);
    if (answer.status >= 300) throw new Error(`${method} ${route}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body as T;
  }

  async function registerAccount(label: string): Promise<Account> {
    accounts += 1;
    const id = `${label}${Date.now().toString(36)}${accounts}`;
    const email = `${id}@example.test`;
    const answer = await call<{ accessToken: string }>('POST', '/api/auth/register', {
      email,
      username: id,
      password: PASSWORD,
      name: `User ${id}`,
      birthYear: 1990,
    });
    const claims = JSON.parse(Buffer.from(answer.accessToken.split('.')[1], 'base64url').toString()) as { uid?: string; sub?: string };
    return { email, token: answer.accessToken, userId: (claims.uid ?? claims.sub)! };
  }

  async function signIn(account: Account, baseURL: string): Promise<Client & { browser: TestBrowser }> {
    const browser = await launchBrowser();
    browsers.push(browser);
    await browser.context.addInitScript(({ key, url }) => localStorage.setItem(key, url), {
      key: TEST_BACKEND_STORAGE_KEY,
      url: backend().url,
    });
    const page = Object.assign(await browser.newPage(), { backendPaths: [] as string[], browser });
    page.on('request', (request) => {
      if (request.url().startsWith(backend().url) && request.method() !== 'OPTIONS') page.backendPaths.push(new URL(request.url()).pathname);
    });
    await page.goto(`${baseURL}/auth.html`, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.__velmorTest !== undefined);
    await page.evaluate(() => window.__velmorTest!.realtime.start());
    const result = await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), {
      email: account.email,
      password: PASSWORD,
    });
    expect(result).toBe(true);
    return page;
  }

  async function closeAll(): Promise<void> {
    await Promise.all(browsers.map((browser) => browser.close()));
  }

  return { send, call, registerAccount, signIn, closeAll };
}
