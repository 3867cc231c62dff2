// The shell inside the real desktop program (Qt WebEngine under Xvfb): the
// program's own deep link and one handed over by a later launch route the
// running client (a server link while signed out stays in the app), Ctrl+=
// zooms the webview itself, and the title bar's Close ends the program with
// code 0 while close-to-tray is off.
// Without the program the suite is skipped.
import { beforeAll, describe, expect, it } from 'vitest';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY, poll, runDesktopOnce } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[shell.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('the shell in the desktop program', () => {
  const desktop = desktopSuite('shell.desktop', { backend: false, args: ['velmor://profile/u5'] });
  const { home, run } = desktop;
  const path = () => run<string>('location.pathname');

  beforeAll(async () => {
    await poll('the title bar', () => run<boolean>('!!document.querySelector("[data-testid=title-bar]")'), 30_000);
  }, 60_000);

  it('routes the link the program was started with', async () => {
    await poll('the route of the start link', async () => (await path()) === '/profile/u5');
  });

  it('routes a link handed over by a later launch', async () => {
    const later = await runDesktopOnce(home.env, ['velmor://profile/u7?n=1']);
    expect(later.code, later.output).toBe(0);
    await poll('the route of the handed-over link', async () => (await path()) === '/profile/u7');
    expect(await run<string>('document.querySelector("main h1")?.textContent ?? ""')).toBe('Profile');
  }, 60_000);

  it('keeps a signed-out visitor of a server link inside the app', async () => {
    const later = await runDesktopOnce(home.env, ['velmor://channels/S1/C1']);
    expect(later.code, later.output).toBe(0);
    await poll('the sign-in page', async () => (await path()) === '/login');
    expect(await run<string>('location.protocol')).toBe('velmor-app:');
  }, 60_000);

  it('zooms the webview with the keyboard and remembers the level', async () => {
    const ratio = () => run<number>('window.devicePixelRatio');
    const base = await ratio();
    const press = async (key: string, code: string, keyCode: number) => {
      for (const type of ['rawKeyDown', 'keyUp'] as const) {
        await desktop.program.client.Input.dispatchKeyEvent({ type, modifiers: 2, key, code, windowsVirtualKeyCode: keyCode });
      }
    };
    await press('=', 'Equal', 187);
    await poll('the webview at 110 %', async () => Math.abs((await ratio()) - base * 1.1) < 0.01);
    expect(await run<string>('localStorage.getItem("velmor_zoom_v1")')).toBe('1.1');
    await press('0', 'Digit0', 48);
    await poll('the webview back at 100 %', async () => Math.abs((await ratio()) - base) < 0.01);
    expect(await run<string>('localStorage.getItem("velmor_zoom_v1")')).toBe('1');
  }, 60_000);

  it('ends the program with code 0 from the title bar while close-to-tray is off', async () => {
    await run('(document.querySelector("[data-testid=title-bar] [aria-label=Close]").click(), true)');
    const exit = await desktop.program.waitForExit(20_000);
    expect(exit, desktop.program.log()).toEqual({ code: 0, signal: null });
    expect(desktop.program.log()).toContain('[Desktop] Custom close');
  }, 60_000);
});
