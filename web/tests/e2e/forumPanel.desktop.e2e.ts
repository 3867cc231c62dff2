// A forum channel and the server view's member panel inside the desktop engine
// (Qt WebEngine) under Xvfb, each saved as a screenshot for a person to look
// at in test-results/: the forum with a post open beside its list, and a text
// channel with voice participants under the channel list and the member panel
// headed by the "Active now" card.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { describe, it } from 'vitest';
import { backendApi, type TestAccount } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';

const CREATE_THREADS = 2 ** 35;

if (!HAVE_DESKTOP_BINARY) console.log(`[forumPanel.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('a forum channel and the member panel in the desktop program', () => {
  let owner: TestAccount;
  let serverId: string;
  let general: string;
  let forumId: string;
  let lounge: string;
  let postId: string;
  let seated: string[];

  const desktop = desktopSuite('forumPanel.desktop', {
    seed: async (backend) => {
      const api = backendApi(() => backend.url);
      owner = await api.registerAccount('deskforum');
      serverId = (await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Workshop' }, owner.token)).server_id;
      general = (await api.call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, owner.token)).channels.find((c) => c.type === 'text')!.id;
      const { roles } = await api.call<{ roles: { id: string; permissions: number | string }[] }>('GET', `/servers/${serverId}/roles`, undefined, owner.token);
      const everyone = roles.find((role) => role.id === '@everyone')!;
      await api.call('PUT', `/servers/${serverId}/roles/@everyone`, { permissions: Number(BigInt(everyone.permissions) | BigInt(CREATE_THREADS)) }, owner.token);
      forumId = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'help', type: 'threads' }, owner.token)).channel.id;
      lounge = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'Lounge', type: 'voice' }, owner.token)).channel.id;
      const bugs = (await api.call<{ category: { id: string } }>('POST', `/api/threads/${serverId}/categories`, { name: 'Bugs' }, owner.token)).category;
      for (const title of ['Sound cuts out in calls', 'Dark theme for the settings page', 'Crash on start']) {
        const made = await api.call<{ post: { id: string } }>('POST', `/api/threads/${serverId}/${forumId}/posts`, { title, content: `${title}: what I saw and when.`, categoryId: bugs.id }, owner.token);
        postId = made.post.id;
      }
      seated = (await api.call<{ userIds: string[] }>('POST', '/api/dev/seed-members', { serverId, count: 40 }, owner.token)).userIds;
    },
  });

  const { run, until, signIn, go, shootApp: shoot } = desktop;

  it('draws a forum channel with a post open, and the member panel with voice participants', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    await signIn(owner.email);

    await go(`/servers/${serverId}/channels/${forumId}/threads/${postId}`);
    await until('the forum with its posts', `document.querySelectorAll('[data-testid=forum-posts] .forum-row').length === 3`, 30_000);
    await until('the open post', `!!document.querySelector('[data-testid=thread-post] .mg-row-plate')`, 30_000);
    await shoot('desktop-forum-channel.png');

    await go(`/servers/${serverId}/channels/${general}`);
    await until('the member rows', `document.querySelectorAll('[data-member-row]').length > 10`, 30_000);
    const states = JSON.stringify(seated.slice(0, 6).map((userId, i) => ({ userId, username: `Member ${i + 1}`, isMuted: i === 1 })));
    await until('the page hook after the page change', `!!window.__velmorTest`, 30_000);
    await run(`(window.__velmorTest.setVoiceStates(${JSON.stringify(serverId)}, ${JSON.stringify(lounge)}, ${states}), true)`);
    await until('the voice participants', `document.querySelectorAll('[data-voice-participant]').length === 6`);
    await until('the Active now card', `!!document.querySelector('[data-testid=active-now]')`);
    await shoot('desktop-member-panel.png');
  });
});
