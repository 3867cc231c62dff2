// The home dashboard with two users against the local back end: the wide home's greeting and
// subline, requests sent, ignored, cancelled and accepted on the friends page with their toasts,
// a block from the conversation and the unblock on the friends page; then, at 390 px, the chat
// list, the conversation overlay opened by its address, and deleting a conversation from the list.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type {} from '../../src/core/testHooks.types.ts';

requireTestBuild();

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;

let backend: TestBackend;
const { call, registerAccount, signIn, closeAll } = testAccounts(() => backend);
let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client;
const usernameOf = (account: Account) => account.email.split('@')[0]!;
const nameOf = (account: Account) => `User ${usernameOf(account)}`;

beforeAll(async () => {
  backend = await startBackend(baseURL);
  a = await registerAccount('homea');
  b = await registerAccount('homeb');
  // One server in common, so each is suggested to the other.
  const created = await call<{ invite_code: string }>('POST', '/create_server', { name: 'Porch' }, a.token);
  await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, b.token);
  pageA = await signIn(a, baseURL);
  pageB = await signIn(b, baseURL);
  for (const page of [pageA, pageB]) await page.setViewportSize({ width: 1280, height: 800 });
}, 90_000);

afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

async function open(page: Page, path: string): Promise<void> {
  await page.goto(`${baseURL}${path}`, { waitUntil: 'domcontentloaded' });
  await page.getByTestId('dashboard').waitFor({ timeout: EVENT_TIMEOUT_MS });
}

const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).first().waitFor({ timeout: EVENT_TIMEOUT_MS });
const friendsPage = (page: Page) => page.getByTestId('friends-page');

