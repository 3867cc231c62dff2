// Channel editing, reports, forwarding and the server profile in two browsers
// against the local back end: A forwards B's message into another server and
// lands on it, B sees the forwarded header; B reports a message and the report
// is stored with its copy; A sets slow mode and the age restriction from the
// channel menu and B meets the countdown and the gate; B reports A from A's card;
// A's server nickname, tag and avatar reach B's message list live.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { PNG } from './mainRoadSteps.ts';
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
const harbour = { id: '', general: '' };
const lighthouse = { id: '', general: '' };

type Db = { prepare(sql: string): { run(...values: unknown[]): unknown; all(...values: unknown[]): Record<string, unknown>[] }; close(): void };

/** The back end's own database, for what no route shows (the moderators' queue) or writes (tag definitions). */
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

async function twoMemberServer(name: string, into: { id: string; general: string }) {
  const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name }, a.token);
  await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, b.token);
  into.id = created.server_id;
  into.general = (await call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${into.id}/channels`, undefined, a.token)).channels.find((c) => c.type === 'text')!.id;
}

async function openChannel(page: Page, server: { id: string; general: string }) {
  await page.goto(`${baseURL}/servers/${server.id}/channels/${server.general}`, { waitUntil: 'domcontentloaded' });
  await page.getByTestId('channel-content').waitFor({ timeout: EVENT_TIMEOUT_MS });
}

const row = (page: Page, text: string) => page.getByTestId('message').filter({ hasText: text });

async function say(account: Account, server: { id: string; general: string }, content: string): Promise<string> {
  return (await call<{ id: string }>('POST', '/send_message', { channelId: server.general, serverId: server.id, content }, account.token)).id;
}

async function messageMenu(page: Page, messageId: string) {
  const target = page.locator(`[data-message-id="${messageId}"]`);
  await target.waitFor({ timeout: EVENT_TIMEOUT_MS });
  await target.scrollIntoViewIfNeeded();
  await target.click({ button: 'right', position: { x: 200, y: 8 } });
  const menu = page.getByTestId('message-menu');
  await menu.waitFor();
  return menu;
}

beforeAll(async () => {
  backend = await startBackend(baseURL);
  a = await registerAccount('editor');
  b = await registerAccount('reader');
  await twoMemberServer('Harbour', harbour);
  await twoMemberServer('Lighthouse', lighthouse);
  // Sending from the composer needs a verified address: B follows the link of the development mailbox.
  const mails = await call<{ messages: { kind: string; token: string }[] }>('GET', `/api/dev/mailbox?to=${encodeURIComponent(b.email)}`);
  await call('POST', '/api/auth/verify-email', { token: mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)?.token });
  pageA = await signIn(a, baseURL);
  pageB = await signIn(b, baseURL);
  for (const page of [pageA, pageB]) {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForFunction((ids) => ids.every((id) => window.__velmorTest!.dataStores().loadedServers.includes(id)), [harbour.id, lighthouse.id], { timeout: EVENT_TIMEOUT_MS });
    await page.waitForFunction(() => window.__velmorTest!.realtime.state().authenticated, undefined, { timeout: EVENT_TIMEOUT_MS });
  }
}, 90_000);

afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

describe('forwarding and reports', () => {
  it("forwards B's message into another server's channel, lands on it, and B sees the forwarded header", async () => {
    const original = await say(b, harbour, 'ship ahoy');
    await openChannel(pageA, harbour);
    await (await messageMenu(pageA, original)).getByRole('menuitem', { name: 'Forward Message' }).click();
    const dialog = pageA.getByRole('dialog');
    await dialog.getByRole('button', { name: /Lighthouse/ }).click();
    await dialog.getByRole('button', { name: /general/ }).click();
    await pageA.waitForURL((url) => url.pathname === `/servers/${lighthouse.id}/channels/${lighthouse.general}`, { timeout: EVENT_TIMEOUT_MS });
    const landed = row(pageA, 'ship ahoy');
    await landed.getByTestId('forwarded-header').waitFor({ timeout: EVENT_TIMEOUT_MS });

    await openChannel(pageB, lighthouse);
    await row(pageB, 'ship ahoy').getByTestId('forwarded-header').waitFor({ timeout: EVENT_TIMEOUT_MS });
  }, 90_000);

  it("stores B's report of A's message with a copy of it", async () => {
    const said = await say(a, harbour, 'report me please');
    await openChannel(pageB, harbour);
    await (await messageMenu(pageB, said)).getByRole('menuitem', { name: 'Report Message' }).click();
    const dialog = pageB.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Submit report' }).click();
    await dialog.getByText('Please select a reason').waitFor();
    await dialog.getByLabel('Spam').check();
    await dialog.getByLabel('What happened').fill('selling boats');
    await dialog.getByRole('button', { name: 'Submit report' }).click();
    await pageB.getByText('Report submitted. Thank you for helping keep the community safe.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    const rows = withDb((db) => db.prepare("SELECT * FROM server_reports WHERE server_id = ? AND type = 'message'").all(harbour.id));
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ reporter_id: b.userId, target_user_id: a.userId, message_id: said, reason: 'spam', description: 'selling boats' });
    expect(JSON.parse(rows[0]!.message_snapshot as string)).toMatchObject({ id: said, content: 'report me please' });
  }, 90_000);
  it("stores B's report of A from A's card, with no message copy", async () => {
    await say(a, harbour, 'a member to report');
    await openChannel(pageB, harbour);
    const group = pageB.getByTestId('message-group').filter({ hasText: 'a member to report' }).last();
    await group.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await group.locator('.mg-head-name').click();
    const card = pageB.getByTestId('profile-card');
    await card.getByTestId('card-more').click();
    await pageB.getByRole('menuitem', { name: 'Report' }).click({ timeout: EVENT_TIMEOUT_MS });
    const dialog = pageB.getByRole('dialog');
    await dialog.getByLabel('Harassment').check();
    await dialog.getByRole('button', { name: 'Submit report' }).click();
    await pageB.getByText('Report submitted. Thank you for helping keep the community safe.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    const rows = withDb((db) => db.prepare("SELECT * FROM server_reports WHERE server_id = ? AND type = 'user'").all(harbour.id));
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ reporter_id: b.userId, target_user_id: a.userId, reason: 'harassment', message_id: null, message_snapshot: null });
  }, 90_000);
});

describe('channel editing', () => {
  async function editGeneral(change: (dialog: ReturnType<Page['getByRole']>) => Promise<void>) {
    await openChannel(pageA, harbour);
    await pageA.locator(`[data-testid=channel-row][data-channel-id="${harbour.general}"]`).click({ button: 'right' });
    await pageA.getByRole('menuitem', { name: 'Edit Channel' }).click();
    const dialog = pageA.getByRole('dialog');
    await change(dialog);
    await dialog.getByRole('button', { name: 'Save changes' }).click();
    await dialog.waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });
  }

  it('gives B a slow-mode countdown after each send, then the age gate', async () => {
    await editGeneral((dialog) => dialog.getByLabel('Slowmode').selectOption('5').then(() => undefined));
    await expect
      .poll(async () => ((await pageB.evaluate(() => window.__velmorTest!.dataStores())).serverChannels[harbour.id] ?? []).find((c) => c.id === harbour.general)?.slowModeSeconds, {
        timeout: EVENT_TIMEOUT_MS,
      })
      .toBe(5);
    await openChannel(pageB, harbour);
    const composer = pageB.getByTestId('composer');
    const field = composer.locator('[data-chat-input]');
    await field.fill('first words');
    await field.press('Enter');
    await expect.poll(() => composer.textContent(), { timeout: EVENT_TIMEOUT_MS }).toMatch(/Slowmode — [1-5]s/);
    await expect.poll(() => composer.textContent(), { timeout: 10_000 }).not.toMatch(/Slowmode/);
    await field.fill('second words');
    await field.press('Enter');
    await expect.poll(() => composer.textContent(), { timeout: EVENT_TIMEOUT_MS }).toMatch(/Slowmode — [1-5]s/);

    await editGeneral((dialog) => dialog.getByRole('switch', { name: 'Age-restricted (NSFW)' }).click());
    await pageB.getByTestId('channel-gate').waitFor({ timeout: EVENT_TIMEOUT_MS });
  }, 90_000);
});

describe('server profile', () => {
  it("carries A's server nickname, tag and avatar to B's message list live", async () => {
    const now = Date.now();
    withDb((db) => db.prepare('INSERT INTO server_tags (id, server_id, name, color, position, created_at, updated_at) VALUES (?, ?, ?, ?, 0, ?, ?)').run(`tag-${now}`, lighthouse.id, 'Keeper', '#3a7', now, now));
    await say(a, lighthouse, 'light is on');
    await openChannel(pageB, lighthouse);
    await row(pageB, 'light is on').waitFor({ timeout: EVENT_TIMEOUT_MS });
    const avatar = pageB.getByTestId('message-group').filter({ hasText: 'light is on' }).last().locator('img').first();
    const accountAvatar = await avatar.getAttribute('src');

    await pageA.locator(`[data-testid=rail-server][data-server-id="${lighthouse.id}"]`).click({ button: 'right' });
    await pageA.getByRole('menuitem', { name: 'Server Profile' }).click();
    const dialog = pageA.getByRole('dialog');
    await dialog.getByLabel('Nickname').fill('Skipper');
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await pageA.getByText('Nickname saved').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await dialog.getByRole('button', { name: 'Keeper' }).click();
    await pageA.getByText('Tag applied').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await dialog.getByTestId('server-avatar-input').setInputFiles({ name: 'skipper.png', mimeType: 'image/png', buffer: PNG });
    await pageA.getByText('Avatar updated').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await dialog.getByTestId('server-profile-preview-name').textContent()).toBe('Skipper');
    await dialog.getByRole('button', { name: 'Done' }).click();

    // The name and the tag head A's group of messages in B's list.
    const list = pageB.getByTestId('channel-content');
    await expect.poll(() => list.textContent(), { timeout: EVENT_TIMEOUT_MS }).toContain('Skipper');
    await expect.poll(() => list.textContent(), { timeout: EVENT_TIMEOUT_MS }).toContain('Keeper');
    // And A's server avatar takes the place of the account's picture.
    await expect.poll(() => avatar.getAttribute('src'), { timeout: EVENT_TIMEOUT_MS }).not.toBe(accountAvatar);
  }, 90_000);
});
