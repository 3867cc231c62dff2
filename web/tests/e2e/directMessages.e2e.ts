// Direct conversations and the profile card in two and three browsers against
// the local back end. A finds B under "People", talks to B with text and a
// picture, B's sidebar lists A first with an unread badge that clears on
// opening, the friendship banner makes them friends, a "Messages" result opens
// at its message, a block turns A's composer into the blocked footer, and
// deleting the open conversation leaves for "/". A moderator times a member
// out from the member's card, the member's composer shows it and a send over
// REST is refused until the moderator lifts it; the owner's card offers the
// moderator nothing to moderate; a quick message waits in the direct
// conversation's composer; the card shows the member's birthday and links and
// the list the owner's badge. On a phone-sized window the bottom bar counts
// unread conversations, the conversation's profile panel is an overlay and the
// card is a bottom sheet.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserFor, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { composer, EVENT_TIMEOUT_MS, PNG, signUp } from './mainRoadSteps.ts';

const baseURL = inject('baseURL');

requireTestBuild();

let backend: TestBackend;
const browsers: TestBrowser[] = [];

beforeAll(async () => {
  backend = await startBackend(baseURL);
});

afterAll(async () => {
  await Promise.all(browsers.splice(0).map((browser) => browser.close()));
  await backend?.stop();
});

async function openBrowser(): Promise<Page> {
  const browser = await browserFor(backend.url);
  browsers.push(browser);
  return browser.newPage();
}

interface Person {
  page: Page;
  name: string;
  id: string;
  username: string;
  jwt: string;
}

async function person(prefix: string): Promise<Person> {
  const page = await openBrowser();
  const name = await signUp(page, baseURL, backend.url, prefix);
  const session = await page.evaluate(() => window.__velmorTest!.session());
  const profile = await rest('GET', `/get_profile?userId=${session.userId}`, session.jwt!);
  const user = profile.body.user as { username: string };
  // Members of a shared server may write to each other before they are friends.
  expect((await rest('PUT', '/api/notifications/preferences', session.jwt!, { dmPrivacy: 'server_members' })).status).toBe(200);
  return { page, name, id: session.userId!, username: user.username, jwt: session.jwt! };
}

