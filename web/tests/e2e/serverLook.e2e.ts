// A server's look and its invite link end to end: owner A and member B in
// their own browsers against the local back end, and a loopback picture host
// in this process that counts what it is asked for. A paints the sidebar with
// a gradient and the chat with a picture and B sees both; a gradient carrying
// url( written straight into the database paints nothing and its address is
// never asked for. A defines a tag that shows once its event arrives, B wears
// it, A deletes it and B's tag goes. A uploads an emoji and a Lottie sticker
// and sends the sticker: A's list, B's picker and B's message show the file
// placeholder and no picture request fails. A regenerates the invite and
// engages a lockdown; a newcomer joining through it reads the reason; B, with
// only the invite right, asking for a code gets A's unchanged.
import { createRequire } from 'node:module';
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { bootSplashGone, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { solidPng } from './mainRoadSteps.ts';
import { EVENT_TIMEOUT_MS, serverWithMembers } from './messageListPage.ts';
import type {} from '../../src/core/testHooks.types.ts';

requireTestBuild();

const baseURL = inject('baseURL');
const SHOTS = path.resolve(fileURLToPath(import.meta.url), '../../../test-results');
let backend: TestBackend;
const accounts = testAccounts(() => backend);
const { call, send } = accounts;
let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client;
let serverId: string;
let general: string;
let pictures: { origin: string; asked: string[]; close: () => Promise<void> };

const LOTTIE = JSON.stringify({ v: '5.7.4', fr: 30, ip: 0, op: 60, w: 100, h: 100, layers: [] });
const CREATE_INVITE = 1 << 4;

/** A loopback host of one PNG at every path, noting each path asked for. */
async function startPictureHost() {
  const asked: string[] = [];
  const png = solidPng(16, [200, 40, 40]);
  const server = http.createServer((request, response) => {
    asked.push(request.url ?? '');
    response.writeHead(200, { 'Content-Type': 'image/png', 'Access-Control-Allow-Origin': '*' });
    response.end(png);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return { origin, asked, close: () => new Promise<void>((resolve) => server.close(() => resolve())) };
}

type Db = { prepare(sql: string): { run(...values: unknown[]): unknown; all(...values: unknown[]): Record<string, unknown>[] }; close(): void };
function withDb<T>(use: (db: Db) => T): T {
  const requireFromBackend = createRequire(path.resolve(fileURLToPath(import.meta.url), '../../../../backend/package.json'));
  const Database = requireFromBackend('better-sqlite3') as new (file: string) => Db;
  const db = new Database(path.join(backend.dataDir, 'velmor.sqlite3'));
  try {
    return use(db);
  } finally {
    db.close();
  }
}

async function openServer(account: Account): Promise<Client> {
  const page = await accounts.signIn(account, baseURL);
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`, { waitUntil: 'domcontentloaded' });
  await page.getByTestId('channel-content').waitFor({ timeout: EVENT_TIMEOUT_MS });
  await bootSplashGone(page, EVENT_TIMEOUT_MS);
  return page;
}

async function upload(route: string, fields: Record<string, string>, bytes: Buffer | string, type: string, filename: string) {
  const form = new FormData();
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  form.append('file', new Blob([typeof bytes === 'string' ? bytes : new Uint8Array(bytes)], { type }), filename);
  const answer = await fetch(`${backend.url}${route}`, { method: 'POST', headers: { Authorization: `Bearer ${a.token}` }, body: form });
  expect(answer.status).toBe(200);
  return (await answer.json()) as { id: string; url: string };
}

beforeAll(async () => {
  pictures = await startPictureHost();
  backend = await startBackend(baseURL);
  a = await accounts.registerAccount('owner');
  b = await accounts.registerAccount('member');
  // Sending (and so the composer's pickers) needs a verified address: the development mailbox has the link.
  for (const account of [a, b]) {
    const mails = await call<{ messages: { kind: string; token: string }[] }>('GET', `/api/dev/mailbox?to=${encodeURIComponent(account.email)}`);
    await call('POST', '/api/auth/verify-email', { token: mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)?.token });
  }
  ({ serverId, general } = await serverWithMembers(accounts, a, [b]));
  [pageA, pageB] = await Promise.all([openServer(a), openServer(b)]);
}, 120_000);

afterAll(async () => {
  await accounts.closeAll();
  await backend?.stop();
  await pictures?.close();
});

describe('server look', () => {
  it('paints what A sets for B, and nothing for a gradient with url( written into the database', { timeout: 120_000 }, async () => {
    await pageA.goto(`${baseURL}/servers/${serverId}/settings?tab=customization`);
    await bootSplashGone(pageA, EVENT_TIMEOUT_MS);
    const tab = pageA.getByTestId('customization-tab');
    const sidebar = tab.locator('[data-panel-section=sidebar]');
    await sidebar.getByRole('radio', { name: 'Gradient' }).check();
    const chat = tab.locator('[data-panel-section=chat]');
    await chat.getByLabel('Background Image URL').fill(`${pictures.origin}/chat.png`);
    await pageA.getByTestId('customization-preview').locator('[data-preview-panel=chat] .ss-preview__image').waitFor();
    await tab.getByRole('heading', { name: 'Live Preview' }).scrollIntoViewIfNeeded();
    await pageA.screenshot({ path: path.join(SHOTS, 'server-customization.png') });
    await pageA.getByTestId('unsaved-bar').getByRole('button', { name: 'Save Changes' }).click();
    await pageA.getByText('Customization saved successfully').waitFor({ timeout: EVENT_TIMEOUT_MS });

    const listB = pageB.locator('[data-panel=channelList]');
    await expect.poll(() => listB.evaluate((el) => getComputedStyle(el).backgroundImage), { timeout: EVENT_TIMEOUT_MS }).toContain('linear-gradient');
    await pageB.locator('[data-paint-image=chat]').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(() => pictures.asked.filter((p) => p === '/chat.png').length, { timeout: EVENT_TIMEOUT_MS }).toBeGreaterThan(0);

    withDb((db) =>
      db
        .prepare('UPDATE server_customization SET sidebar_bg_gradient = ?, chat_image_url = ? WHERE server_id = ?')
        .run(`linear-gradient(135deg, url(${pictures.origin}/leak.png), #fff)`, `${pictures.origin}/quote".png`, serverId),
    );
    await pageB.reload({ waitUntil: 'domcontentloaded' });
    await pageB.getByTestId('channel-content').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(() => pageB.locator('[data-panel=channelList]').getAttribute('data-painted'), { timeout: EVENT_TIMEOUT_MS }).toBeNull();
    expect(await pageB.locator('[data-paint-image=chat]').count()).toBe(0);
    await pageB.waitForTimeout(500);
    expect(pictures.asked.filter((p) => p.includes('leak') || p.includes('quote'))).toEqual([]);
  });

  it('shows a tag once its event arrives, and deleting it takes it off its wearer', { timeout: 120_000 }, async () => {
    await pageA.goto(`${baseURL}/servers/${serverId}/settings?tab=tags`);
    const tab = pageA.getByTestId('tags-tab');
    await tab.getByRole('button', { name: 'Create Tag' }).click();
    await tab.getByLabel('Tag name').fill('VIPS123');
    expect(await tab.getByLabel('Tag name').inputValue()).toBe('VIPS12');
    await tab.getByLabel('Tag name').fill('VIP');
    await tab.getByRole('button', { name: 'Create', exact: true }).click();
    await tab.locator('[data-tag-chip=VIP]').first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    const { tags } = await call<{ tags: { tagId: string }[] }>('GET', `/api/servers/${serverId}/tags`, undefined, b.token);
    await call('PUT', `/api/servers/${serverId}/members/${b.userId}/tag`, { tagId: tags[0]!.tagId }, b.token);

    await tab.getByRole('button', { name: 'Delete tag' }).click();
    await pageA.getByRole('button', { name: 'Delete tag' }).last().click();
    await tab.getByText('No tags yet. Create one so members can display badges next to their name.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await call('GET', `/api/servers/${serverId}/tags`, undefined, b.token)).toEqual({ tags: [] });
    const worn = withDb((db) => db.prepare('SELECT server_tag_id FROM server_members WHERE server_id = ? AND user_id = ?').all(serverId, b.userId));
    expect(worn).toEqual([{ server_tag_id: null }]);
  });

  it('shows a Lottie sticker as its file in the list, the picker and the message, with no failed picture', { timeout: 120_000 }, async () => {
    const failed: string[] = [];
    for (const page of [pageA, pageB]) {
      page.on('response', (response) => {
        if (response.request().resourceType() === 'image' && response.status() >= 400) failed.push(response.url());
      });
      page.on('requestfailed', (request) => {
        if (request.resourceType() === 'image') failed.push(request.url());
      });
    }
    await upload(`/api/servers/${serverId}/emojis`, { name: 'blob' }, solidPng(32, [30, 160, 90]), 'image/png', 'blob.png');
    const sticker = await upload(`/api/servers/${serverId}/stickers`, { name: 'dance' }, LOTTIE, 'application/json', 'dance.json');
    expect(new URL(sticker.url).pathname.endsWith('.json')).toBe(true);

    await pageA.goto(`${baseURL}/servers/${serverId}/settings?tab=stickers`);
    await pageA.getByTestId('stickers-tab').locator('[data-sticker-row=dance] [data-lottie-sticker]').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await pageA.getByTestId('stickers-tab').locator('[data-sticker-row=dance] img').count()).toBe(0);

    await call('POST', '/send_message', { channelId: general, serverId, content: '', stickerIds: [sticker.id] }, a.token);
    const message = pageB.getByTestId('message').filter({ has: pageB.locator('[data-lottie-sticker]') });
    await message.first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await message.first().locator('img[alt="dance"]').count()).toBe(0);

    await pageB.getByRole('button', { name: 'Expression picker' }).click();
    const picker = pageB.getByTestId('expression-picker');
    await picker.getByRole('tab', { name: 'Stickers' }).click();
    await picker.locator('[data-lottie-sticker]').first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageB.keyboard.press('Escape');
    expect(failed).toEqual([]);
  });

  it('regenerates the invite, refuses a newcomer during a lockdown with its reason, and gives an inviter the same code', { timeout: 120_000 }, async () => {
    await pageA.goto(`${baseURL}/servers/${serverId}/settings?tab=invites`);
    await bootSplashGone(pageA, EVENT_TIMEOUT_MS);
    const tab = pageA.getByTestId('invites-tab');
    const before = await tab.getByTestId('invite-link').inputValue();
    await tab.getByRole('button', { name: 'Regenerate' }).click();
    await pageA.getByText('New invitation link generated').waitFor({ timeout: EVENT_TIMEOUT_MS });
    const link = await tab.getByTestId('invite-link').inputValue();
    expect(link).not.toBe(before);
    const code = link.split('/invite/')[1]!;

    await tab.getByLabel('Duration (min)').fill('5000');
    await tab.getByLabel('Reason (optional)').fill('Targeted raid');
    await tab.getByRole('button', { name: 'Engage lockdown' }).click();
    await pageA.getByText('Lockdown engaged for 720 minutes').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await tab.getByRole('heading', { name: 'Raid lockdown is on' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await tab.screenshot({ path: path.join(SHOTS, 'server-invites.png') });

    const newcomer = await accounts.registerAccount('newcomer');
    const pageC = await accounts.signIn(newcomer, baseURL);
    await pageC.goto(`${baseURL}/invite/${code}`);
    await pageC.getByRole('button', { name: 'Accept Invite' }).click();
    await pageC.getByText('This server is in raid lockdown (Targeted raid). Try again later.').first().waitFor({ timeout: EVENT_TIMEOUT_MS });

    const role = await call<{ role: { id: string } }>('POST', `/servers/${serverId}/roles`, { name: 'Inviter', permissions: CREATE_INVITE }, a.token);
    await call('PUT', `/servers/${serverId}/members/${b.userId}/roles`, { roles: [role.role.id] }, a.token);
    const asked = await send('POST', '/refresh_invite_code', { server_id: serverId }, b.token);
    expect((asked.body as { inviteCode: string }).inviteCode).toBe(code);
  });
});
