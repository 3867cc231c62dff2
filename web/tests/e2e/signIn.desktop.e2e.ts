// Signing in inside the real desktop program (Qt WebEngine, Chromium 102,
// under Xvfb): the sign-in page is a route of the main window there, and a
// signed-in user lands in the main layout without any page load. Without the
// program the suite is skipped.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { startBackend, type TestBackend } from './backend.ts';
import { desktopHome, DESKTOP_BINARY, DESKTOP_ORIGIN, HAVE_DESKTOP_BINARY, poll, startDesktop, type DesktopProgram } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[signIn.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

const PASSWORD = 'correct horse battery';

describe.skipIf(!HAVE_DESKTOP_BINARY)('signing in inside the desktop program', () => {
  const home = desktopHome();
  let backend: TestBackend | undefined;
  let program: DesktopProgram | undefined;

  beforeAll(async () => {
    backend = await startBackend(inject('baseURL'), { VELMOR_CLIENT_ORIGINS: `${inject('baseURL')},${DESKTOP_ORIGIN}` });
    program = await startDesktop(home.env);
    await poll('the main page', () => program!.evaluate<boolean>('document.readyState === "complete"'), 30_000);
    // A test build takes its back end from local storage: point it at this one and start again.
    await program.evaluate(`(localStorage.setItem('velmor-test-backend', ${JSON.stringify(backend.url)}), location.reload(), true)`);
  }, 90_000);

  afterAll(async () => {
    await program?.stop();
    await backend?.stop();
    home.remove();
  }, 30_000);

  it('signs in through the form and opens the main layout', async () => {
    const email = `desk${Date.now().toString(36)}@example.test`;
    const response = await fetch(`${backend!.url}/api/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, username: email.split('@')[0], password: PASSWORD, name: 'Desk User', birthYear: 1990 }),
    });
    expect(response.status).toBe(201);

    const heading = () => program!.evaluate<string>('document.querySelector("h1")?.textContent ?? ""');
    await poll('the sign-in page', async () => (await heading()) === 'Welcome back.', 30_000);
    expect(await program!.evaluate<string>('location.href')).toBe(`${DESKTOP_ORIGIN}/login`);
    expect(await program!.evaluate<boolean>('!!document.querySelector("[data-testid=title-bar]")')).toBe(true);

    // Typed the way React hears it: the native value setter, then an input event.
    await program!.evaluate(`(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      for (const [id, value] of [['login-email', ${JSON.stringify(email)}], ['login-password', ${JSON.stringify(PASSWORD)}]]) {
        const input = document.getElementById(id);
        set.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      document.querySelector('button[type=submit]').click();
      return true;
    })()`);

    await poll('the main layout', () => program!.evaluate<boolean>('!!document.querySelector("[data-testid=layout]")'), 30_000);
    await poll('the dashboard', async () => (await program!.evaluate<string>('location.pathname')) === '/dashboard');
    expect(await program!.evaluate<boolean>('window.__velmorTest.session().isAuthenticated')).toBe(true);
    expect(program!.log()).not.toMatch(/Uncaught/);
  }, 90_000);
});