async function rest(method: string, route: string, jwt: string, body?: unknown): Promise<{ status: number; body: Record<string, unknown> }> {
  const response = await fetch(`${backend.url}${route}`, {
    method,
    headers: { Authorization: `Bearer ${jwt}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: (await response.json()) as Record<string, unknown> };
}

/** A server of `owner` that the others joined; answers its id and its text channel. */
async function sharedServer(owner: Person, ...others: Person[]): Promise<{ serverId: string; channelId: string }> {
  const created = await rest('POST', '/create_server', owner.jwt, { name: 'Harbour' });
  const serverId = created.body.server_id as string;
  for (const other of others) await rest('POST', '/join_server_by_invite', other.jwt, { invite_code: created.body.invite_code });
  const channels = (await rest('GET', `/servers/${serverId}/channels`, owner.jwt)).body.channels as { id: string; type: string }[];
  for (const who of [owner, ...others]) {
    await who.page.waitForFunction((id) => window.__velmorTest!.dataStores().loadedServers.includes(id), serverId, { timeout: EVENT_TIMEOUT_MS });
  }
  return { serverId, channelId: channels.find((channel) => channel.type === 'text')!.id };
}

/** Moves within the app without reloading it. */
async function go(page: Page, path: string): Promise<void> {
  await page.evaluate((to) => {
    window.history.pushState({}, '', to);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

const row = (page: Page, userId: string) => page.locator(`[data-testid=dm-row][data-user-id="${userId}"]`);

describe('direct messages', () => {
  it('search, send text and a picture, unread, friendship, a message result, a block and deleting', { timeout: 240_000 }, async () => {
    const [a, b] = await Promise.all([person('ann'), person('ben')]);
    await sharedServer(a, b);

    // A finds B under "People" and opens the conversation by username.
    await a.page.locator('.dm-find-input').fill(b.username.slice(0, 6));
    const found = a.page.getByTestId('dm-search-person').filter({ hasText: `@${b.username}` });
    await found.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await found.click();
    await a.page.waitForURL((url) => url.pathname === `/dm/${b.username}`);
    await a.page.getByTestId('dm-header-name').filter({ hasText: b.name }).waitFor({ timeout: EVENT_TIMEOUT_MS });

    // Text, then a picture.
    await composer(a.page).fill('hello ben, the tide is out');
    await composer(a.page).press('Enter');
    await a.page.locator('[data-message-id]:not([data-message-id^="temp_"])').filter({ hasText: 'the tide is out' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await a.page.locator('input[type=file][data-file-upload]').setInputFiles({ name: 'pixels.png', mimeType: 'image/png', buffer: PNG });
    await composer(a.page).fill('a picture');
    await composer(a.page).press('Enter');
    const sent = a.page.getByTestId('message').filter({ hasText: 'a picture' });
    await sent.locator('[data-testid=attachment] img').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await a.page.locator('[data-message-id]:not([data-message-id^="temp_"])').filter({ hasText: 'a picture' }).waitFor({ timeout: EVENT_TIMEOUT_MS });

    // B's sidebar lists A first with an unread badge; opening clears it.
    await b.page.getByTestId('dm-row').first().and(row(b.page, a.id)).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await row(b.page, a.id).getByTestId('dm-unread-badge').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await row(b.page, a.id).click();
    await b.page.getByTestId('message').filter({ hasText: 'the tide is out' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await b.page.getByTestId('message').filter({ hasText: 'a picture' }).locator('[data-testid=attachment] img').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await row(b.page, a.id).getByTestId('dm-unread-badge').waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });

    // "Add Friend" on A's banner; B accepts on B's.
    await a.page.getByTestId('friendship-banner').getByRole('button', { name: 'Add Friend' }).click();
    await a.page.getByTestId('friendship-banner').getByText('Pending').waitFor({ timeout: EVENT_TIMEOUT_MS });
    // The relationship is read when the conversation opens: B opens it afresh.
    await b.page.reload();
    await b.page.getByTestId('friendship-banner').getByRole('button', { name: 'Accept' }).click({ timeout: EVENT_TIMEOUT_MS });
    await b.page.getByTestId('friendship-banner').waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });

    // A "Messages" result opens the conversation at its message.
    await go(b.page, '/dashboard');
    await b.page.locator('.dm-find-input').fill('tide');
    const match = b.page.getByTestId('dm-search-message');
    await match.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await match.textContent()).toContain('1 match');
    await match.click();
    await b.page.locator('[data-message-id].mg-row-highlight').filter({ hasText: 'the tide is out' }).waitFor({ timeout: EVENT_TIMEOUT_MS });

    // Deleting the open conversation leaves for "/".
    await a.page.getByRole('button', { name: 'Clear search' }).click();
    await row(a.page, b.id).click({ button: 'right' });
    await a.page.getByRole('menuitem', { name: 'Delete Conversation' }).click();
    await a.page.getByRole('button', { name: 'Delete', exact: true }).click();
    await a.page.waitForURL((url) => url.pathname === '/' || url.pathname === '/dashboard', { timeout: EVENT_TIMEOUT_MS });
    await row(a.page, b.id).waitFor({ state: 'detached' });
    await go(a.page, `/dm/${b.username}`);
    await composer(a.page).waitFor({ timeout: EVENT_TIMEOUT_MS });

    // B blocks A: the blocked footer replaces A's composer as the block arrives, and a send is refused.
    expect((await rest('POST', '/friends/block', b.jwt, { userId: a.id })).status).toBeLessThan(300);
    await a.page.getByTestId('dm-blocked-footer').filter({ hasText: 'they have blocked you' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await composer(a.page).count()).toBe(0);
    const refused = await rest('POST', '/send_message', a.jwt, { isDirect: true, receiverId: b.id, content: 'are you there?' });
    expect([refused.status, refused.body.type]).toEqual([403, 'blocked_by_receiver']);
  });

  it('moderation from the card, a quick message, and the narrow layout', { timeout: 240_000 }, async () => {
    const [owner, mod, target] = await Promise.all([person('own'), person('mod'), person('tee')]);
    const { serverId, channelId } = await sharedServer(owner, mod, target);
    const role = (await rest('POST', `/servers/${serverId}/roles`, owner.jwt, { name: 'Moderator', permissions: 2 ** 41 })).body.role as { id: string };
    await rest('PUT', `/servers/${serverId}/members/${mod.id}/roles`, owner.jwt, { roles: [role.id] });
    const profile = await rest('POST', '/update_profile', target.jwt, {
      birthday: '1995-07-14',
      birthdayPublic: true,
      socialLinks: [
        { platform: 'github', url: 'https://code.example.test/tee' },
        { platform: 'custom', url: 'https://tee.example.test/', displayName: 'Tee site' },
      ],
    });
    expect(profile.status).toBe(200);
    await rest('POST', '/send_message', target.jwt, { channelId, serverId, content: 'hi from tee' });
    await rest('POST', '/send_message', owner.jwt, { channelId, serverId, content: 'welcome aboard' });

    // M opens T's card from the message list and times T out for 10 minutes.
    await go(mod.page, `/servers/${serverId}/channels/${channelId}`);
    const teeMessage = mod.page.getByTestId('message-group').filter({ hasText: 'hi from tee' });
    await teeMessage.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await teeMessage.locator('.mg-head-name').click();
    const card = mod.page.getByTestId('profile-card');
    await card.waitFor();
    // The card shows T's birthday and links; the list marks the owner's messages with the owner badge and T's with none.
    await expect.poll(() => card.getByTestId('card-birthday').textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('July 14, 1995');
    expect(await card.getByTestId('profile-social-links').getByRole('link').evaluateAll((links) => links.map((a) => [a.textContent, a.getAttribute('href')]))).toEqual([
      ['GitHub', 'https://code.example.test/tee'],
      ['Tee site', 'https://tee.example.test/'],
    ]);
    await expect.poll(() => mod.page.getByTestId('message-group').filter({ hasText: 'welcome aboard' }).getByTestId('role-badge').textContent()).toBe('Owner');
    expect(await teeMessage.getByTestId('role-badge').count()).toBe(0);
    await card.getByTestId('card-more').click();
    await mod.page.getByRole('menuitem', { name: 'Time out' }).click({ timeout: EVENT_TIMEOUT_MS });
    await mod.page.getByRole('radio', { name: '10 minutes' }).check();
    await mod.page.getByTestId('timeout-submit').click();
    await mod.page.getByText(`${target.name} is timed out`, { exact: false }).waitFor({ timeout: EVENT_TIMEOUT_MS });

    // T's composer shows the time-out live, and a send over REST is refused.
    await go(target.page, `/servers/${serverId}/channels/${channelId}`);
    await target.page.getByText(/timed out/i).first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    const refused = await rest('POST', '/send_message', target.jwt, { channelId, serverId, content: 'let me talk' });
    expect([refused.status, refused.body.type]).toEqual([403, 'user_forbidden_timed_out']);

    // M lifts it from the card.
    await card.getByTestId('card-more').click();
    await mod.page.getByRole('menuitem', { name: 'Remove timeout' }).click({ timeout: EVENT_TIMEOUT_MS });
    await mod.page.getByText(`timeout was removed`, { exact: false }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(async () => (await rest('POST', '/send_message', target.jwt, { channelId, serverId, content: 'free again' })).status, { timeout: EVENT_TIMEOUT_MS }).toBe(200);
    await card.getByRole('button', { name: 'Close' }).click();

    // The owner's card offers M no moderation item.
    const ownerMessage = mod.page.getByTestId('message-group').filter({ hasText: 'welcome aboard' });
    await ownerMessage.locator('.mg-head-name').click();
    await card.getByTestId('card-more').click();
    const items = await mod.page.getByTestId('card-menu').getByRole('menuitem').allTextContents();
    expect(items).toContain('View full profile');
    for (const item of ['Time out', 'Remove timeout', 'Kick from server', 'Ban from server', 'Change nickname']) expect(items).not.toContain(item);
    await mod.page.getByTestId('card-menu').getByRole('menuitem', { name: 'Copy User ID' }).waitFor();
    await mod.page.keyboard.press('Escape');

    // A quick message stays unsent in the direct conversation's composer.
    await card.getByTestId('card-quick-message').fill('see you at the pier');
    await card.getByRole('button', { name: 'Send in a DM' }).click();
    await mod.page.waitForURL((url) => url.pathname.startsWith('/dm/'), { timeout: EVENT_TIMEOUT_MS });
    await expect.poll(() => composer(mod.page).inputValue(), { timeout: EVENT_TIMEOUT_MS }).toBe('see you at the pier');
    expect(await mod.page.getByTestId('message').count()).toBe(0);

    // At 390 px: the bottom bar counts ten unread conversations as "9+" and hides on a conversation; the card is a bottom sheet.
    for (let i = 0; i < 10; i++) {
      const sender = await rest('POST', '/api/auth/register', '', {
        email: `unread${i}${Date.now()}@example.test`,
        username: `unread${i}${Date.now().toString(36)}`,
        password: 'correct horse battery',
        name: `Unread ${i}`,
        birthYear: 1990,
      });
      const jwt = sender.body.accessToken as string;
      const joined = await rest('POST', '/join_server_by_invite', jwt, { invite_code: (await rest('GET', `/get_invite_code?server_id=${serverId}`, owner.jwt)).body.invite_code });
      expect(joined.status).toBe(200);
      await rest('POST', '/send_message', jwt, { isDirect: true, receiverId: owner.id, content: `ping ${i}` });
    }
    await owner.page.setViewportSize({ width: 390, height: 844 });
    await go(owner.page, '/dashboard');
    const badge = owner.page.getByTestId('bottom-nav').getByTestId('bottom-nav-badge-chats');
    await expect.poll(() => badge.textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('9+');
    await go(owner.page, `/dm/${target.id}`);
    await owner.page.getByTestId('bottom-nav').waitFor({ state: 'detached' });
    // The header's avatar block drags like a sidebar row; its name opens the profile panel over a backdrop.
    const dragged = await owner.page.getByTestId('dm-header-who').evaluate((element) => {
      const data = new DataTransfer();
      element.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
      element.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: data }));
      return [element.getAttribute('draggable'), data.getData('text/plain'), data.getData('application/x-velmor-dm')];
    });
    expect(dragged).toEqual(['true', `velmor-dm:${target.id}`, JSON.stringify({ userId: target.id })]);
    await owner.page.getByTestId('dm-header-name').click();
    const panel = owner.page.getByTestId('dm-profile');
    await panel.waitFor();
    expect(await panel.getAttribute('class')).toContain('dm-profile--overlay');
    await expect.poll(() => panel.getByTestId('dm-profile-birthday').textContent(), { timeout: EVENT_TIMEOUT_MS }).toContain('July 14');
    expect(await panel.getByTestId('dm-profile-birthday').textContent()).not.toContain('1995');
    expect(await panel.getByTestId('dm-profile-since').textContent()).toMatch(/^Member since /);
    await owner.page.getByTestId('dm-profile-backdrop').click({ position: { x: 10, y: 400 } });
    await panel.waitFor({ state: 'detached' });
    await go(owner.page, `/servers/${serverId}/channels/${channelId}`);
    const teeOnPhone = owner.page.getByTestId('message-group').filter({ hasText: 'hi from tee' });
    await teeOnPhone.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await teeOnPhone.locator('.mg-head-name').click();
    const sheet = owner.page.getByTestId('profile-card');
    await sheet.waitFor();
    expect(await sheet.getAttribute('class')).toContain('pc-card--sheet');
    const box = (await sheet.boundingBox())!;
    expect(Math.round(box.x)).toBe(0);
    expect(Math.round(box.width)).toBe(390);
    expect(Math.round(box.y + box.height)).toBe(844);
  });
});
