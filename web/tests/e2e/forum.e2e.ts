// Forum channels end to end: A (the owner, a moderator) and B (a member who
// may post) on one server of the local back end. A adds categories, B posts
// with an image and a category, A sees it arrive and replies, B's open post
// shows the reply; A closes it and B, its author, cannot reopen, while a post
// B closed B can; state and category filters; a retired category stays
// selectable when editing a post that uses it; B's raw pin request is
// refused. A thread started from a text-channel message appears in the
// threads panel and opens beside the channel.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account } from './accounts.ts';
import { browserFor, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { HOOK_PAGE } from './browser.ts';
import { TEST_PASSWORD } from './api.ts';
import { PNG } from './mainRoadSteps.ts';
import { serverWithMembers } from './messageListPage.ts';

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;
const CREATE_THREADS = 2 ** 35;

requireTestBuild();

let backend: TestBackend;
const api = testAccounts(() => backend);
const browsers: TestBrowser[] = [];
let a: Account;
let b: Account;
let serverId: string;
let general: string;
let forumId: string;
let pageA: Page;
let pageB: Page;

beforeAll(async () => {
  backend = await startBackend(baseURL);
  [a, b] = [await api.registerAccount('ann'), await api.registerAccount('ben')];
  // Replying needs a verified address: the link of the development mailbox confirms it.
  for (const account of [a, b]) {
    const mails = await api.call<{ messages: { kind: string; token: string }[] }>('GET', `/api/dev/mailbox?to=${encodeURIComponent(account.email)}`);
    await api.call('POST', '/api/auth/verify-email', { token: mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)?.token });
  }
  ({ serverId, general } = await serverWithMembers(api, a, [b]));
  const { roles } = await api.call<{ roles: { id: string; permissions: number | string }[] }>('GET', `/servers/${serverId}/roles`, undefined, a.token);
  const everyone = roles.find((role) => role.id === '@everyone')!;
  await api.call('PUT', `/servers/${serverId}/roles/@everyone`, { permissions: Number(BigInt(everyone.permissions) | BigInt(CREATE_THREADS)) }, a.token);
  forumId = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'help', type: 'threads' }, a.token)).channel.id;
  pageA = await signedIn(a);
  pageB = await signedIn(b);
}, 120_000);

afterAll(async () => {
  await Promise.all(browsers.splice(0).map((browser) => browser.close()));
  await backend?.stop();
});

async function signedIn(account: Account): Promise<Page> {
  const browser = await browserFor(backend.url);
  browsers.push(browser);
  const page = await browser.newPage();
  await page.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  expect(await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: account.email, password: TEST_PASSWORD })).toBe(true);
  return page;
}

async function showForum(page: Page, postId?: string): Promise<void> {
  await page.goto(`${baseURL}/servers/${serverId}/channels/${forumId}/threads${postId ? `/${postId}` : ''}`);
  await page.getByTestId('forum-channel').waitFor({ timeout: EVENT_TIMEOUT_MS });
  await page.waitForFunction(() => window.__velmorTest?.realtime.state().connected === true, undefined, { timeout: EVENT_TIMEOUT_MS });
  await page.locator('#boot-splash').waitFor({ state: 'hidden', timeout: EVENT_TIMEOUT_MS });
}

const row = (page: Page, title: string) => page.getByTestId('forum-posts').locator('.forum-row', { hasText: title });
const post = (page: Page) => page.getByTestId('thread-post');

