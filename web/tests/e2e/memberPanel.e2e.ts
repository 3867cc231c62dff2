// The server view's member panel on a seeded 300-member server: the list asks
// for 100 rows first and 150 once it is scrolled to row 81; the "Active now"
// card shows the busiest voice channel with four faces and "+2" for six
// participants. Voice participants under the channel rows: a press that moves
// 3 px opens the participant menu, a moderator's drag onto another voice
// channel moves the member, and a member without the right to move others
// gets no drag and a refusal from the back end. Rows scrolled to draw their
// generated avatars from bitmaps of the avatar size made ahead, and the rows a
// growth adds enter the document with theirs already drawn.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account } from './accounts.ts';
import { browserFor, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { HOOK_PAGE } from './browser.ts';
import { TEST_PASSWORD } from './api.ts';
import { serverWithMembers } from './messageListPage.ts';

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;

requireTestBuild();

let backend: TestBackend;
const api = testAccounts(() => backend);
const browsers: TestBrowser[] = [];
let owner: Account;
let serverId: string;
let general: string;
let lounge: string;
let stage: string;
let seeded: string[];
let page: Page;

beforeAll(async () => {
  backend = await startBackend(baseURL);
  owner = await api.registerAccount('host');
  ({ serverId, general } = await serverWithMembers(api, owner, []));
  seeded = (await api.call<{ userIds: string[] }>('POST', '/api/dev/seed-members', { serverId, count: 299 }, owner.token)).userIds;
  lounge = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'Lounge', type: 'voice' }, owner.token)).channel.id;
  stage = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'Stage', type: 'voice' }, owner.token)).channel.id;
  // The back end's voice-state records, which a move checks.
  await api.call('POST', '/api/dev/voice-states', { serverId, channelId: lounge, userIds: seeded.slice(0, 6) }, owner.token);
  page = await serverPage(owner);
}, 120_000);

async function serverPage(account: Account): Promise<Page> {
  const browser = await browserFor(backend.url);
  browsers.push(browser);
  const opened = await browser.newPage();
  await opened.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await opened.waitForFunction(() => window.__velmorTest !== undefined);
  expect(await opened.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: account.email, password: TEST_PASSWORD })).toBe(true);
  await opened.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
  await opened.getByTestId('member-list').waitFor({ timeout: EVENT_TIMEOUT_MS });
  // The boot splash lies over the page until it has faded out: a press before that lands on it.
  await opened.locator('#boot-splash').waitFor({ state: 'hidden', timeout: EVENT_TIMEOUT_MS });
  return opened;
}

/** The six seated members as this page's voice store knows them. */
async function seatSix(on: Page): Promise<void> {
  // The page's own voice-state sync for the server replaces what was there: seat the six after it.
  await on.waitForFunction((id) => (window.__velmorTest!.voice.state() as { voiceStates: Record<string, unknown> }).voiceStates[id] !== undefined, serverId, {
    timeout: EVENT_TIMEOUT_MS,
  });
  await on.evaluate(
    ({ serverId, lounge, users }) => window.__velmorTest!.setVoiceStates(serverId, lounge, users.map((userId, i) => ({ userId, username: `Sitter ${i + 1}`, isMuted: false }))),
    { serverId, lounge, users: seeded.slice(0, 6) },
  );
}

const participant = (on: Page, name: string) => on.locator(`[data-channel-id="${lounge}"] ~ .srv-voice-users [data-voice-participant]`, { hasText: name }).first();

