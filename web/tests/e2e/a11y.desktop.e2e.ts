// The accessibility check once in the real desktop program (Qt WebEngine,
// Chromium 102, under Xvfb), with its own title bar: sign-in, registration,
// home, a channel with a dozen messages and its member panel, the server tab
// strip, the quick switcher, the status menu, the add-a-server dialog, the
// layout editor and the channel at 390 px. No screen may have a critical or
// serious finding; the others are printed. Without the program the suite is
// skipped.
import { describe, expect, it } from 'vitest';
import { backendApi, TEST_PASSWORD, type TestAccount } from './api.ts';
import { checkScreen, readingRoom } from './axe.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[a11y.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);


/** Fields found by their label and filled the way React hears it; buttons found by their name. */
const PAGE_HELPERS = `window.__a11y = {
  fill(label, value) {
    const node = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(label));
    const input = node && (node.control || document.getElementById(node.htmlFor));
    if (!input) return false;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;
  },
  click(name) {
    const button = [...document.querySelectorAll('button')].find((b) => (b.getAttribute('aria-label') || b.textContent).trim() === name);
    if (!button || button.disabled) return false;
    button.click();
    return true;
  },
};
true`;

describe.skipIf(!HAVE_DESKTOP_BINARY)('the screens in the desktop program', () => {
  let owner: TestAccount;
  let serverId: string;
  let general: string;

  const desktop = desktopSuite('a11y.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('desk');
      ({ serverId, general } = await readingRoom(api, owner, 'peer'));
    },
  });

  const { run, until } = desktop;
  const go = async (path: string, ready: string) => {
    await desktop.go(path);
    await until(`the page at ${path}`, `document.readyState === 'complete' && location.pathname === ${JSON.stringify(path)} && (${ready})`, 30_000);
    await run(PAGE_HELPERS);
  };
  const pressCtrlK = async () => {
    for (const type of ['rawKeyDown', 'keyUp'] as const) {
      await desktop.program.client.Input.dispatchKeyEvent({ type, modifiers: 2, key: 'k', code: 'KeyK', windowsVirtualKeyCode: 75 });
    }
  };
  const pressEscape = async () => {
    for (const type of ['rawKeyDown', 'keyUp'] as const) {
      await desktop.program.client.Input.dispatchKeyEvent({ type, key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    }
  };

  it('have no critical or serious accessibility finding', { timeout: 240_000 }, async () => {
    const blocking: string[] = [];
    const check = async (screen: string) => blocking.push(...(await checkScreen(run, `${screen} (desktop)`)));

    await until('the sign-in page', `document.querySelector('h1')?.textContent === 'Welcome back.'`, 30_000);
    await run(PAGE_HELPERS);
    await check('sign-in');
    await go('/register', `document.querySelector('h1')?.textContent === 'Pick a corner.'`);
    await check('registration');

    await go('/login', `document.querySelector('h1')?.textContent === 'Welcome back.'`);
    await run(`__a11y.fill('Email', ${JSON.stringify(owner.email)}) && __a11y.fill('Password', ${JSON.stringify(TEST_PASSWORD)})`);
    await until('the form to accept', `__a11y.click('Sign in')`);
    await until('the main layout', `location.pathname === '/dashboard' && !!document.querySelector('[data-testid=server-rail]')`, 30_000);
    await run(PAGE_HELPERS);
    await check('home');

    await go(`/servers/${serverId}/channels/${general}`, `document.querySelectorAll('[data-testid=message]').length >= 12`);
    await until('the server tab', `!!document.querySelector('[role=tablist] [role=tab]')`);
    if (!(await run<boolean>(`document.querySelector('[aria-label="Toggle member list"]')?.getAttribute('aria-pressed') === 'true'`))) await run(`__a11y.click('Toggle member list')`);
    await until('the member panel open', `document.querySelector('[aria-label="Toggle member list"]')?.getAttribute('aria-pressed') === 'true'`);
    await check('channel with its member panel and tabs');

    await pressCtrlK();
    await until('the quick switcher', `!!document.querySelector('[role=dialog][aria-label="Quick Switcher"]')`);
    await check('quick switcher');
    await pressEscape();
    await until('the switcher closed', `!document.querySelector('[role=dialog][aria-label="Quick Switcher"]')`);

    await run(`(document.querySelector('.user-panel__identity').click(), true)`);
    await until('the status menu', `!!document.querySelector('[role=menu][aria-label="Status"]')`);
    await check('status menu');
    await pressEscape();

    await until('the add button', `__a11y.click('Add a Server')`);
    await until('the add-a-server dialog', `!!document.querySelector('[data-testid=server-modal]')`);
    await check('add-a-server dialog');
    await pressEscape();
    await until('the dialog closed', `!document.querySelector('[data-testid=server-modal]')`);

    await until('the layout button', `__a11y.click('Edit layout')`);
    await until('the editor on', `document.querySelector('[aria-label="Edit layout"]')?.getAttribute('aria-pressed') === 'true'`);
    await check('layout editor');
    await until('the layout button', `__a11y.click('Edit layout')`);
    await until('the editor off', `document.querySelector('[aria-label="Edit layout"]')?.getAttribute('aria-pressed') === 'false'`);

    await desktop.program.client.Emulation.setDeviceMetricsOverride({ width: 390, height: 844, deviceScaleFactor: 1, mobile: false });
    await until('the narrow layout', `window.innerWidth === 390`);
    await go(`/servers/${serverId}/channels/${general}`, `!!document.querySelector('[data-testid=channel-header]')`);
    await check('channel at 390 px');
    await desktop.program.client.Emulation.clearDeviceMetricsOverride();

    expect(blocking).toEqual([]);
  });
});
