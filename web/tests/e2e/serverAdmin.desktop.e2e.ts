// Server administration inside the desktop engine (Qt WebEngine) under Xvfb:
// the settings page's Overview, the roles panel with a role selected, and the
// channel permission editor, each saved as a screenshot for a person to look
// at in test-results/.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { describe, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';


if (!HAVE_DESKTOP_BINARY) console.log(`[serverAdmin.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('server administration in the desktop program', () => {
  let owner: TestAccount;
  let serverId: string;
  let channelId: string;

  const desktop = desktopSuite('serverAdmin.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('deskadmin');
      serverId = (await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Guild Hall' }, owner.token)).server_id;
      channelId = (await api.call<{ channels: { id: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, owner.token)).channels[0]!.id;
      await api.call('POST', `/servers/${serverId}/roles`, { name: 'Moderators', color: '#3ba55d', permissions: 8192 }, owner.token);
    },
  });

  const { run, until, signIn, go, shootApp: shoot } = desktop;
  /** Clicks the first element of `selector` whose text starts with `text`, once there is one. */
  const pressText = (selector: string, text: string) =>
    until(
      `${selector} "${text}"`,
      `(() => { const e = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim().startsWith(${JSON.stringify(text)})); if (!e) return false; e.click(); return true; })()`,
    );

  it('draws the settings page, the roles panel and the permission editor', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(owner.email);

    await go(`/servers/${serverId}/settings`);
    await until('the overview', `!!document.querySelector('[data-testid=overview-tab]') && !!document.querySelector('[data-testid=server-verification] button')`, 30_000);
    await shoot('desktop-server-settings.png');

    await pressText('.ss-nav__tab', 'Roles');
    await until('the roles panel', `[...document.querySelectorAll('.roles__row')].some((e) => e.textContent.includes('Moderators'))`);
    await pressText('.roles__row', 'Moderators');
    await until('the role editor', `!!document.querySelector('[data-testid=roles-panel] input[aria-label="Role name"], [data-testid=roles-panel] [role=switch]')`);
    await shoot('desktop-roles-panel.png');

    await go(`/servers/${serverId}/channels/${channelId}`);
    const row = `document.querySelector('[data-testid=channel-row][data-channel-id="${channelId}"]')`;
    await until('the channel row', `!!${row}`, 30_000);
    await run(`(() => {
      const r = ${row}.getBoundingClientRect();
      ${row}.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 20, clientY: r.top + 8, button: 2 }));
      return true;
    })()`);
    await until('the channel menu', `!!document.querySelector('[data-testid=channel-menu]')`);
    await pressText('[data-testid=channel-menu] [role=menuitem]', 'Channel Permissions');
    await until('the permission editor', `!!document.querySelector('[data-testid=channel-permissions]')`);
    await pressText('[data-testid=channel-permissions] button', '@everyone');
    await until('the permission rows', `document.querySelectorAll('[data-testid=channel-permissions] [role=radiogroup]').length > 3`);
    await shoot('desktop-permissions-editor.png');
  });
});
