// The main road with A inside the real desktop program (Qt WebEngine,
// Chromium 102, under Xvfb) and B in a browser: A signs up on the sign-up
// page, creates a server from the rail and takes its invite from the server's
// menu; B joins; B sees A typing and A's bold word; A sees B's reply with its
// picture; A's draft survives a channel switch. A screenshot of A's server
// view is written to test-results/ for a look at the older engine's drawing.
// Without the program the suite is skipped.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { TEST_PASSWORD } from './api.ts';
import { browserFor, uniqueId } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { desktopHome, DESKTOP_BINARY, DESKTOP_ORIGIN, HAVE_DESKTOP_BINARY, poll, startDesktop, type DesktopProgram } from './desktop.ts';
import { composer, EVENT_TIMEOUT_MS, joinWithInvite, PNG, expectedTint, setServerIcon, SIDEBAR_COLOR, signUp } from './mainRoadSteps.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[mainRoad.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

const baseURL = inject('baseURL');
const SCREENSHOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../test-results/desktop-server-view.png');

/** Helpers put into the desktop page: fields found by their label, typed the way React hears it. */
const PAGE_HELPERS = `window.__road = {
  field(label) {
    const node = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(label));
    return node && (node.control || document.getElementById(node.htmlFor) || node.querySelector('input,textarea'));
  },
  fill(label, value) {
    const input = this.field(label);
    if (!input) throw new Error('No field ' + label);
    const proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  },
  button(name, root = document) {
    return [...root.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') || b.textContent).trim() === name);
  },
  click(name, root) {
    const b = this.button(name, root);
    if (!b || b.disabled) return false;
    b.click();
    return true;
  },
  text(selector) {
    return document.querySelector(selector)?.textContent ?? null;
  },
};
true`;

