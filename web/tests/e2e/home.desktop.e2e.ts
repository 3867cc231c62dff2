// The home and the first-run tour inside the desktop engine (Qt WebEngine) under Xvfb: the tour's
// language step and first slide, then the wide home, each saved as a screenshot for a person to
// look at in test-results/.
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
const TOUR = `[data-testid=feature-tour] [role=dialog]`;

if (!HAVE_DESKTOP_BINARY) console.log(`[home.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('home and first-run tour in the desktop program', () => {
  const home = desktopHome();
  let backend: TestBackend | undefined;
  let program: DesktopProgram | undefined;
  let user: TestAccount;

  beforeAll(async () => {
    backend = await startBackend(baseURL, { VELMOR_CLIENT_ORIGINS: `${baseURL},${DESKTOP_ORIGIN}` });
    const api = backendApi(() => backend!.url);
    user = await api.registerAccount('deskhome');
    await api.call('POST', '/create_server', { name: 'Night Market' }, user.token);
    // The tour is due again, as for a new account.
    await api.call('POST', '/api/dev/accounts/feature-tour', { email: user.email });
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
    console.log(`[home.desktop] screenshot: ${file}`);
  };
  const press = (scope: string, text: string) =>
    until(
      `"${text}"`,
      `(() => { const e = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((e) => e.textContent.trim().startsWith(${JSON.stringify(text)})); if (!e || e.disabled) return false; e.click(); return true; })()`,
    );

  it('draws the tour and the wide home', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    expect(await run(`window.__velmorTest.login(${JSON.stringify(user.email)}, ${JSON.stringify(TEST_PASSWORD)})`)).toBe(true);
    await run(`(location.assign('/dashboard'), true)`);
    await until('the language step', `!!document.querySelector(${JSON.stringify(TOUR)}) && document.querySelector(${JSON.stringify(TOUR)}).textContent.includes('Pick your language')`, 30_000);
    await shoot('desktop-feature-tour-language.png');

    // No starter server and nothing suggested here: English goes straight to the slides.
    await press(TOUR, 'English');
    await until('the first slide', `document.querySelector(${JSON.stringify(TOUR)})?.textContent.includes('01/06')`);
    await until('the slide picture', `[...document.querySelectorAll(${JSON.stringify(`${TOUR} img`)})].some((img) => img.complete && img.naturalWidth > 0)`);
    await shoot('desktop-feature-tour-slide.png');
    await press(TOUR, 'Skip');
    await until('the tour gone', `!document.querySelector('[data-testid=feature-tour]')`);

    await until('the wide home', `!!document.querySelector('[data-testid=home-wide]') && document.querySelector('[data-testid=home-subline]')?.textContent === "You're all caught up."`, 30_000);
    await until('the hero', `document.querySelector('[data-edit-region=homeHero]')?.textContent.includes('Night Market')`);
    await shoot('desktop-home.png');
    expect(program!.log()).not.toMatch(/Uncaught/);
  });
});