/** Presses the mouse on an element's centre, moves it by (dx, dy) in a few steps, and returns the centre. */
async function pressAndMove(on: Page, target: ReturnType<Page['locator']>, dx: number, dy: number) {
  const box = (await target.boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await on.mouse.move(x, y);
  await on.mouse.down();
  await on.mouse.move(x + dx, y + dy, { steps: 3 });
  return { x: x + dx, y: y + dy };
}

afterAll(async () => {
  await Promise.all(browsers.splice(0).map((browser) => browser.close()));
  await backend?.stop();
});

const rowCount = () => page.evaluate(() => window.__velmorTest!.people.stores().memberListItems.length);

describe('the member panel of a 300-member server', () => {
  it('holds 100 rows, and 150 once scrolled to row 81', async () => {
    await expect.poll(rowCount, { timeout: EVENT_TIMEOUT_MS }).toBe(100);
    const scroller = page.getByTestId('member-list-scroller');
    for (let step = 0; step < 20; step++) {
      if (await page.locator('[data-member-row]').nth(0).isVisible().catch(() => false)) break;
      await page.waitForTimeout(100);
    }
    // Rows are 40 px high: scroll until row 81 is rendered at the bottom.
    await scroller.evaluate((el) => el.scrollTo({ top: 81 * 40 - el.clientHeight + 40 }));
    await expect.poll(rowCount, { timeout: EVENT_TIMEOUT_MS }).toBe(150);
  });

  it('draws the generated avatars of rows scrolled to from bitmaps of the avatar size', async () => {
    await expect.poll(rowCount, { timeout: EVENT_TIMEOUT_MS }).toBeGreaterThanOrEqual(150);
    const scroller = page.getByTestId('member-list-scroller');
    // Only a row on screen counts: the list may put a row it is about to replace out of the way.
    const bitmaps = page.locator('[data-member-row] .av > img[src^="data:image/png"] >> visible=true');
    // The newest rows' bitmaps are drawn while the page is idle: scroll back and forth until a newly drawn row shows one.
    await expect
      .poll(
        async () => {
          await scroller.evaluate((el) => el.scrollTo({ top: 0 }));
          await scroller.evaluate((el) => el.scrollTo({ top: 140 * 40 - el.clientHeight }));
          return bitmaps.count();
        },
        { timeout: EVENT_TIMEOUT_MS },
      )
      .toBeGreaterThan(0);
    const dpr = await page.evaluate(() => window.devicePixelRatio);
    // Measured again should the row be redrawn between finding it and measuring it.
    await expect
      .poll(
        () =>
          bitmaps.first().evaluate(async (img: HTMLImageElement) => {
            const shown = img.getBoundingClientRect().width;
            await img.decode();
            const canvas = document.createElement('canvas');
            canvas.width = img.naturalWidth;
            canvas.height = img.naturalHeight;
            const context = canvas.getContext('2d')!;
            context.drawImage(img, 0, 0);
            const [, , , alpha] = context.getImageData(img.naturalWidth / 2, img.naturalHeight / 2, 1, 1).data;
            return { width: img.naturalWidth, height: img.naturalHeight, shown, alpha };
          }),
        { timeout: EVENT_TIMEOUT_MS },
      )
      .toEqual({ width: 32 * dpr, height: 32 * dpr, shown: 32, alpha: 255 });
  });

  it('shows the rows a growth adds with their generated avatars already drawn as bitmaps', async () => {
    await expect.poll(rowCount, { timeout: EVENT_TIMEOUT_MS }).toBeGreaterThanOrEqual(150);
    const held = await rowCount();
    expect(held, 'a growth is left to make').toBeLessThanOrEqual(250);
    // The picture each row showed when it entered the document, by row index.
    await page.evaluate(() => {
      const first: Record<string, string> = {};
      const scroller = document.querySelector('[data-testid="member-list-scroller"]')!;
      const observer = new MutationObserver(() => {
        scroller.querySelectorAll('[data-index]').forEach((item) => {
          const index = item.getAttribute('data-index')!;
          const src = item.querySelector('[data-member-row] .av > img')?.getAttribute('src');
          if (src && !(index in first)) first[index] = src;
        });
      });
      observer.observe(scroller, { childList: true, subtree: true });
      Object.assign(window, { __firstAvatars: first, __firstAvatarsObserver: observer });
    });
    const scroller = page.getByTestId('member-list-scroller');
    await scroller.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
    await expect.poll(rowCount, { timeout: EVENT_TIMEOUT_MS }).toBe(held + 50);
    const added = async () => {
      const first = await page.evaluate(() => (window as unknown as { __firstAvatars: Record<string, string> }).__firstAvatars);
      return Object.entries(first).filter(([index]) => Number(index) >= held);
    };
    await expect.poll(async () => (await added()).length, { timeout: EVENT_TIMEOUT_MS }).toBeGreaterThan(0);
    await page.evaluate(() => (window as unknown as { __firstAvatarsObserver: MutationObserver }).__firstAvatarsObserver.disconnect());
    for (const [index, src] of await added()) expect(src.slice(0, 'data:image/png'.length), `row ${index}`).toBe('data:image/png');
  });

  it('shows four faces and "+2" for six participants of a voice channel', async () => {
    await seatSix(page);
    await page.getByTestId('member-list-scroller').evaluate((el) => el.scrollTo({ top: 0 }));
    const card = page.getByTestId('active-now');
    await card.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await card.locator('.active-now__faces .av').count()).toBe(4);
    expect(await card.getByTestId('active-now-more').innerText()).toBe('+2');
    expect(await card.innerText()).toContain('Sitter 1 and 5 others are here');
  });
});