describe('home dashboard', () => {
  it('greets, and carries requests through ignore, cancel, accept, block and unblock with their toasts', async () => {
    await open(pageA, '/dashboard');
    const greeting = pageA.getByTestId('home-greeting');
    await expect.poll(() => greeting.textContent(), { timeout: EVENT_TIMEOUT_MS }).toMatch(new RegExp(`^(Late night|Morning|Afternoon|Evening), ${nameOf(a)}$`));
    expect(await pageA.getByTestId('home-subline').textContent()).toBe("You're all caught up.");

    // A: no friends yet, B is suggested from the server they share.
    await open(pageA, '/dashboard?view=friends');
    const suggestion = pageA.getByTestId('friend-suggestion').filter({ hasText: nameOf(b) });
    await suggestion.getByText('1 server in common').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await suggestion.getByRole('button', { name: 'Add' }).click();
    await suggestion.getByText('Request sent').waitFor();

    // B: the subline leads to the pending tab, where B ignores it.
    await open(pageB, '/dashboard');
    const subline = pageB.getByTestId('home-subline');
    await expect.poll(() => subline.textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('You have 1 friend request.');
    await subline.getByRole('button', { name: '1 friend request' }).click();
    await pageB.waitForURL((url) => url.search === '?view=friends&tab=pending');
    const fromA = friendsPage(pageB).getByTestId('pending-request').filter({ hasText: nameOf(a) });
    await fromA.getByRole('button', { name: 'Ignore' }).click();
    await toast(pageB, 'Request ignored');
    await friendsPage(pageB).getByText('No knocks at the door').waitFor({ timeout: EVENT_TIMEOUT_MS });

    // A: finds B by username, sends again, then cancels from the sent tab.
    await open(pageA, '/dashboard?view=friends&tab=search');
    await pageA.getByRole('textbox', { name: 'Enter a username' }).fill(usernameOf(b));
    const found = pageA.getByTestId('search-result').filter({ hasText: nameOf(b) });
    await found.getByRole('button', { name: 'Add' }).click({ timeout: EVENT_TIMEOUT_MS });
    await found.getByText('Request sent').waitFor();
    await pageA.getByRole('navigation', { name: 'Friend filters' }).getByRole('button', { name: /^Sent/ }).click();
    await friendsPage(pageA).getByTestId('sent-request').filter({ hasText: nameOf(b) }).getByRole('button', { name: 'Cancel' }).click({ timeout: EVENT_TIMEOUT_MS });
    await toast(pageA, 'Friend request canceled');
    await friendsPage(pageA).getByText('No invites out yet').waitFor({ timeout: EVENT_TIMEOUT_MS });

    // A asks once more and B accepts: they are friends on both sides.
    await call('POST', '/friends/add', { friendId: b.userId }, a.token);
    await open(pageB, '/dashboard?view=friends&tab=pending');
    await friendsPage(pageB).getByTestId('pending-request').filter({ hasText: nameOf(a) }).getByRole('button', { name: 'Accept' }).click({ timeout: EVENT_TIMEOUT_MS });
    await toast(pageB, 'Friend request accepted');
    await pageB.getByRole('navigation', { name: 'Friend filters' }).getByRole('button', { name: /^All/ }).click();
    await friendsPage(pageB).getByRole('button', { name: `Message ${nameOf(a)}` }).first().waitFor({ timeout: EVENT_TIMEOUT_MS });

    // B blocks A from the conversation, and unblocks on the friends page.
    await friendsPage(pageB).getByRole('button', { name: `Message ${nameOf(a)}` }).first().click();
    await pageB.waitForURL((url) => url.pathname.startsWith('/dm/'), { timeout: EVENT_TIMEOUT_MS });
    const profile = pageB.getByTestId('dm-profile');
    await profile.getByRole('button', { name: 'Unfriend' }).click({ timeout: EVENT_TIMEOUT_MS });
    await toast(pageB, 'Friend removed');
    await profile.getByRole('button', { name: 'Block' }).click({ timeout: EVENT_TIMEOUT_MS });
    await toast(pageB, 'User blocked');
    await open(pageB, '/dashboard?view=friends&tab=blocked');
    await friendsPage(pageB).getByTestId('blocked-user').filter({ hasText: nameOf(a) }).getByRole('button', { name: 'Unblock' }).click({ timeout: EVENT_TIMEOUT_MS });
    await toast(pageB, 'User unblocked');
    await friendsPage(pageB).getByText('Nobody in the penalty box').waitFor({ timeout: EVENT_TIMEOUT_MS });
  }, 120_000);

  it('at 390 px lists the chats, opens the overlay from its address with the address cleared, and deletes a conversation from the list', async () => {
    // Friends again, so B may write to A.
    await call('POST', '/friends/add', { friendId: a.userId }, b.token);
    await call('POST', '/friends/requests/accept', { senderId: b.userId }, a.token);
    await call('POST', '/send_message', { isDirect: true, receiverId: a.userId, content: 'porch light is on' }, b.token);
    await pageA.setViewportSize({ width: 390, height: 844 });
    await open(pageA, '/dashboard');
    const chat = pageA.getByTestId('home-chats').getByTestId('chat-row').filter({ hasText: nameOf(b) });
    await chat.getByText('porch light is on').waitFor({ timeout: EVENT_TIMEOUT_MS });

    await open(pageA, '/dashboard?showDmList=true');
    const overlay = pageA.getByTestId('dm-overlay');
    await overlay.getByRole('heading', { name: 'Direct Messages' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageA.waitForURL((url) => url.pathname === '/dashboard' && url.search === '');
    await overlay.getByTestId('chat-row').filter({ hasText: nameOf(b) }).click({ timeout: EVENT_TIMEOUT_MS });
    await pageA.waitForURL((url) => url.pathname.startsWith('/dm/'), { timeout: EVENT_TIMEOUT_MS });

    // The chat list's menu deletes the conversation.
    await open(pageA, '/dashboard');
    await chat.click({ button: 'right', timeout: EVENT_TIMEOUT_MS });
    await pageA.getByRole('menuitem', { name: 'Delete Conversation' }).click();
    await toast(pageA, 'Conversation deleted');
    await pageA.getByTestId('home-chats').getByText("It's quiet in here").waitFor({ timeout: EVENT_TIMEOUT_MS });
  }, 90_000);
});
