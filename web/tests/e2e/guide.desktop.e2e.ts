// Server discovery, the server guide and the rules gate inside the desktop
// engine (Qt WebEngine) under Xvfb, each saved as a screenshot for a person to
// look at in test-results/.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { describe, expect, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';
import { serverWithMembers } from './messageListPage.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[guide.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('discovery, the guide and the rules gate in the desktop program', () => {
  let newcomer: TestAccount;
  let serverId = '';
  const desktop = desktopSuite('guide.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      const owner = await api.registerAccount('dguide');
      newcomer = await api.registerAccount('dnew');
      const made = await serverWithMembers(api, owner, []);
      serverId = made.serverId;
      await api.call('POST', '/update_server', { server_id: serverId, name: 'Lantern Guild', category: 'Gaming', description: 'Board games at night', type: 'public', tags: ['chill', 'fun', 'gaming'] }, owner.token);
      await api.call(
        'PUT',
        `/api/servers/${serverId}/guide`,
        { enabled: true, welcome_title: 'Welcome, lantern bearers', welcome_body: 'We play **board games** every Friday.\n\nSay hi in #general.', resources: [{ channel_id: made.general, title: 'Say hello', description: 'Introduce yourself' }] },
        owner.token,
      );
      await api.call('POST', '/update_server', { server_id: serverId, screeningEnabled: true, screeningRules: '1. Be kind\n2. No spam\n3. Keep it on topic', screeningTerms: 'Be excellent to each other.' }, owner.token);
    },
  });

  it('draws the directory, the rules gate and the guide', { timeout: 150_000 }, async () => {
    const { until, run, shoot, shootApp, signIn, go } = desktop;
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(newcomer.email);
    await until('the main layout', `!!document.querySelector('[data-testid=layout]')`, 30_000);
    await go('/servers/discover');
    await until('the directory', `!!document.querySelector('[data-testid=discovery-card][data-server-id="${serverId}"]')`, 30_000);
    await shootApp('desktop-discovery.png');

    await run(`(document.querySelector('[data-testid=discovery-card][data-server-id="${serverId}"] .sd-card__name').click(), true)`);
    await until('the join dialog', `!!document.querySelector('[data-testid=discovery-join]')`);
    await run(`(document.querySelector('[data-testid=discovery-join]').click(), true)`);
    await until('the rules gate', `!!document.querySelector('[data-testid=screening-gate]')`, 30_000);
    expect(await run<number>(`document.querySelectorAll('[data-testid=screening-rules] li').length`)).toBe(3);
    await shoot('desktop-rules-gate.png');

    await run(`(document.querySelector('[data-testid=screening-gate] input[type=checkbox]').click(), true)`);
    await run(`(document.querySelector('[data-testid=screening-accept]').click(), true)`);
    await until('the server view', `!document.querySelector('[data-testid=screening-gate]') && [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Server Guide')`, 30_000);
    await run(`([...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Server Guide').click(), true)`);
    await until('the guide', `!!document.querySelector('[data-testid=guide-content]')`, 30_000);
    await shoot('desktop-server-guide.png');
  });
});
