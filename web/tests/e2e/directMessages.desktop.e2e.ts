// A direct conversation and the profile card inside the real desktop program
// (Qt WebEngine, Chromium 102, under Xvfb): the user signs up in the program,
// a partner who shares a server has written a few messages, the conversation
// opens from the sidebar with the partner's profile panel beside it, and the
// partner's card (with their link) opens from their name.
// Screenshots of both go to test-results/ for a look at the older engine's
// drawing. Without the program the suite is skipped.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, inject, it } from 'vitest';
import { backendApi, TEST_PASSWORD } from './api.ts';
import { uniqueId } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { desktopHome, DESKTOP_BINARY, DESKTOP_ORIGIN, HAVE_DESKTOP_BINARY, poll, startDesktop, type DesktopProgram } from './desktop.ts';
import { EVENT_TIMEOUT_MS } from './mainRoadSteps.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[directMessages.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

const baseURL = inject('baseURL');
const RESULTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../test-results');

/** Fields found by their label, typed the way React hears it. */
const PAGE_HELPERS = `window.__dm = {
  fill(label, value) {
    const node = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(label));
    const input = node && (node.control || document.getElementById(node.htmlFor) || node.querySelector('input,textarea'));
    if (!input) throw new Error('No field ' + label);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  },
  click(name) {
    const b = [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') || b.textContent).trim() === name);
    if (!b || b.disabled) return false;
    b.click();
    return true;
  },
};
true`;

describe.skipIf(!HAVE_DESKTOP_BINARY)('a direct conversation in the desktop program', () => {
  const home = desktopHome();
  let backend: TestBackend | undefined;
  let program: DesktopProgram | undefined;

  beforeAll(async () => {
    backend = await startBackend(baseURL, { VELMOR_CLIENT_ORIGINS: `${baseURL},${DESKTOP_ORIGIN}` });
    program = await startDesktop(home.env);
    await poll('the main page', () => program!.evaluate<boolean>('document.readyState === "complete"'), 30_000);
    await program.evaluate(`(localStorage.setItem('velmor-test-backend', ${JSON.stringify(backend.url)}), location.reload(), true)`);
  }, 90_000);

  afterAll(async () => {
    await program?.stop();
    await backend?.stop();
    home.remove();
  }, 30_000);

  const run = <T>(expression: string) => program!.evaluate<T>(expression);
  const until = (what: string, expression: string, timeoutMs = EVENT_TIMEOUT_MS) => poll(what, () => run<unknown>(expression), timeoutMs);
  const helpers = async () => {
    await poll('the page', () => run<boolean>('document.readyState === "complete"'), 30_000);
    await run(PAGE_HELPERS);
  };
  const screenshot = async (name: string) => {
    mkdirSync(RESULTS, { recursive: true });
    const shot = await program!.client.Page.captureScreenshot({ format: 'png' });
    const file = path.join(RESULTS, name);
    writeFileSync(file, Buffer.from(shot.data, 'base64'));
    console.log(`[directMessages.desktop] screenshot: ${file}`);
  };

  it('opens a conversation from the sidebar and the partner card from their name', { timeout: 240_000 }, async () => {
    await until('the sign-in page', `document.querySelector('h1')?.textContent === 'Welcome back.'`, 30_000);
    await run(`(location.assign('/register'), true)`);
    await helpers();
    await until('the sign-up page', `document.querySelector('h1')?.textContent === 'Pick a corner.'`);
    const id = `dmdesk${uniqueId()}`;
    await run(`__dm.fill('Display name', ${JSON.stringify(`Desk ${id.slice(-5)}`)}) && __dm.fill('Username', ${JSON.stringify(id)})`);
    await until('the free username', `document.body.textContent.includes('Username is available')`);
    await run(`__dm.fill('Email', ${JSON.stringify(`${id}@example.test`)}) && __dm.fill('Password', ${JSON.stringify(TEST_PASSWORD)}) && __dm.fill('Year of birth', '1990')`);
    await run(`(document.querySelector('input[type=checkbox]').click(), true)`);
    await until('the form to accept', `__dm.click('Create account')`);
    await until('the main layout', `location.pathname === '/dashboard' && !!document.querySelector('[data-testid=server-rail]')`, 30_000);
    // A new account meets the first-run tour: close it.
    await until('the first-run tour', `!!document.querySelector('[data-testid=feature-tour] [aria-label=Close]')`, 30_000);
    await run(`(document.querySelector('[data-testid=feature-tour] [aria-label=Close]').click(), true)`);
    await until('the tour closed', `!document.querySelector('[data-testid=feature-tour]')`);
    const me = await run<{ userId: string; jwt: string }>('window.__velmorTest.session()');

    // A partner who shares a server writes a few messages.
    const api = backendApi(() => backend!.url);
    const partner = await api.registerAccount('partner');
    await api.call(
      'POST',
      '/update_profile',
      { bio: 'Keeps the harbour log.', birthday: '1992-09-03', birthdayPublic: true, socialLinks: [{ platform: 'custom', url: 'https://log.example.test/', displayName: 'Harbour log' }] },
      partner.token,
    );
    const created = await api.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Quay' }, partner.token);
    await api.call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, me.jwt);
    await api.call('POST', '/api/dev/seed-messages', { otherUserId: me.userId, count: 12, intervalMs: 90_000, content: 'Tide report', senderIds: [partner.userId, me.userId] }, partner.token);
    await run(`(location.reload(), true)`);
    await helpers();

    const row = `document.querySelector('[data-testid=dm-row][data-user-id="${partner.userId}"]')`;
    await until('the conversation in the sidebar', `!!${row}`, 30_000);
    await run(`(${row}.click(), true)`);
    await until('the history', `document.querySelectorAll('[data-testid=direct-message] [data-message-id]').length >= 12`);
    // The profile panel beside it shows the birthday (month and day) and the member-since line.
    await until('the profile panel', `document.querySelector('[data-testid=dm-profile-birthday]')?.textContent.includes('September 3')`);
    await until('the member-since line', `/^Member since /.test(document.querySelector('[data-testid=dm-profile-since]')?.textContent ?? '')`);
    await screenshot('desktop-direct-message.png');

    await run(`(document.querySelector('[data-testid=direct-message] .mg-head-name').click(), true)`);
    await until('the profile card', `!!document.querySelector('[data-testid=profile-card]')`);
    await until('the card\'s link', `document.querySelector('[data-testid=profile-card] [data-testid=profile-social-links] a')?.getAttribute('href') === 'https://log.example.test/'`);
    await screenshot('desktop-profile-card.png');
  });
});