describe.skipIf(!HAVE_DESKTOP_BINARY)('the main road with A in the desktop program', () => {
  const home = desktopHome();
  let backend: TestBackend | undefined;
  let program: DesktopProgram | undefined;
  let browser: TestBrowser | undefined;

  beforeAll(async () => {
    backend = await startBackend(baseURL, { VELMOR_CLIENT_ORIGINS: `${baseURL},${DESKTOP_ORIGIN}` });
    program = await startDesktop(home.env);
    await poll('the main page', () => program!.evaluate<boolean>('document.readyState === "complete"'), 30_000);
    await program.evaluate(`(localStorage.setItem('velmor-test-backend', ${JSON.stringify(backend.url)}), location.reload(), true)`);
  }, 90_000);

  afterAll(async () => {
    await browser?.close();
    await program?.stop();
    await backend?.stop();
    home.remove();
  }, 30_000);

  const run = <T>(expression: string) => program!.evaluate<T>(expression);
  const helpers = async () => {
    await poll('the page', () => run<boolean>('document.readyState === "complete"'), 30_000);
    await run(PAGE_HELPERS);
  };
  const until = (what: string, expression: string, timeoutMs = EVENT_TIMEOUT_MS) => poll(what, () => run<unknown>(expression), timeoutMs);
  /** Real key input into the focused element. */
  const type = async (text: string) => program!.client.Input.insertText({ text });
  const pressEnter = async () => {
    await program!.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
    await program!.client.Input.dispatchKeyEvent({ type: 'char', key: 'Enter', text: '\r' });
    await program!.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
  };
  const focusComposer = () => run(`(document.querySelector('[data-chat-input]').focus(), true)`);

  it('signs up, creates, invites, chats with B and keeps a draft', { timeout: 240_000 }, async () => {
    // A signs up on the sign-up page of the program.
    await until('the sign-in page', `document.querySelector('h1')?.textContent === 'Welcome back.'`, 30_000);
    await run(`(location.assign('/register'), true)`);
    await helpers();
    await until('the sign-up page', `document.querySelector('h1')?.textContent === 'Pick a corner.'`);
    const id = `desk${uniqueId()}`;
    const email = `${id}@example.test`;
    const nameA = `Desk ${id.slice(-5)}`;
    await run(`__road.fill('Display name', ${JSON.stringify(nameA)}) && __road.fill('Username', ${JSON.stringify(id)})`);
    await until('the free username', `document.body.textContent.includes('Username is available')`);
    await run(
      `__road.fill('Email', ${JSON.stringify(email)}) && __road.fill('Password', ${JSON.stringify(TEST_PASSWORD)}) && __road.fill('Year of birth', '1990')`,
    );
    await run(`(document.querySelector('input[type=checkbox]').click(), true)`);
    await until('the form to accept', `__road.click('Create account')`);
    await until('the main layout', `location.pathname === '/dashboard' && !!document.querySelector('[data-testid=server-rail]')`, 30_000);
    // A new account meets the first-run tour: close it.
    await until('the first-run tour', `!!document.querySelector('[data-testid=feature-tour] [aria-label=Close]')`, 30_000);
    await run(`(document.querySelector('[data-testid=feature-tour] [aria-label=Close]').click(), true)`);
    await until('the tour closed', `!document.querySelector('[data-testid=feature-tour]')`);
    const mails = (await (await fetch(`${backend!.url}/api/dev/mailbox?to=${encodeURIComponent(email)}`)).json()) as { messages: { kind: string; token: string }[] };
    const token = mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)!.token;
    await run(`(location.assign('/verify-email?token=${encodeURIComponent(token)}'), true)`);
    await until('the verified user back in the app', `location.pathname === '/dashboard' && !!document.querySelector('[data-testid=server-rail]')`, 30_000);
    await helpers();

    // A creates a server and lands in "general".
    await until('the add button', `__road.click('Add a Server')`);
    await until('the dialog', `!!document.querySelector('[data-testid=server-modal]')`);
    await run(`__road.fill('Server name', 'Lighthouse Keepers')`);
    await until('the server created', `__road.click('Create server')`);
    await until('"general"', `document.querySelector('[data-testid=channel-header] h1')?.textContent === 'general'`);
    const serverId = (await run<string>('location.pathname')).split('/')[2];

    // An icon without a banner tints the header; the older engine gets the mix as a literal colour.
    await setServerIcon(backend!.url, await run<string>('window.__velmorTest.session().jwt'), serverId, [255, 0, 0]);
    await until('the tinted header', `document.querySelector('[data-testid=server-banner]')?.dataset.bannerSource === 'icon-tint'`);
    // The tint follows the theme, which may still be settling after sign-in.
    await poll('the tint of the sidebar colour', async () => {
      const sidebar = await run<string>(SIDEBAR_COLOR);
      return (await run<string>(`getComputedStyle(document.querySelector('[data-testid=server-banner]')).backgroundColor`)) === expectedTint(sidebar, [255, 0, 0]);
    });

    // The invite from the server's menu on the rail.
    await run(`(() => {
      const icon = document.querySelector('[data-testid=rail-server][data-server-id="${serverId}"]');
      const box = icon.getBoundingClientRect();
      icon.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: box.x + 10, clientY: box.y + 10 }));
      return true;
    })()`);
    await until(
      'the menu',
      `(() => {
        const item = [...document.querySelectorAll('[role=menuitem]')].find((entry) => entry.textContent.includes('Invite People'));
        if (!item) return false;
        item.click();
        return true;
      })()`,
    );
    await until('the invite toast', `/Invite (Copied|URL|Created)/.test(document.body.textContent)`);
    const code = await until('the invite code', `window.__velmorTest.dataStores().servers.find((s) => s.id === ${JSON.stringify(serverId)})?.inviteCode`);

    // B signs up and joins in a browser.
    browser = await browserFor(backend!.url);
    const pageB = await browser.newPage();
    await signUp(pageB, baseURL, backend!.url, 'ben');
    await joinWithInvite(pageB, String(code), serverId);

    // A types in the program; B sees the typing line, then the bold word.
    await focusComposer();
    await type('hello **world**');
    const typing = pageB.getByTestId('typing-indicator');
    await typing.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await typing.locator('.typing-line__text').textContent()).toBe(`${nameA} is typing`);
    await pressEnter();
    const hello = pageB.getByTestId('message').filter({ hasText: 'hello world' });
    await hello.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await hello.locator('strong').textContent()).toBe('world');

    // B replies with a picture; A sees the reply and the picture drawn.
    await hello.hover();
    await hello.getByRole('button', { name: 'Reply' }).click();
    await pageB.locator('input[type=file][data-file-upload]').setInputFiles({ name: 'pixels.png', mimeType: 'image/png', buffer: PNG });
    await composer(pageB).fill('a picture for you');
    await composer(pageB).press('Enter');
    await until(
      'the reply with its picture',
      `(() => {
        const message = [...document.querySelectorAll('[data-testid=message]')].find((m) => m.textContent.includes('a picture for you'));
        const img = message?.querySelector('[data-testid=attachment] img');
        return !!message?.querySelector('[data-testid=reply-reference]')?.textContent.includes('hello world') && img?.complete && img.naturalWidth === 2;
      })()`,
    );

    // The signed-in server view as the older engine draws it.
    mkdirSync(path.dirname(SCREENSHOT), { recursive: true });
    const shot = await program!.client.Page.captureScreenshot({ format: 'png' });
    writeFileSync(SCREENSHOT, Buffer.from(shot.data, 'base64'));
    console.log(`[mainRoad.desktop] screenshot: ${SCREENSHOT}`);

    // A's draft survives a visit to another channel.
    await run(`window.__velmorTest.serverAction('createChannel', [{ serverId: ${JSON.stringify(serverId)}, name: 'random', type: 'text' }]).then(() => true)`);
    await until('"random" in the list', `!![...document.querySelectorAll('[data-testid=channel-row]')].find((row) => row.textContent.includes('random'))`);
    await focusComposer();
    await type('half a thought');
    const openRow = (name: string) =>
      run(`([...document.querySelectorAll('[data-testid=channel-row]')].find((row) => row.textContent.includes(${JSON.stringify(name)})).click(), true)`);
    await openRow('random');
    await until('"random" open', `document.querySelector('[data-testid=channel-header] h1')?.textContent === 'random' && document.querySelector('[data-chat-input]')?.value === ''`);
    await openRow('general');
    await until('the draft back', `document.querySelector('[data-testid=channel-header] h1')?.textContent === 'general' && document.querySelector('[data-chat-input]')?.value === 'half a thought'`);

    expect(pageB.errors).toEqual([]);
    expect(program!.log()).not.toMatch(/Uncaught/);
  });
});