describe('a forum channel', () => {
  let firstId = '';

  it('takes categories from a moderator and a post with an image and a category from a member, live', async () => {
    await showForum(pageA);
    await pageA.getByRole('button', { name: 'Manage categories' }).click();
    for (const name of ['Bugs', 'Ideas']) {
      await pageA.getByPlaceholder('Bug reports').fill(name);
      await pageA.getByPlaceholder('Bug reports').press('Enter');
      await pageA.locator('.forum-cats__row', { hasText: name }).waitFor();
    }
    await pageA.keyboard.press('Escape');

    await showForum(pageB);
    await pageB.getByRole('button', { name: 'New post' }).first().click();
    const title = pageB.getByLabel('Title');
    await title.fill('x'.repeat(101));
    await expect.poll(() => pageB.getByRole('button', { name: 'Post', exact: true }).isDisabled()).toBe(true);
    await title.fill('Crash on start   ');
    await pageB.getByLabel('Message').fill('It closes at once.');
    await pageB.getByTestId('forum-composer-files').setInputFiles({ name: 'shot.png', mimeType: 'image/png', buffer: PNG });
    await pageB.locator('.forum-composer__cats').getByRole('button', { name: 'Bugs' }).click();
    await pageB.getByRole('button', { name: 'Post', exact: true }).click();
    await post(pageB).getByRole('heading', { name: 'Crash on start' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    firstId = new URL(pageB.url()).pathname.split('/').pop()!;

    await row(pageA, 'Crash on start').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(() => row(pageA, 'Crash on start').locator('.forum-row__cover img').count()).toBe(1);
    await expect.poll(() => row(pageA, 'Crash on start').locator('.forum-chip', { hasText: 'Bugs' }).count()).toBe(1);
  });

  it('shows a moderator’s reply in the author’s open post, and a moderator’s close stops the author reopening', async () => {
    await row(pageA, 'Crash on start').click();
    await post(pageA).getByRole('heading', { name: 'Crash on start' }).waitFor();
    const box = pageA.locator('[data-chat-input]');
    await box.click();
    await box.fill('Which version?');
    await box.press('Enter');
    await post(pageB).locator('[data-message-id]', { hasText: 'Which version?' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    // The opening message heads the replies as a plate.
    await post(pageB).locator('.mg-row-plate', { hasText: 'It closes at once.' }).waitFor();

    await post(pageA).getByRole('button', { name: 'More post actions' }).click();
    await pageA.getByRole('menuitem', { name: 'Close post' }).click();
    await post(pageB).getByText('A moderator closed this post. New replies are turned off.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await post(pageB).getByRole('button', { name: 'Reopen' }).count()).toBe(0);
    expect((await api.send('POST', `/api/threads/${serverId}/${forumId}/posts/${firstId}/reopen`, undefined, b.token)).status).toBe(403);
  });

  it('lets an author reopen a post the author closed', async () => {
    const own = await api.call<{ post: { id: string } }>('POST', `/api/threads/${serverId}/${forumId}/posts`, { title: 'Dark theme' }, b.token);
    await showForum(pageB, own.post.id);
    await post(pageB).getByRole('button', { name: 'More post actions' }).click();
    await pageB.getByRole('menuitem', { name: 'Close post' }).click();
    await post(pageB).getByText('The author closed this post. New replies are turned off.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await post(pageB).getByRole('button', { name: 'Reopen' }).click();
    await post(pageB).locator('[data-chat-input]').waitFor({ timeout: EVENT_TIMEOUT_MS });
  });

  it('filters by state and category', async () => {
    await showForum(pageB);
    await row(pageB, 'Dark theme').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageB.getByRole('button', { name: 'Show posts: All posts' }).click();
    await pageB.getByRole('menuitemradio', { name: 'Open' }).click();
    await expect.poll(() => row(pageB, 'Crash on start').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(0);
    await row(pageB, 'Dark theme').waitFor();
    await pageB.getByRole('button', { name: 'Show posts: Open' }).click();
    await pageB.getByRole('menuitemradio', { name: 'All posts' }).click();
    await pageB.getByRole('group', { name: 'Filter posts by category' }).getByRole('button', { name: 'Bugs' }).click();
    await expect.poll(() => row(pageB, 'Dark theme').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(0);
    await row(pageB, 'Crash on start').waitFor();
  });

  it('keeps a retired category selectable when editing a post that uses it, and refuses a member’s raw pin', async () => {
    const { categories } = await api.call<{ categories: { id: string; name: string }[] }>('GET', `/api/threads/${serverId}/categories`, undefined, a.token);
    const bugs = categories.find((c) => c.name === 'Bugs')!;
    await api.call('PATCH', `/api/threads/${serverId}/categories/${bugs.id}`, { isActive: false }, a.token);
    await showForum(pageB, firstId);
    await post(pageB).getByRole('button', { name: 'More post actions' }).click();
    await pageB.getByRole('menuitem', { name: 'Edit post' }).click();
    const dialog = pageB.getByRole('dialog', { name: 'Edit post' });
    await dialog.getByRole('button', { name: 'Bugs' }).waitFor();
    expect(await dialog.getByRole('button', { name: 'Bugs' }).getAttribute('aria-pressed')).toBe('true');
    await pageB.keyboard.press('Escape');

    expect((await api.send('POST', `/api/threads/${serverId}/${forumId}/posts/${firstId}/pin`, undefined, b.token)).status).toBe(403);
  });
});

describe('threads of a text channel', () => {
  it('lists a thread started from a message in the panel and opens it beside the channel', async () => {
    const said = await api.call<{ id: string }>('POST', '/send_message', { channelId: general, serverId, content: 'Shall we plan the trip?' }, b.token);
    await pageA.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
    const message = pageA.locator(`[data-message-id="${said.id}"]`).first();
    await message.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await message.click({ button: 'right' });
    await pageA.getByRole('menuitem', { name: 'Create Thread' }).click();
    const dialog = pageA.getByRole('dialog', { name: 'Create Thread' });
    await dialog.getByPlaceholder('New thread').fill('Trip planning');
    await dialog.getByRole('button', { name: 'Create Thread' }).click();
    await pageA.getByTestId('thread-post').getByRole('heading', { name: 'Trip planning' }).waitFor({ timeout: EVENT_TIMEOUT_MS });

    await pageB.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
    await pageB.getByRole('button', { name: 'Toggle threads' }).click();
    const panel = pageB.getByTestId('threads-panel');
    await panel.locator('.forum-row', { hasText: 'Trip planning' }).click();
    await pageB.getByTestId('thread-post').getByRole('heading', { name: 'Trip planning' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageB.getByTestId('thread-post').locator('[data-testid="thread-post-plate"], .mg-row-plate').getByText('Shall we plan the trip?').first().waitFor();
    await pageB.locator(`[data-message-id="${said.id}"]`).first().waitFor();
  });
});
