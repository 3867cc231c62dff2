// The messaging pane's cards, media and message operations in two browsers
// against the local back end, with pages and media served by a loopback
// fixture: link cards from the unfurler, server invite cards, a mosaic with
// its viewer, spoilers, downloads under the file's name, reactions from the
// hover bar and the picker, pins, marking unread, hiding embeds, threads from
// a message, bulk deletion, the touch sheet and play invites.
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, inject, it, vi } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild, uniqueId } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { EVENT_TIMEOUT_MS, serverWithMembers } from './messageListPage.ts';
import { solidPng } from './mainRoadSteps.ts';

requireTestBuild();

const baseURL = inject('baseURL');

let backend: TestBackend;
const accounts = testAccounts(() => backend);
let fixture: { origin: string; close: () => Promise<void> };
let owner: Account;
let member: Account;
let serverId: string;
let general: string;
let pageA: Client;
let pageB: Client;

/** A loopback site: a page with meta tags, pictures, a WebM clip and a text file (readable from the app). */
async function startFixture() {
  const server = http.createServer((request, response) => {
    const url = request.url ?? '/';
    const cors = { 'Access-Control-Allow-Origin': '*' };
    if (url === '/page') {
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end('<html><head><meta property="og:title" content="Harbour news"><meta property="og:description" content="Boats came in"><meta property="og:site_name" content="Fixture"></head></html>');
    } else if (url.startsWith('/img/')) {
      const n = Number(url.slice(5).replace('.png', '')) || 0;
      response.writeHead(200, { 'content-type': 'image/png', ...cors });
      response.end(solidPng(64, [(n * 40) % 255, 90, 160]));
    } else if (url === '/clip.webm') {
      response.writeHead(200, { 'content-type': 'video/webm', ...cors });
      response.end(Buffer.from('1a45dfa3', 'hex'));
    } else if (url === '/game.html') {
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end('<!doctype html><title>Harbour dice</title><p>rolling</p>');
    } else if (url === '/files/report.txt') {
      response.writeHead(200, { 'content-type': 'text/plain', ...cors });
      response.end('numbers');
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, close: () => new Promise<void>((resolve) => server.close(() => resolve())) };
}

/**
 * Loads the channel afresh and waits until it shows its messages with the socket signed in: every
 * test starts there, whatever the one before it (or its own failed first try) left open.
 */
async function showChannel(page: Page): Promise<void> {
  await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`, { waitUntil: 'domcontentloaded' });
  await page.getByTestId('channel-content').waitFor({ timeout: EVENT_TIMEOUT_MS });
  await page.waitForFunction(
    (id) => window.__velmorTest!.realtime.state().authenticated && window.__velmorTest!.messageStore().channels[id]?.ready === true,
    general,
    { timeout: EVENT_TIMEOUT_MS },
  );
}

async function openChannelPage(account: Account): Promise<Client> {
  const page = await accounts.signIn(account, baseURL);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: baseURL });
  return page;
}

const row = (page: Page, text: string) => page.getByTestId('message').filter({ hasText: text });

async function send(account: Account, content: string): Promise<string> {
  const sent = await accounts.call<{ id: string }>('POST', '/send_message', { channelId: general, serverId, content }, account.token);
  return sent.id;
}

async function seed(account: Account, messages: unknown[]): Promise<string[]> {
  return (await accounts.call<{ messageIds: string[] }>('POST', '/api/dev/media-messages', { channelId: general, messages }, account.token)).messageIds;
}

// The list follows content that grows at its bottom (a card or a picture that loads, a message
// that comes in) by scrolling, and any scroll closes an open menu or hover bar and moves the rows
// under a finger: a gesture that such a scroll undid before it took effect is made again. A step
// that did take effect (its click went through) is never repeated.
const GESTURE_TIMEOUT_MS = 3_000;

/** Opens a message's menu with a right click. */
async function openMenu(page: Page, messageId: string) {
  const target = page.locator(`[data-message-id="${messageId}"]`);
  const menu = page.getByTestId('message-menu');
  await vi.waitFor(async () => {
    await target.scrollIntoViewIfNeeded({ timeout: GESTURE_TIMEOUT_MS });
    await target.click({ button: 'right', position: { x: 200, y: 8 }, timeout: GESTURE_TIMEOUT_MS });
    await menu.waitFor({ timeout: GESTURE_TIMEOUT_MS });
  }, { timeout: EVENT_TIMEOUT_MS, interval: 50 });
  return menu;
}

/** Runs an entry of a message's menu. */
async function fromMenu(page: Page, messageId: string, entry: string) {
  await vi.waitFor(async () => {
    const menu = await openMenu(page, messageId);
    await menu.getByRole('menuitem', { name: entry }).click({ timeout: GESTURE_TIMEOUT_MS });
  }, { timeout: EVENT_TIMEOUT_MS, interval: 50 });
}

/** Presses a button of a message's hover bar. */
async function fromHoverBar(row: Locator, button: string) {
  await vi.waitFor(async () => {
    await row.hover({ timeout: GESTURE_TIMEOUT_MS });
    await row.getByTestId('action-bar').getByRole('button', { name: button }).click({ timeout: GESTURE_TIMEOUT_MS });
  }, { timeout: EVENT_TIMEOUT_MS, interval: 50 });
}

beforeAll(async () => {
  fixture = await startFixture();
  backend = await startBackend(baseURL, { VELMOR_GAMES_URL: fixture.origin });
  owner = await accounts.registerAccount('pane');
  member = await accounts.registerAccount('mate');
  ({ serverId, general } = await serverWithMembers(accounts, owner, [member]));
  [pageA, pageB] = await Promise.all([openChannelPage(owner), openChannelPage(member)]);
}, 120_000);

beforeEach(async () => {
  await Promise.all([showChannel(pageA), showChannel(pageB)]);
}, 60_000);

afterAll(async () => {
  await accounts.closeAll();
  await backend?.stop();
  await fixture?.close();
});

describe('cards and media', () => {
  it('shows a link card to both users, and invite cards that join or say "Expired"', { timeout: 120_000 }, async () => {
    // Texts carry a mark of their own so that a second try finds its own rows, not the first one's.
    const tag = uniqueId();
    await send(owner, `read this ${tag} ${fixture.origin}/page`);
    for (const page of [pageA, pageB]) {
      const card = row(page, `read this ${tag}`).locator('[data-embed-kind="link"]');
      await card.waitFor({ timeout: EVENT_TIMEOUT_MS });
      expect(await card.textContent()).toContain('Harbour news');
    }

    const appUrl = await pageB.evaluate(() => window.__velmorTest!.appUrl());
    const other = await accounts.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Lighthouse' }, owner.token);
    const stale = await accounts.call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Old Pier' }, owner.token);
    await accounts.call('POST', '/api/dev/invites/expire', { invite_code: stale.invite_code });
    await send(owner, `come over ${tag} ${appUrl}/invite/${other.invite_code} and ${appUrl}/invite/${other.invite_code}`);
    await send(owner, `old one ${tag} ${appUrl}/invite/${stale.invite_code}`);

    const expired = row(pageB, `old one ${tag}`).getByTestId('server-invite').getByRole('button');
    await expect.poll(() => expired.textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('Expired');
    expect(await expired.isDisabled()).toBe(true);

    const invites = row(pageB, `come over ${tag}`).getByTestId('server-invite');
    await invites.getByRole('button', { name: 'Join Server' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await invites.count()).toBe(1);
    await invites.getByRole('button', { name: 'Join Server' }).click();
    await pageB.waitForURL((url) => url.pathname.startsWith(`/servers/${other.server_id}`), { timeout: EVENT_TIMEOUT_MS });
  });

  it('lays out twelve pictures with "+2", opens the viewer, blurs spoilers and downloads under the name', { timeout: 120_000 }, async () => {
    const pictures = Array.from({ length: 12 }, (_, n) => ({ url: `${fixture.origin}/img/${n}.png`, filename: `p${n}.png`, contentType: 'image/png', fileType: 'image/png', size: 100, width: 64, height: 64 }));
    const tag = uniqueId();
    await seed(owner, [
      { content: `twelve pictures ${tag}`, attachments: pictures },
      { content: `hidden picture ${tag}`, attachments: [{ url: `${fixture.origin}/img/3.png`, filename: 'SPOILER_secret.png', contentType: 'image/png', fileType: 'image/png', size: 10, width: 64, height: 64 }] },
      { content: `the report ${tag}`, attachments: [{ url: `${fixture.origin}/files/report.txt`, filename: 'quarterly report.txt', contentType: 'text/plain', fileType: 'text/plain', size: 7 }] },
    ]);
    const mosaic = row(pageB, `twelve pictures ${tag}`).getByTestId('attachment-mosaic');
    await mosaic.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await mosaic.getByTestId('mosaic-tile').count()).toBe(10);
    expect(await mosaic.getByTestId('mosaic-tile').last().textContent()).toContain('+2');

    await mosaic.locator('img').first().click();
    const viewer = pageB.getByRole('dialog', { name: 'Image viewer' });
    await viewer.waitFor();
    await pageB.keyboard.press('Escape');
    await viewer.waitFor({ state: 'detached' });

    const spoiler = row(pageB, `hidden picture ${tag}`);
    await spoiler.getByTestId('spoiler').waitFor();
    expect(await spoiler.textContent()).toContain('secret.png');
    expect(await spoiler.textContent()).not.toContain('SPOILER_');
    await spoiler.getByRole('button', { name: 'Spoiler' }).click();
    await spoiler.getByTestId('spoiler').waitFor({ state: 'detached' });

    const file = row(pageB, `the report ${tag}`).getByTestId('attachment-file');
    await file.scrollIntoViewIfNeeded();
    const [download] = await Promise.all([pageB.waitForEvent('download'), file.getByRole('link', { name: 'Download' }).click()]);
    expect(download.suggestedFilename()).toBe('quarterly report.txt');
  });
});

describe('message operations', () => {
  it('reacts from the hover bar and the picker, pins, marks unread, hides embeds, starts a thread and bulk-deletes', { timeout: 180_000 }, async () => {
    const tag = uniqueId();
    const reactText = `react to me ${tag}`;
    const linkId = await send(owner, `link ${tag} ${fixture.origin}/page`);
    const linkRow = pageA.locator(`[data-message-id="${linkId}"]`);
    await linkRow.locator('[data-embed-kind="link"]').waitFor({ timeout: EVENT_TIMEOUT_MS });
    const target = await send(member, reactText);
    const hello = row(pageA, reactText);
    await hello.waitFor({ timeout: EVENT_TIMEOUT_MS });

    // B reacts from the hover bar and from the picker; A sees both.
    const mine = row(pageB, reactText);
    await fromHoverBar(mine, 'React with ❤️');
    await fromHoverBar(mine, 'Add Reaction');
    const picker = pageB.getByTestId('emoji-picker');
    await picker.getByRole('textbox', { name: 'Search emoji' }).fill('thumbsup');
    await picker.getByRole('gridcell', { name: ':+1:' }).click();
    await expect.poll(() => hello.textContent(), { timeout: EVENT_TIMEOUT_MS }).toContain('👍');
    expect(await hello.textContent()).toContain('❤️');

    // A pins it from the menu.
    await fromMenu(pageA, target, 'Pin Message');
    await expect.poll(async () => (await openMenu(pageA, target)).getByRole('menuitem', { name: 'Unpin Message' }).count(), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    await pageA.keyboard.press('Escape');

    // A marks it unread: the channel counts one unread message again.
    await fromMenu(pageA, target, 'Mark as Unread');
    await expect.poll(async () => (await pageA.evaluate(() => window.__velmorTest!.dataStores())).unreadCounts[general] ?? 0, { timeout: EVENT_TIMEOUT_MS }).toBeGreaterThan(0);

    // A hides the link card of a message; it stays hidden after a reload.
    await fromMenu(pageA, linkId, 'Suppress Embeds');
    await linkRow.locator('[data-embed-kind]').waitFor({ state: 'detached' });
    await pageA.reload({ waitUntil: 'domcontentloaded' });
    await linkRow.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await linkRow.locator('[data-embed-kind]').count()).toBe(0);

    // A starts a thread from B's message; B sees its card.
    await fromMenu(pageA, target, 'Create Thread');
    await pageA.getByPlaceholder('New thread').fill('x'.repeat(101));
    expect(await pageA.getByTestId('create-thread-submit').isDisabled()).toBe(true);
    await pageA.getByPlaceholder('New thread').fill('Plans for the boat');
    await pageA.getByTestId('create-thread-submit').click();
    await pageA.waitForURL((url) => url.pathname.includes('/threads/'), { timeout: EVENT_TIMEOUT_MS });
    await row(pageB, reactText).locator('.mg-thread', { hasText: 'Plans for the boat' }).waitFor({ timeout: EVENT_TIMEOUT_MS });

    // A selects two messages and deletes them in one go; B sees them go.
    await showChannel(pageA);
    const [one, two] = [`delete me one ${tag}`, `delete me two ${tag}`];
    const first = await send(member, one);
    await send(member, two);
    await row(pageA, two).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await row(pageB, two).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await fromMenu(pageA, first, 'Select Messages');
    await pageA.getByTestId('selection-bar').waitFor();
    await row(pageA, one).click();
    await row(pageA, two).click();
    await pageA.getByTestId('selection-bar').getByText('2 selected').waitFor();
    await pageA.getByTestId('selection-bar').getByRole('button', { name: 'Delete', exact: true }).click();
    await pageA.getByRole('dialog').getByRole('button', { name: 'Delete', exact: true }).click();
    await row(pageB, one).waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });
    await row(pageB, two).waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });
  });

  it('opens the touch sheet on a long press and closes it with Back, staying on the page', { timeout: 60_000 }, async () => {
    const id = await send(owner, `hold me ${uniqueId()}`);
    const target = pageB.locator(`[data-message-id="${id}"]`);
    await target.waitFor({ timeout: EVENT_TIMEOUT_MS });
    const cdp = await pageB.context().newCDPSession(pageB);
    await vi.waitFor(async () => {
      // Where the row is once it is in view and at rest.
      await target.click({ trial: true, position: { x: 200, y: 8 }, timeout: GESTURE_TIMEOUT_MS });
      const box = (await target.boundingBox())!;
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: box.x + 200, y: box.y + 8 }] });
      try {
        await pageB.getByTestId('touch-sheet').waitFor({ timeout: GESTURE_TIMEOUT_MS });
      } finally {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      }
    }, { timeout: EVENT_TIMEOUT_MS, interval: 50 });
    // Lifting the finger does not close it, nor opens the menu as well.
    await pageB.waitForTimeout(300);
    expect(await pageB.getByTestId('touch-sheet').isVisible()).toBe(true);
    expect(await pageB.getByTestId('message-menu').count()).toBe(0);
    const before = pageB.url();
    await pageB.goBack();
    await pageB.getByTestId('touch-sheet').waitFor({ state: 'detached' });
    expect(pageB.url()).toBe(before);
    await pageB.getByTestId('channel-content').waitFor();
  });

  it('counts who joined a play invite', { timeout: 60_000 }, async () => {
    const invite = { type: 'play_invite', appId: '99', gameName: 'Sea Battle', inviterId: owner.userId, inviterName: 'Owner', timestamp: new Date().toISOString(), joined: [] };
    const [id] = await seed(owner, [{ content: '', embeds: [invite] }]);
    const card = pageB.locator(`[data-message-id="${id}"] [data-embed-kind="play_invite"]`);
    await card.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await card.getByRole('button', { name: "I'm in" }).click();
    await pageA.locator(`[data-message-id="${id}"] [data-embed-kind="play_invite"]`).getByTestId('play-players').getByText('1 in').waitFor({ timeout: EVENT_TIMEOUT_MS });
  });

  it('starts a rematch when the game frame asks, and not when another window does', { timeout: 60_000 }, async () => {
    const invite = { type: 'game_invite', gameId: 'harbour-dice', gameName: 'Harbour dice', inviterId: owner.userId, inviterName: 'Owner' };
    const [id] = await seed(owner, [{ content: '', embeds: [invite] }]);
    const card = pageB.locator(`[data-message-id="${id}"] [data-embed-kind="game_invite"]`);
    // Sessions this test asked for (the paths of a failed first try stay in the page's list).
    const earlier = pageB.backendPaths.length;
    const sessions = () => pageB.backendPaths.slice(earlier).filter((path) => path === '/games/sessions').length;
    await card.getByRole('button', { name: 'Join' }).click();
    const frame = pageB.getByTestId('game-frame');
    await frame.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(sessions()).toBe(1);
    const first = await frame.getAttribute('src');
    expect(first).toMatch(new RegExp(`^${fixture.origin}/game\\.html#launch=[^&]+&match=[^&]+&rematch=1&theme=`));

    // From the page itself (not the game's frame): nothing happens.
    await pageB.evaluate(() => window.postMessage({ type: 'velmor:rematch' }, '*'));
    await pageB.waitForTimeout(500);
    expect(sessions()).toBe(1);

    // From the game's frame: a new session, shown in the frame.
    const game = pageB.frames().find((entry) => entry.url().startsWith(fixture.origin))!;
    await game.evaluate(() => window.parent.postMessage({ type: 'velmor:rematch' }, '*'));
    await expect.poll(sessions, { timeout: EVENT_TIMEOUT_MS }).toBe(2);
    await expect.poll(() => frame.getAttribute('src')).not.toBe(first);
  });
});
