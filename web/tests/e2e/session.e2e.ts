// The sign-in session in a real browser against the local back end: token
// expiry, two tabs refreshing at once, and sign-out across tabs. Pages of a
// test build (`npm run build:test`) carry `window.__velmorTest`
// (src/core/testHooks.ts) and take the back end's address from local storage,
// so each group below starts its own back end with its own settings.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import type { BrowserContext, Page, Request, Route } from 'playwright-core';
import { HOOK_PAGE, launchBrowser, type TestBrowser } from './browser.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type {} from '../../src/core/testHooks.types.ts';

const testBaseURL = inject('baseURL');
const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';

beforeAll(() => {
  if (!existsSync(path.join(inject('distDir'), '__test__'))) {
    throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
});

let browser: TestBrowser | undefined;

/** A fresh browser profile whose pages talk to `backend`. */
async function openBrowser(backend: TestBackend): Promise<TestBrowser> {
  browser = await launchBrowser();
  await browser.context.addInitScript(
    ({ key, url }) => localStorage.setItem(key, url),
    { key: TEST_BACKEND_STORAGE_KEY, url: backend.url },
  );
  return browser;
}

type Tab = Awaited<ReturnType<TestBrowser['newPage']>>;

async function openTab(from: TestBrowser): Promise<Tab> {
  const page = await from.newPage();
  await page.goto(`${testBaseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  return page;
}

let accounts = 0;
async function registerAndSignIn(page: Page): Promise<void> {
  accounts += 1;
  const id = `${Date.now().toString(36)}${accounts}`;
  const result = await page.evaluate(
    ({ id }) => window.__velmorTest!.register(`user${id}@example.test`, 'correct horse battery', `User ${id}`, `user${id}`, null, 1990),
    { id },
  );
  expect(result).toEqual({ success: true, autoLoggedIn: true });
}

const session = (page: Page) => page.evaluate(() => window.__velmorTest!.session());

/** Seconds-since-epoch `exp` of an access token. */
function expiryOf(token: string): number {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString()).exp;
}

/** What the back end itself says of an access token. */
async function statusWith(backend: TestBackend, token: string): Promise<{ status: number; error?: string }> {
  const response = await fetch(`${backend.url}/api/auth/status`, { headers: { Authorization: `Bearer ${token}` } });
  const body = (await response.json()) as { error?: string };
  return { status: response.status, error: body.error };
}

function refreshPosts(context: BrowserContext, backend: TestBackend): Request[] {
  const seen: Request[] = [];
  context.on('request', (request) => {
    if (request.method() === 'POST' && request.url() === `${backend.url}/api/auth/refresh`) seen.push(request);
  });
  return seen;
}

afterEach(async () => {
  await browser?.close();
  browser = undefined;
});

describe('an expired access token', () => {
  let backend: TestBackend;
  beforeAll(async () => {
    backend = await startBackend(testBaseURL, { VELMOR_ACCESS_TOKEN_TTL: '2s' });
  });
  afterAll(async () => {
    await backend?.stop();
  });

  it('is refreshed once by the next request, which then succeeds', async () => {
    const tab = await openTab(await openBrowser(backend));
    // The page's clock runs ten minutes behind, so the client still trusts the
    // token when the back end has already let it expire: the refusal drives the refresh.
    await tab.clock.setFixedTime(Date.now() - 10 * 60_000);
    await registerAndSignIn(tab);
    const { jwt: first } = await session(tab);
    await tab.waitForTimeout(Math.max(0, expiryOf(first!) * 1000 + 300 - Date.now()));
    expect(await statusWith(backend, first!)).toEqual({ status: 401, error: 'TOKEN_EXPIRED' });

    const refreshes = refreshPosts(tab.context(), backend);
    const statusCalls: number[] = [];
    tab.on('response', (response) => {
      if (response.url() === `${backend.url}/api/auth/status` && response.request().method() === 'GET') statusCalls.push(response.status());
    });
    const outcome = await tab.evaluate(() => window.__velmorTest!.request('AUTH_STATUS'));

    expect(outcome).toMatchObject({ ok: true, body: { success: true } });
    expect(refreshes).toHaveLength(1);
    expect(statusCalls).toEqual([401, 200]);
    const after = await session(tab);
    expect(after.isAuthenticated).toBe(true);
    expect(after.jwt).not.toBe(first);
    expect(tab.errors).toEqual([]);
  });
});

describe('two tabs of one origin', () => {
  let backend: TestBackend;
  beforeAll(async () => {
    backend = await startBackend(testBaseURL);
  });
  afterAll(async () => {
    await backend?.stop();
  });

  async function twoSignedInTabs(): Promise<[Tab, Tab]> {
    const shared = await openBrowser(backend);
    const first = await openTab(shared);
    await registerAndSignIn(first);
    const second = await openTab(shared);
    await second.evaluate(() => window.__velmorTest!.initialize());
    expect((await session(second)).isAuthenticated).toBe(true);
    return [first, second];
  }

  it('both stay signed in when they refresh at the same moment', async () => {
    const [first, second] = await twoSignedInTabs();
    const context = first.context();

    // Hold both refresh requests until both are out, then let them race.
    const held: Route[] = [];
    let bothHeld = () => {};
    const raced = new Promise<void>((resolve) => (bothHeld = resolve));
    await context.route(`${backend.url}/api/auth/refresh`, async (route) => {
      if (route.request().method() !== 'POST') return route.continue();
      held.push(route);
      if (held.length === 2) {
        bothHeld();
        await Promise.all(held.map((each) => each.continue()));
      }
    });
    const answers: number[] = [];
    context.on('response', (response) => {
      if (response.url() === `${backend.url}/api/auth/refresh` && response.request().method() === 'POST') answers.push(response.status());
    });

    const tokens = await Promise.all(
      [first, second].map((tab) => tab.evaluate(() => window.__velmorTest!.refreshAccessToken())),
    );
    await raced;
    await context.unroute(`${backend.url}/api/auth/refresh`);

    expect(tokens.every(Boolean)).toBe(true);
    expect(answers.sort()).toEqual([200, 409]);
    const [a, b] = [await session(first), await session(second)];
    expect(a.isAuthenticated && b.isAuthenticated).toBe(true);
    // The loser took the winner's token from the broadcast.
    await second.waitForFunction((jwt) => window.__velmorTest!.session().jwt === jwt, a.jwt);
    for (const tab of [first, second]) {
      expect(await tab.evaluate(() => window.__velmorTest!.request('AUTH_STATUS'))).toMatchObject({ ok: true });
    }

    // The refresh token the winner stored still opens the session after a reload.
    await second.reload();
    await second.waitForFunction(() => window.__velmorTest !== undefined);
    await second.evaluate(() => window.__velmorTest!.initialize());
    expect((await session(second)).isAuthenticated).toBe(true);
    expect(first.errors.concat(second.errors)).toEqual([]);
  });

  it('signing out in one signs out the other', async () => {
    const [first, second] = await twoSignedInTabs();
    const { jwt: secondToken } = await session(second);

    await first.evaluate(() => window.__velmorTest!.logout());

    await second.waitForFunction(() => !window.__velmorTest!.session().isAuthenticated);
    expect(await session(second)).toMatchObject({ jwt: null, refreshToken: null, sessionId: null });
    expect(await session(first)).toMatchObject({ isAuthenticated: false, jwt: null });
    expect(await statusWith(backend, secondToken!)).toEqual({ status: 401, error: 'SESSION_REVOKED' });
  });
});