describe('voice participants under the channel list', () => {
  it('opens the participant menu for a press that moves 3 px', async () => {
    await seatSix(page);
    const sitter = participant(page, 'Sitter 2');
    await sitter.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pressAndMove(page, sitter, 3, 0);
    expect(await page.locator('[data-voice-drop]').count()).toBe(0);
    await page.mouse.up();
    const menu = page.getByRole('menu', { name: 'Participant actions for Sitter 2' });
    await menu.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'hidden' });
  });

  it('moves a member a moderator drags onto another voice channel', async () => {
    const sitter = participant(page, 'Sitter 1');
    await sitter.waitFor({ timeout: EVENT_TIMEOUT_MS });
    const target = page.locator(`[data-channel-id="${stage}"]`);
    await pressAndMove(page, sitter, 0, 6);
    const box = (await target.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
    await expect.poll(() => target.getAttribute('data-voice-drop')).toBe('');
    await page.mouse.up();
    await page.getByText('Moved Sitter 1 to channel').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await page.locator('[data-voice-drop]').count()).toBe(0);
    // The back end moved the voice state: moving from the old channel again is refused.
    const again = await api.send('POST', '/move_member', { server_id: serverId, user_id: seeded[0], from_channel_id: lounge, to_channel_id: stage }, owner.token);
    expect(again.status).toBe(404);
  });

  it('gives a member without the right to move others no drag, and the back end refuses their raw request', async () => {
    const guest = await api.registerAccount('guest');
    const { invite_code: code } = await api.call<{ invite_code: string }>('GET', `/get_invite_code?server_id=${serverId}`, undefined, owner.token);
    await api.call('POST', '/join_server_by_invite', { invite_code: code }, guest.token);
    const guestPage = await serverPage(guest);
    // The guest sees the back end's own voice states (seated before the file's tests), named as
    // the back end names them: a fresh page's voice-state sync, whenever it lands, draws the same
    // rows, where states seated only in this page would be replaced by it.
    const shown = 'Member 0003';
    const sitter = guestPage.locator(`[data-channel-id="${lounge}"] ~ .srv-voice-users [data-voice-participant="${seeded[2]}"]`, { hasText: shown });
    await sitter.waitFor({ timeout: EVENT_TIMEOUT_MS });
    const target = guestPage.locator(`[data-channel-id="${stage}"]`);
    await pressAndMove(guestPage, sitter, 0, 6);
    const box = (await target.boundingBox())!;
    await guestPage.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 5 });
    expect(await guestPage.locator('[data-voice-drop]').count()).toBe(0);
    expect(await guestPage.locator('.srv-voice-ghost').count()).toBe(0);
    await guestPage.mouse.up();
    // Without a drag the release is a click: the menu opens.
    await guestPage.getByRole('menu', { name: `Participant actions for ${shown}` }).waitFor({ timeout: EVENT_TIMEOUT_MS });

    const raw = await api.send('POST', '/move_member', { server_id: serverId, user_id: seeded[2], from_channel_id: lounge, to_channel_id: stage }, guest.token);
    expect(raw.status).toBe(403);
  });
});
