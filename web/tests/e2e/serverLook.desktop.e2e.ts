// A server's look and invites inside the desktop engine (Qt WebEngine) under
// Xvfb: the customization page with its live preview painted (a gradient the
// engine must draw without color-mix() or oklch()) and the invites tab with a
// lockdown on, each saved as a screenshot for a person to look at in
// test-results/.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { describe, expect, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[serverLook.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)("a server's look in the desktop program", () => {
  let owner: TestAccount;
  let serverId: string;

  const desktop = desktopSuite('serverLook.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('desklook');
      serverId = (await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Painted Hall' }, owner.token)).server_id;
      await api.call('PUT', `/api/servers/${serverId}/customization`, {
        sidebar_bg_gradient: 'linear-gradient(135deg, #667eea, #764ba2)',
        chat_bg_color: '#1e2a38',
        memberlist_bg_gradient: 'linear-gradient(180deg, #0f9b8e 0%, #1e2a38 100%)',
      }, owner.token);
      await api.call('POST', '/update_server', { server_id: serverId, lockdownUntilSeconds: 600, lockdownReason: 'Targeted raid' }, owner.token);
    },
  });

  const { run, until, signIn, go, shootApp: shoot } = desktop;

  it('draws the customization preview and the invites tab', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(owner.email);

    await go(`/servers/${serverId}/settings?tab=customization`);
    await until('the preview', `!!document.querySelector('[data-testid=customization-preview] [data-preview-panel=sidebar]')`, 30_000);
    // The engine paints the gradient the editor wrote.
    expect(await run(`getComputedStyle(document.querySelector('[data-preview-panel=sidebar]')).backgroundImage`)).toContain('linear-gradient');
    await shoot('desktop-server-customization.png');

    await go(`/servers/${serverId}/settings?tab=invites`);
    await until('the lockdown', `[...document.querySelectorAll('[data-testid=invites-tab] h3')].some((e) => e.textContent.includes('Raid lockdown is on'))`, 30_000);
    await until('the link', `!!document.querySelector('[data-testid=invite-link]')?.value`);
    await shoot('desktop-server-invites.png');
  });
});
