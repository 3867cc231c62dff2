// Server moderation inside the desktop engine (Qt WebEngine) under Xvfb: the
// members tab (administrators and member rows with their controls) and the
// report queue with a message report, each saved as a screenshot for a
// person to look at in test-results/.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { describe, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';
import { serverWithMembers } from './messageListPage.ts';


if (!HAVE_DESKTOP_BINARY) console.log(`[serverModeration.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('server moderation in the desktop program', () => {
  let owner: TestAccount;
  let serverId: string;

  const desktop = desktopSuite('serverModeration.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('downer');
      const [admin, member, reporter] = await Promise.all(['dadmin', 'dmember', 'dreport'].map((label) => api.registerAccount(label)));
      const made = await serverWithMembers(api, owner, [admin!, member!, reporter!]);
      serverId = made.serverId;
      await api.call('POST', '/make_admin', { server_id: serverId, member_id: admin!.userId }, owner.token);
      const said = await api.call<{ id: string }>('POST', '/send_message', { channelId: made.general, serverId, content: 'Cheap watches, follow my link' }, member!.token);
      await api.call('POST', `/api/servers/${serverId}/reports/message`, { reason: 'spam', description: 'Posts the same advert every day', message_id: said.id, channel_id: made.general }, reporter!.token);
    },
  });

  const { until, signIn, go, shootApp: shoot } = desktop;

  it('draws the members tab and the report queue', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(owner.email);

    await go(`/servers/${serverId}/settings?tab=members`);
    await until('the member rows', `document.querySelectorAll('[data-testid=member-row]').length === 4 && document.querySelectorAll('[data-testid=admin-row]').length === 2 && !document.body.textContent.includes('Loading...')`, 30_000);
    await shoot('desktop-members-tab.png');

    await go(`/servers/${serverId}/settings?tab=reports`);
    await until('the report card', `!!document.querySelector('[data-testid=report-card]') && !document.querySelector('[data-testid=reported-message]')?.textContent.includes('Loading message')`, 30_000);
    await shoot('desktop-report-queue.png');
  });
});
