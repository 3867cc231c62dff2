// Signing in inside the real desktop program (Qt WebEngine, Chromium 102,
// under Xvfb): the sign-in page is a route of the main window there, and a
// signed-in user lands in the main layout without any page load. Without the
// program the suite is skipped.
import { describe, expect, it } from 'vitest';
import { DESKTOP_BINARY, DESKTOP_ORIGIN, desktopSuite, HAVE_DESKTOP_BINARY, poll } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[signIn.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

const PASSWORD = 'correct horse battery';

describe.skipIf(!HAVE_DESKTOP_BINARY)('signing in inside the desktop program', () => {
  const desktop = desktopSuite('signIn.desktop');
  const { run } = desktop;

  it('signs in through the form and opens the main layout', async () => {
    const email = `desk${Date.now().toString(36)}@example.test`;
    const response = await fetch(`${desktop.backend.url}/api/auth/register`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, username: email.split('@')[0], password: PASSWORD, name: 'Desk User', birthYear: 1990 }),
    });
    expect(response.status).toBe(201);

    const heading = () => run<string>('document.querySelector("h1")?.textContent ?? ""');
    await poll('the sign-in page', async () => (await heading()) === 'Welcome back.', 30_000);
    expect(await run<string>('location.href')).toBe(`${DESKTOP_ORIGIN}/login`);
    expect(await run<boolean>('!!document.querySelector("[data-testid=title-bar]")')).toBe(true);

    // Typed the way React hears it: the native value setter, then an input event.
    await run(`(() => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      for (const [id, value] of [['login-email', ${JSON.stringify(email)}], ['login-password', ${JSON.stringify(PASSWORD)}]]) {
        const input = document.getElementById(id);
        set.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      document.querySelector('button[type=submit]').click();
      return true;
    })()`);

    await poll('the main layout', () => run<boolean>('!!document.querySelector("[data-testid=layout]")'), 30_000);
    await poll('the dashboard', async () => (await run<string>('location.pathname')) === '/dashboard');
    expect(await run<boolean>('window.__velmorTest.session().isAuthenticated')).toBe(true);
    expect(desktop.program.log()).not.toMatch(/Uncaught/);
  }, 90_000);
});
