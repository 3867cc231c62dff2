// "Authorize" in the app directory inside the real desktop program: the page
// sends "main" to the primary API host's authorize address, which the shell
// hands to the system's handler (a recording stand-in for xdg-open first in
// PATH) while "main" keeps its page. Without the program the suite is skipped.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { backendApi } from './api.ts';
import { DESKTOP_BINARY, DESKTOP_ORIGIN, desktopSuite, HAVE_DESKTOP_BINARY, poll } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[appDiscovery.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('authorizing an app inside the desktop program', () => {
  const desktop = desktopSuite('appDiscovery.desktop', { env: () => ({ PATH: `${binDir}:${process.env.PATH ?? ''}` }) });
  const binDir = path.join(desktop.home.env.HOME!, 'bin');
  const openLog = path.join(desktop.home.env.HOME!, 'opened.txt');
  mkdirSync(binDir, { recursive: true });
  writeFileSync(path.join(binDir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> "${openLog}"\n`);
  chmodSync(path.join(binDir, 'xdg-open'), 0o755);
  const { run, until, signIn } = desktop;

  it('hands the authorize address to the system handler and keeps the page', async () => {
    const api = backendApi(() => desktop.backend.url);
    const developer = await api.registerAccount('deskdev');
    const app = await api.call<{ id: string }>(
      'POST',
      '/oauth2/clients',
      { name: 'Desk Scores', redirect_uris: ['http://127.0.0.1:9/callback'], allowed_scopes: ['openid', 'profile'], public: true },
      developer.token,
    );
    await api.call('POST', `/api/dev/oauth2/clients/${app.id}/review`, { decision: 'approved' });
    const user = await api.registerAccount('deskuser');

    await until('the test hook', '!!window.__velmorTest', 30_000);
    await signIn(user.email);
    await run(`(history.pushState({}, '', '/app-discovery'), dispatchEvent(new PopStateEvent('popstate')), true)`);
    await until('the app card', `[...document.querySelectorAll('[data-testid=directory-app]')].some((card) => card.textContent.includes('Desk Scores'))`, 30_000);
    await run(`(() => {
      const card = [...document.querySelectorAll('[data-testid=directory-app]')].find((item) => item.textContent.includes('Desk Scores'));
      [...card.querySelectorAll('button')].find((button) => button.textContent === 'Authorize').click();
      return true;
    })()`);

    const opened = await poll('the system handler', async () => {
      const lines = existsSync(openLog) ? readFileSync(openLog, 'utf8').split('\n').filter(Boolean) : [];
      return lines.length > 0 ? lines : undefined;
    });
    expect(opened).toHaveLength(1);
    const address = new URL(opened[0]);
    expect(`${address.origin}${address.pathname}`).toBe(`${desktop.backend.url}/oauth2/authorize`);
    expect(Object.fromEntries(address.searchParams)).toMatchObject({ client_id: app.id, redirect_uri: 'http://127.0.0.1:9/callback', response_type: 'code', scope: 'openid profile' });
    expect(address.searchParams.get('state')).toMatch(/^[0-9a-f]{32}$/);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await run<string>('location.href')).toBe(`${DESKTOP_ORIGIN}/app-discovery`);
  }, 90_000);
});
