// Search, saved messages and the inbox in the browser against the local back end: the search
// panel of the server view finds "hello from:<user> has:image has:link" in a seeded channel and a
// result opens its message highlighted; the direct conversation's own search panel finds a message
// of that conversation only and jumps to it; messages saved through the store show grouped under
// "Today" with "Jump to message"; an inbox mention opens its channel at the message, and a reply in a
// forum post opens the post with the message.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 20_000;

requireTestBuild();

let backend: TestBackend;
const { call, registerAccount, signIn, closeAll } = testAccounts(() => backend);

beforeAll(async () => {
  backend = await startBackend(baseURL);
});
afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

let anna: Account;
let ben: Account;
let page: Client;
let serverId: string;
let general: string;
const sent: Record<string, string> = {};

async function send(who: Account, content: string): Promise<string> {
  const answer = await call<{ id: string }>('POST', '/send_message', { channelId: general, serverId, content }, who.token);
  return answer.id;
}

describe('search, saved messages and the inbox', () => {
  beforeAll(async () => {
    anna = await registerAccount('anna');
    ben = await registerAccount('ben');
    const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Reading Room' }, anna.token);
    serverId = created.server_id;
    await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, ben.token);
    const channels = await call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, anna.token);
    general = channels.channels.find((channel) => channel.type === 'text')!.id;
    await call('POST', '/api/dev/seed-messages', { channelId: general, count: 300, intervalMs: 60_000, content: 'filler' }, anna.token);
    sent.link = await send(anna, 'hello from the harbour https://example.test/map');
    sent.plain = await send(anna, 'hello without a link');
    sent.other = await send(ben, 'hello from ben https://example.test/x');
    sent.mention = await send(ben, `ping <@${anna.userId}> look`);
    const picture = { url: 'https://example.test/pier.png', filename: 'pier.png', contentType: 'image/png', fileType: 'image/png', size: 2048, width: 96, height: 96 };
    const media = await call<{ messageIds: string[] }>(
      'POST',
      '/api/dev/media-messages',
      { channelId: general, messages: [{ content: 'hello from the pier https://example.test/pier', attachments: [picture] }] },
      anna.token,
    );
    sent.image = media.messageIds[0];
    page = await signIn(anna, baseURL);
  }, 90_000);

  it('finds a message with filters and jumps to it highlighted', { timeout: 90_000 }, async () => {
    const username = (await call<{ user: { username: string } }>('GET', `/get_profile?userId=${anna.userId}`, undefined, anna.token)).user.username;
    await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
    await page.getByRole('button', { name: 'Search messages' }).click();
    const panel = page.getByTestId('message-search-panel');
    const field = panel.getByRole('textbox', { name: 'Search messages' });
    const results = panel.getByTestId('search-result');
    // Two of the user's "hello" messages carry a link; one of them also a picture.
    await field.fill(`hello from:${username} has:link`);
    await expect.poll(() => panel.getByRole('heading').textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('2 results');
    await field.fill(`hello from:${username} has:image has:link`);
    await expect.poll(() => panel.getByRole('heading').textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('1 result');
    expect(await results.count()).toBe(1);
    await expect.poll(() => panel.locator('mark').allTextContents()).toEqual(['hello']);
    await results.first().click();
    await page.locator(`[data-message-id="${sent.image}"].mg-row-highlight`).waitFor({ timeout: EVENT_TIMEOUT_MS });
  });

  it("searches the open direct conversation from its header and jumps to the result", { timeout: 90_000 }, async () => {
    for (const who of [anna, ben]) await call('PUT', '/api/notifications/preferences', { dmPrivacy: 'server_members' }, who.token);
    const dm = async (from: Account, to: Account, content: string) =>
      (await call<{ id: string }>('POST', '/send_message', { isDirect: true, receiverId: to.userId, content }, from.token)).id;
    const wanted = await dm(ben, anna, 'the lighthouse keeper waves');
    for (let n = 0; n < 40; n += 1) await dm(n % 2 ? anna : ben, n % 2 ? ben : anna, `small talk ${n}`);
    // The same word in the channel stays out of the conversation's results.
    await send(anna, 'a lighthouse in the channel');
    await page.goto(`${baseURL}/dm/${ben.userId}`);
    await page.getByRole('button', { name: 'Search Messages' }).click();
    const panel = page.getByTestId('message-search-panel');
    await panel.getByRole('textbox', { name: 'Search this conversation' }).fill('lighthouse');
    const results = panel.getByTestId('search-result');
    await expect.poll(() => panel.getByRole('heading').textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('1 result');
    await results.first().click();
    await page.locator(`[data-message-id="${wanted}"].mg-row-highlight`).waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await panel.count()).toBe(0);
  });

  it('lists messages saved through the store under "Today", with a jump to each', { timeout: 60_000 }, async () => {
    for (const [id, content] of [
      [sent.plain, 'hello without a link'],
      [sent.other, 'hello from ben https://example.test/x'],
    ]) {
      await page.evaluate(
        (message) => window.__velmorTest!.people.action('saveMessage', [message]),
        { id, channelId: general, serverId, content, senderName: 'Someone' },
      );
    }
    await page.goto(`${baseURL}/saved-messages`);
    const groups = page.getByTestId('saved-group');
    await expect.poll(() => groups.count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    expect(await groups.first().getByRole('heading').textContent()).toBe('Today 2');
    const rows = groups.first().getByTestId('saved-row');
    expect(await rows.count()).toBe(2);
    await rows.first().getByRole('button', { name: 'Jump to message' }).click();
    await page.waitForURL((url) => url.pathname === `/servers/${serverId}/channels/${general}`, { timeout: EVENT_TIMEOUT_MS });
  });

  it('opens an inbox mention at its message', { timeout: 60_000 }, async () => {
    await page.goto(`${baseURL}/inbox`);
    await page.waitForURL((url) => url.pathname === '/notifications');
    const entry = page.getByTestId('inbox-entry').filter({ hasText: 'Mentioned you in' });
    await entry.first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    await entry.first().getByRole('button').first().click();
    await page.locator(`[data-message-id="${sent.mention}"].mg-row-highlight`).waitFor({ timeout: EVENT_TIMEOUT_MS });
  });

  it('opens an inbox reply in a forum post at the post, with the message', { timeout: 60_000 }, async () => {
    const made = await call<{ channel?: { id: string }; id?: string }>('POST', '/create_channel', { serverId, name: 'help', type: 'threads' }, anna.token);
    const forumId = made.channel?.id ?? made.id!;
    const posted = await call<{ post: { id: string }; rootMessage: { id: string } }>(
      'POST',
      `/api/threads/${serverId}/${forumId}/posts`,
      { title: 'Ferry times', content: 'When does the last one leave?' },
      anna.token,
    );
    const reply = await call<{ message: { id: string } }>(
      'POST',
      `/api/threads/${serverId}/${forumId}/posts/${posted.post.id}/messages`,
      { content: 'At nine from the north pier', replyToId: posted.rootMessage.id },
      ben.token,
    );
    await page.goto(`${baseURL}/notifications`);
    const entry = page.getByTestId('inbox-entry').filter({ hasText: 'Replied to you in' }).filter({ hasText: 'At nine from the north pier' });
    await entry.first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    await entry.first().getByRole('button').first().click();
    await page.waitForURL((url) => url.pathname === `/servers/${serverId}/channels/${forumId}/threads/${posted.post.id}` && url.searchParams.get('msg') === reply.message.id);
    await page.getByTestId('thread-post').getByRole('heading', { name: 'Ferry times' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await page.getByTestId('thread-post').getByText('At nine from the north pier').waitFor({ timeout: EVENT_TIMEOUT_MS });
  });
});
