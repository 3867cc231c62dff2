// The sign-in pages in a real browser against the local back end: the web
// build's separate sign-in page (auth.html) for every flow, the main client
// after it: registration and e-mail verification through the development
// mailbox, signing out and in again, the second step with a backup code, a
// forgotten password, and an invite followed through sign-in into its server,
// with an expired invite and a raid lockdown.
import { createHmac } from 'node:crypto';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { backendApi, TEST_PASSWORD, type TestAccount } from './api.ts';
import { closeFeatureTour } from './app.ts';
import { launchBrowser, type TestBrowser } from './browser.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type {} from '../../src/core/testHooks.types.ts';

const baseURL = inject('baseURL');
const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';
const PASSWORD = TEST_PASSWORD;

let backend: TestBackend;
const browsers: TestBrowser[] = [];

beforeAll(async () => {
  if (!existsSync(path.join(inject('distDir'), '__test__'))) {
    throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
  backend = await startBackend(baseURL);
});

afterAll(async () => {
  await backend?.stop();
});

afterEach(async () => {
  await Promise.all(browsers.splice(0).map((browser) => browser.close()));
});

// --- the back end, spoken to directly --------------------------------------------------

const { call, send, registerAccount } = backendApi(() => backend.url);

let counter = 0;
function unique(label: string): string {
  counter += 1;
  return `${label}${Date.now().toString(36)}${counter}`;
}

/** The token of the newest mail of a kind sent to an address. */
async function mailedToken(email: string, kind: 'verify-email' | 'reset-password'): Promise<string> {
  const { messages } = await call<{ messages: { kind: string; token: string }[] }>('GET', `/api/dev/mailbox?to=${encodeURIComponent(email)}`);
  const token = messages.filter((message) => message.kind === kind).at(-1)?.token;
  if (!token) throw new Error(`No ${kind} mail for ${email}`);
  return token;
}

const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

/** The authenticator app's current six-digit code for a base32 secret. */
function authenticatorCode(secret: string, at = Date.now()): string {
  let bits = '';
  for (const char of secret.replace(/=+$/, '').toUpperCase()) bits += BASE32.indexOf(char).toString(2).padStart(5, '0');
  const key = Buffer.from(bits.match(/.{8}/g)!.map((byte) => parseInt(byte, 2)));
  const step = Buffer.alloc(8);
  step.writeBigUInt64BE(BigInt(Math.floor(at / 30_000)));
  const digest = createHmac('sha1', key).update(step).digest();
  const offset = digest[digest.length - 1] & 0xf;
  return String((digest.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).padStart(6, '0');
}

/**
 * Takes an account's birth year away in the back end's database, as an account made before
 * the year was asked for has none (no route of the back end can make one).
 */
function forgetBirthYear(email: string): void {
  const requireFromBackend = createRequire(path.resolve(fileURLToPath(import.meta.url), '../../../../backend/package.json'));
  const Database = requireFromBackend('better-sqlite3') as new (file: string) => {
    prepare(sql: string): { run(...values: unknown[]): { changes: number } };
    close(): void;
  };
  const db = new Database(path.join(backend.dataDir, 'velmor.sqlite3'));
  try {
    expect(db.prepare('UPDATE users SET birth_year = NULL WHERE email = ?').run(email).changes).toBe(1);
  } finally {
    db.close();
  }
}

// --- the browser -----------------------------------------------------------------------

type Tab = Awaited<ReturnType<TestBrowser['newPage']>>;

async function openTab(): Promise<Tab> {
  const browser = await launchBrowser();
  browsers.push(browser);
  await browser.context.addInitScript(({ key, url }) => localStorage.setItem(key, url), { key: TEST_BACKEND_STORAGE_KEY, url: backend.url });
  return browser.newPage();
}

const pathOf = (page: Page) => {
  const url = new URL(page.url());
  return url.pathname + url.search;
};

/** Signs in on the sign-in page that is showing. */
async function signInThroughForm(page: Page, email: string, password = PASSWORD): Promise<void> {
  await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

/** The main client has taken over (the sign-in page never shows the layout) at this path. */
async function inMainClient(page: Page, pathname: string): Promise<void> {
  await page.waitForURL((url) => url.pathname === pathname);
  await page.getByTestId('layout').waitFor();
}

describe('a newcomer', () => {
  it('registers, verifies the address from the mailbox, signs out and signs in again', { timeout: 60_000 }, async () => {
    const page = await openTab();
    const id = unique('new');
    const email = `${id}@example.test`;
    await page.goto(`${baseURL}/register`);
    await page.getByRole('heading', { name: 'Pick a corner.' }).waitFor();
    await page.getByLabel('Display name').fill('New Person');
    await page.getByLabel('Username').pressSequentially(`${id} Here`);
    expect(await page.getByLabel('Username').inputValue()).toBe(`${id.toLowerCase()}_here`);
    await page.getByText('Username is available').waitFor();
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password', { exact: true }).fill(PASSWORD);
    await page.getByLabel('Year of birth').fill('1990');
    await page.getByRole('checkbox').check();
    await page.getByRole('button', { name: 'Create account' }).click();
    // Signed in at once: the main client opens on the dashboard, with the first-run tour.
    await inMainClient(page, '/dashboard');
    await closeFeatureTour(page);

    await page.goto(`${baseURL}/verify-email?token=${encodeURIComponent(await mailedToken(email, 'verify-email'))}`);
    await page.getByRole('heading', { name: "You're verified." }).waitFor();
    await page.getByText('Redirecting you to the app.').waitFor();
    await inMainClient(page, '/dashboard');
    expect(await call('GET', '/api/auth/status', undefined, (await page.evaluate(() => window.__velmorTest!.session())).jwt!)).toMatchObject({
      emailVerified: true,
    });

    // Signing out leaves the page for the sign-in page, which may end the
    // evaluation before it answers: start it and wait for the form.
    await page
      .evaluate(() => {
        void window.__velmorTest!.logout();
      })
      .catch((error: Error) => {
        if (!/context was destroyed/.test(error.message)) throw error;
      });
    await signInThroughForm(page, email);
    await inMainClient(page, '/dashboard');
    expect(page.errors).toEqual([]);
  });

  it('signs in to a two-step account with a backup code typed in lower case', { timeout: 60_000 }, async () => {
    const account = await registerAccount('mfa');
    const { secret } = await call<{ secret: string }>('POST', '/api/auth/totp/enroll', {}, account.token);
    const { recoveryCodes } = await call<{ recoveryCodes: string[] }>('POST', '/api/auth/totp/confirm', { code: authenticatorCode(secret) }, account.token);

    const page = await openTab();
    await page.goto(`${baseURL}/login`);
    await signInThroughForm(page, account.email);
    await page.getByRole('heading', { name: "Verify it's you." }).waitFor();
    await page.getByRole('button', { name: 'Lost your authenticator? Use a backup code' }).click();
    await page.getByLabel('Backup code').pressSequentially(recoveryCodes[0].toLowerCase());
    expect(await page.getByLabel('Backup code').inputValue()).toBe(recoveryCodes[0].toUpperCase());
    await page.getByRole('button', { name: 'Verify' }).click();
    await inMainClient(page, '/dashboard');
    expect(page.errors).toEqual([]);
  });

  it('resets a forgotten password, is signed out and sent to sign in', { timeout: 60_000 }, async () => {
    const account = await registerAccount('forgot');
    const page = await openTab();
    await page.goto(`${baseURL}/forgot-password`);
    await page.getByLabel('Email').fill(account.email);
    await page.getByRole('button', { name: 'Send reset link' }).click();
    await page.getByRole('heading', { name: 'Check your inbox.' }).waitFor();

    // Signed in here when the link is opened: the reset ends that session too. (Signed in, the
    // password recovery page is no place to stay: the main client takes over.)
    await page.waitForFunction(() => window.__velmorTest !== undefined);
    expect(await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: account.email, password: PASSWORD })).toBe(true);
    await inMainClient(page, '/dashboard');
    await page.goto(`${baseURL}/reset-password?token=${encodeURIComponent(await mailedToken(account.email, 'reset-password'))}`);
    await page.getByLabel('New password').fill('a brand new passphrase');
    await page.getByLabel('Confirm password').fill('a brand new passphrase');
    await page.getByRole('button', { name: 'Reset password' }).click();
    await page.getByText('You will be logged out and redirected to login.').waitFor();
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
    expect(pathOf(page)).toBe('/login');
    expect(await page.evaluate(() => window.__velmorTest!.session())).toMatchObject({ isAuthenticated: false, refreshToken: null });

    await signInThroughForm(page, account.email, 'a brand new passphrase');
    await inMainClient(page, '/dashboard');
  });
});

describe('an account without a birth year', () => {
  const thisYear = new Date().getFullYear();

  it('is asked for it, and a year of thirteen or more is kept', { timeout: 60_000 }, async () => {
    const account = await registerAccount('adult');
    forgetBirthYear(account.email);
    const page = await openTab();
    await page.goto(`${baseURL}/login`);
    await signInThroughForm(page, account.email);
    await inMainClient(page, '/dashboard');
    const dialog = page.getByRole('dialog', { name: 'Confirm your age' });
    await dialog.waitFor();
    await dialog.getByLabel('Year of birth').fill(String(thisYear - 13));
    await dialog.getByRole('button', { name: 'Confirm', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    const { jwt } = await page.evaluate(() => window.__velmorTest!.session());
    expect(await call('GET', '/api/auth/status', undefined, jwt!)).toMatchObject({ needsBirthYear: false });
    expect(await call('GET', '/api/users/@me/birth', undefined, jwt!)).toMatchObject({ birthYear: thisYear - 13 });
    expect(page.errors).toEqual([]);
  });

  it('under 13 confirms a second time, then the account is disabled and signed out', { timeout: 60_000 }, async () => {
    const account = await registerAccount('young');
    forgetBirthYear(account.email);
    const page = await openTab();
    await page.goto(`${baseURL}/login`);
    await signInThroughForm(page, account.email);
    await inMainClient(page, '/dashboard');
    const year = String(thisYear - 12);
    await page.getByRole('dialog', { name: 'Confirm your age' }).getByLabel('Year of birth').fill(year);
    await page.getByRole('button', { name: 'Confirm', exact: true }).click();
    const second = page.getByRole('dialog', { name: 'Are you under 13?' });
    await second.waitFor();
    // "Change year" keeps the year; nothing was sent yet.
    await second.getByRole('button', { name: 'Change year' }).click();
    expect(await page.getByRole('dialog', { name: 'Confirm your age' }).getByLabel('Year of birth').inputValue()).toBe(year);
    expect(await call('GET', '/api/users/@me/birth', undefined, (await page.evaluate(() => window.__velmorTest!.session())).jwt!)).toMatchObject({
      birthYear: null,
    });
    await page.getByRole('button', { name: 'Confirm', exact: true }).click();
    await second.getByRole('button', { name: `Confirm ${year}` }).click();

    // Signed out onto the sign-in page, which says why.
    await page.getByText('Velmor is for people aged 13 and over, so your account has been disabled.', { exact: false }).waitFor();
    await page.getByRole('heading', { name: 'Welcome back.' }).waitFor();
    // The sign-in page is a new document: its test hook loads after its first paint.
    await page.waitForFunction(() => window.__velmorTest !== undefined);
    expect(await page.evaluate(() => window.__velmorTest!.session())).toMatchObject({ isAuthenticated: false, refreshToken: null });
    // The account is disabled: signing in again is refused.
    const again = await send('POST', '/api/auth/login', { email: account.email, password: PASSWORD });
    expect(again.status).toBeGreaterThanOrEqual(400);
    expect(page.errors).toEqual([]);
  });
});

describe('a return path that resolves to another host', () => {
  // Dot segments before "//" resolve to "//host": refused, the pages fall back to "/".
  const EVIL = '/..//127.0.0.2:9/evil';

  it('is refused by the sign-in form, which signs in and goes to the app', async () => {
    const account = await registerAccount('dots');
    const page = await openTab();
    await page.goto(`${baseURL}/login?return_to=${encodeURIComponent(EVIL)}`);
    await signInThroughForm(page, account.email);
    await inMainClient(page, '/dashboard');
    expect(new URL(page.url()).origin).toBe(baseURL);
    expect(await page.evaluate(() => window.__velmorTest!.session().isAuthenticated)).toBe(true);
    expect(await page.getByText('Something went wrong').count()).toBe(0);
    expect(page.errors).toEqual([]);
  });

  it('is refused by the hand-over to the sign-in page, which shows the app to a signed-in user', async () => {
    const account = await registerAccount('handover');
    const page = await openTab();
    await page.goto(`${baseURL}/login`);
    await signInThroughForm(page, account.email);
    await inMainClient(page, '/dashboard');
    for (const evil of [EVIL, '/%2e%2e//127.0.0.2:9/evil']) {
      await page.goto(`${baseURL}/auth.html?__p=${encodeURIComponent(evil)}`);
      await inMainClient(page, '/dashboard');
      expect(new URL(page.url()).origin).toBe(baseURL);
    }
    expect(page.errors).toEqual([]);
  });
});

describe('an invite', () => {
  let owner: TestAccount;
  beforeAll(async () => {
    owner = await registerAccount('owner');
  });

  async function createServer(name: string): Promise<{ server_id: string; invite_code: string }> {
    return call('POST', '/create_server', { name, description: 'Up past midnight.' }, owner.token);
  }

  it('leads a signed-out visitor through sign-in back to the invite and into the server', { timeout: 60_000 }, async () => {
    const { server_id: serverId, invite_code: code } = await createServer('Night Owls');
    const guest = await registerAccount('guest');
    const page = await openTab();
    // The open-in-app banner's silent try (a hidden velmor:// frame) can take
    // the next click in headless Chromium; the banner has its own tests.
    await page.addInitScript(() => localStorage.setItem('velmor-open-in-app-dismissed', String(Date.now())));
    await page.goto(`${baseURL}/invite/${code}`);
    await page.getByRole('heading', { name: 'Night Owls' }).waitFor();
    await page.getByText('1 Members').waitFor();
    await page.getByRole('button', { name: 'Accept Invite & Sign In' }).click();

    await signInThroughForm(page, guest.email);
    await page.getByRole('button', { name: 'Accept Invite', exact: true }).waitFor();
    expect(pathOf(page)).toBe(`/invite/${code}`);
    await page.getByRole('button', { name: 'Accept Invite', exact: true }).click();

    // The server view opens on its default channel.
    await page.waitForURL((url) => url.pathname.startsWith(`/servers/${serverId}/channels/`));
    await page.getByTestId('server-banner').getByText('Night Owls').waitFor();
    const { jwt } = await page.evaluate(() => window.__velmorTest!.session());
    expect(await call('GET', `/get_server_by_invite?invite_code=${code}`, undefined, jwt!)).toMatchObject({ server: { is_member: true } });
    expect(page.errors).toEqual([]);
  });

  it('shows an expired invite and a raid lockdown for what they are', { timeout: 60_000 }, async () => {
    const expired = await createServer('Old Times');
    await call('POST', '/api/dev/invites/expire', { invite_code: expired.invite_code });
    const locked = await createServer('Fortress');
    await call('POST', '/update_server', { server_id: locked.server_id, lockdownUntilSeconds: 600, lockdownReason: 'raid in progress' }, owner.token);

    const guest = await registerAccount('late');
    const page = await openTab();
    await page.goto(`${baseURL}/login`);
    await signInThroughForm(page, guest.email);
    await inMainClient(page, '/dashboard');

    await page.goto(`${baseURL}/invite/${expired.invite_code}`);
    await page.getByText('Invite Expired').waitFor();
    await page.getByText('Please ask for a new invite link.').waitFor();

    await page.goto(`${baseURL}/invite/${locked.invite_code}`);
    await page.getByRole('button', { name: 'Accept Invite', exact: true }).click();
    const notice = page.getByRole('alert').filter({ hasText: 'raid lockdown' });
    expect(await notice.textContent()).toBe('This server is in raid lockdown (raid in progress). Try again later.');
    expect(pathOf(page)).toBe(`/invite/${locked.invite_code}`);
  });
});
