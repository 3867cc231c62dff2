// A server's look and invites inside the desktop engine (Qt WebEngine) under
// Xvfb: the customization page with its live preview painted (a gradient the
// engine must draw without color-mix() or oklch()) and the invites tab with a
// lockdown on, each saved as a screenshot for a person to look at in
// test-results/.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { backendApi, TEST_PASSWORD, type TestAccount } from './api.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { desktopHome, DESKTOP_BINARY, DESKTOP_ORIGIN, HAVE_DESKTOP_BINARY, poll, startDesktop, type DesktopProgram } from './desktop.ts';

const baseURL = inject('baseURL');
const RESULTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../test-results');
const STEP_MS = 20_000;

if (!HAVE_DESKTOP_BINARY) console.log(`[serverLook.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)("a server's look in the desktop program", () => {
  const home = desktopHome();
  let backend: TestBackend | undefined;
  let program: DesktopProgram | undefined;
  let owner: TestAccount;
  let serverId: string;

  beforeAll(async () => {
    backend = await startBackend(baseURL, { VELMOR_CLIENT_ORIGINS: `${baseURL},${DESKTOP_ORIGIN}` });
    const api = backendApi(() => backend!.url);
    owner = await api.registerAccount('desklook');
    serverId = (await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Painted Hall' }, owner.token)).server_id;
    await api.call('PUT', `/api/servers/${serverId}/customization`, {
      sidebar_bg_gradient: 'linear-gradient(135deg, #667eea, #764ba2)',
      chat_bg_color: '#1e2a38',
      memberlist_bg_gradient: 'linear-gradient(180deg, #0f9b8e 0%, #1e2a38 100%)',
    }, owner.token);
    await api.call('POST', '/update_server', { server_id: serverId, lockdownUntilSeconds: 600, lockdownReason: 'Targeted raid' }, owner.token);
    program = await startDesktop(home.env);
    await poll('the main page', () => program!.evaluate<boolean>('document.readyState === "complete"'), 30_000);
    await program.evaluate(`(localStorage.setItem('velmor-test-backend', ${JSON.stringify(backend.url)}), location.reload(), true)`);
  }, 120_000);

  afterAll(async () => {
    await program?.stop();
    await backend?.stop();
    home.remove();
  }, 30_000);

  const run = <T>(expression: string) => program!.evaluate<T>(expression);
  const until = (what: string, expression: string, timeoutMs = STEP_MS) => poll(what, () => run<unknown>(expression), timeoutMs);
  const shoot = async (name: string) => {
    await until('the boot splash to go', `document.getElementById('boot-splash')?.hidden !== false`, 30_000);
    mkdirSync(RESULTS, { recursive: true });
    const shot = await program!.client.Page.captureScreenshot({ format: 'png' });
    const file = path.join(RESULTS, name);
    writeFileSync(file, Buffer.from(shot.data, 'base64'));
    console.log(`[serverLook.desktop] screenshot: ${file}`);
  };

  it('draws the customization preview and the invites tab', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    expect(await run(`window.__velmorTest.login(${JSON.stringify(owner.email)}, ${JSON.stringify(TEST_PASSWORD)})`)).toBe(true);

    await run(`(location.assign('/servers/${serverId}/settings?tab=customization'), true)`);
    await until('the preview', `!!document.querySelector('[data-testid=customization-preview] [data-preview-panel=sidebar]')`, 30_000);
    // The engine paints the gradient the editor wrote.
    expect(await run(`getComputedStyle(document.querySelector('[data-preview-panel=sidebar]')).backgroundImage`)).toContain('linear-gradient');
    await shoot('desktop-server-customization.png');

    await run(`(location.assign('/servers/${serverId}/settings?tab=invites'), true)`);
    await until('the lockdown', `[...document.querySelectorAll('[data-testid=invites-tab] h3')].some((e) => e.textContent.includes('Raid lockdown is on'))`, 30_000);
    await until('the link', `!!document.querySelector('[data-testid=invite-link]')?.value`);
    await shoot('desktop-server-invites.png');
  });
});
