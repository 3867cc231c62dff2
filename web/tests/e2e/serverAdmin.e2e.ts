// Server administration end to end: owner A in the main client against the
// local back end, member B signed in from a browser of their own. A renames
// the server in its settings and B sees it live; the icon goes up as a WebP,
// or as a JPEG within 256 × 256 when its crop is large; Escape with unsaved
// edits nudges instead of leaving; a verification request shows its outcome; a role made and assigned in the roles panel
// gives B its rights live; a channel denied to "@everyone" leaves B without
// it; a failed permission load keeps Save off; categories are created once,
// channels dragged into them and categories reordered with the mouse, in the
// same order for B; a refused category deletion puts its channels back; a role's id is
// copied in developer mode; narrow windows show the tab list and the tab one
// at a time; the older page addresses land on their tab; a webhook made from
// the channel menu posts into the channel for B.
import { deflateSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, inject, it, vi } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { bootSplashGone, requireTestBuild, uniqueId } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { solidPng } from './mainRoadSteps.ts';
import type {} from '../../src/core/testHooks.types.ts';

requireTestBuild();

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;

let backend: TestBackend;
const { call, send, registerAccount, signIn, closeAll } = testAccounts(() => backend);
let a: Account;
let b: Account;
let pageA: Client;
let pageB: Client;
let serverId: string;
let general: string;

beforeAll(async () => {
  backend = await startBackend(baseURL);
  a = await registerAccount('admin');
  b = await registerAccount('member');
  const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Workshop' }, a.token);
  serverId = created.server_id;
  await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, b.token);
  general = (await call<{ channels: { id: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, a.token)).channels[0].id;
  pageA = await signIn(a, baseURL);
  pageB = await signIn(b, baseURL);
  await pageB.waitForFunction((id) => window.__velmorTest!.dataStores().loadedServers.includes(id), serverId, { timeout: EVENT_TIMEOUT_MS });
  await pageB.waitForFunction(() => window.__velmorTest!.realtime.state().authenticated, undefined, { timeout: EVENT_TIMEOUT_MS });
  await pageA.setViewportSize({ width: 1280, height: 800 });
}, 90_000);

afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

/** Opens a path of the main client in A's page. */
async function openA(path: string): Promise<void> {
  await pageA.goto(`${baseURL}${path}`);
  await bootSplashGone(pageA, EVENT_TIMEOUT_MS);
}

const storesB = () => pageB.evaluate(() => window.__velmorTest!.dataStores());

/** A PNG of random pixels: it hardly compresses, so its crop stays large. */
function noisyPng(size: number): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;
  header[9] = 2;
  const rows: Buffer[] = [];
  for (let y = 0; y < size; y += 1) {
    const row = Buffer.alloc(1 + size * 3);
    for (let i = 1; i < row.length; i += 1) row[i] = Math.floor(Math.random() * 256);
    rows.push(row);
  }
  const chunk = (type: string, data: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    let crc = 0xffffffff;
    for (const byte of body) {
      crc ^= byte;
      for (let k = 0; k < 8; k += 1) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
    }
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE((crc ^ 0xffffffff) >>> 0);
    return Buffer.concat([length, body, sum]);
  };
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 1 })), chunk('IEND', Buffer.alloc(0))]);
}

async function uploadIcon(png: Buffer): Promise<{ type: string; width: number; height: number }> {
  const page: Page = pageA;
  await page.getByTestId('icon-input').setInputFiles({ name: 'picture.png', mimeType: 'image/png', buffer: png });
  const dialog = page.getByRole('dialog');
  await expect.poll(() => dialog.getByRole('button', { name: 'Apply' }).isEnabled(), { timeout: EVENT_TIMEOUT_MS }).toBe(true);
  await dialog.getByRole('button', { name: 'Apply' }).click();
  await dialog.waitFor({ state: 'detached' });
  const uploaded = page.waitForRequest((request) => request.url().includes(`/files/upload/server-icon/${serverId}`), { timeout: EVENT_TIMEOUT_MS });
  await page.getByRole('button', { name: 'Save Changes' }).click();
  const request = await uploaded;
  const answer = (await (await request.response())!.json()) as { url: string };
  // The back end names and types the stored file by its bytes: the served type is what went up.
  const stored = await page.evaluate(async (url) => {
    const response = await fetch(url);
    const bitmap = await createImageBitmap(await response.blob());
    return { type: response.headers.get('content-type') ?? '', width: bitmap.width, height: bitmap.height };
  }, answer.url);
  await page.getByTestId('unsaved-bar').waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });
  return stored;
}

describe('server administration', () => {
  it('renames the server for everyone, sends icons in the agreed form, and nudges instead of leaving unsaved edits', async () => {
    await openA(`/servers/${serverId}/settings`);
    const settings = pageA.getByTestId('server-settings');
    await settings.getByRole('heading', { name: 'Overview' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageA.screenshot({ path: 'test-results/server-settings.png' });

    await pageA.getByPlaceholder('Server name').fill('Workshop Two');
    // Escape with unsaved edits stays and highlights the bar.
    await pageA.getByTestId('unsaved-bar').waitFor();
    await pageA.keyboard.press('Escape');
    await expect.poll(() => pageA.getByTestId('unsaved-bar').getAttribute('data-nudged')).toBe('true');
    expect(new URL(pageA.url()).pathname).toBe(`/servers/${serverId}/settings`);
    await pageA.getByRole('button', { name: 'Save Changes' }).click();
    await expect
      .poll(async () => (await storesB()).servers.find((server) => server.id === serverId)?.name, { timeout: EVENT_TIMEOUT_MS })
      .toBe('Workshop Two');

    // A large crop goes up as a JPEG within 256 × 256, a small one as the cropped WebP.
    const large = await uploadIcon(noisyPng(1100));
    expect(large.type).toMatch(/^image\/jpeg/);
    expect(Math.max(large.width, large.height)).toBeLessThanOrEqual(256);
    const small = await uploadIcon(solidPng(300, [40, 120, 200]));
    expect(small.type).toMatch(/^image\/webp/);
    expect([small.width, small.height]).toEqual([300, 300]);
  }, 120_000);

  it('requests verification from the Overview and shows the decision', async () => {
    // A server of this try's own: a second try must not find the request of the first one.
    const tried = (await call<{ server_id: string }>('POST', '/create_server', { name: `Review ${uniqueId()}` }, a.token)).server_id;
    await openA(`/servers/${tried}/settings`);
    const block = pageA.getByTestId('server-verification');
    await block.getByRole('button', { name: 'Request verification' }).click({ timeout: EVENT_TIMEOUT_MS });
    const reason = block.getByLabel('Why should this server be verified?');
    await reason.fill('  The workshop of the guild.  ');
    await block.getByText('30/1000').waitFor();
    await block.getByRole('button', { name: 'Send request' }).click();
    await block.getByText('Your request is in review.', { exact: false }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await block.getByRole('button', { name: 'Request verification' }).count()).toBe(0);

    await call('POST', `/api/dev/servers/${tried}/verification`, { decision: 'rejected', reason: 'Tell us more.' });
    await pageA.reload();
    await block.getByText('Verification was declined').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await block.getByText('Tell us more.').waitFor();
    await block.getByRole('button', { name: 'Request again' }).waitFor();

    await call('POST', `/api/dev/servers/${tried}/verification`, { decision: 'approved' });
    await pageA.reload();
    await block.getByText('This server is verified.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await block.getByRole('button').count()).toBe(0);
  }, 60_000);

  it('gives B a role made in the roles panel, and takes a channel from B with an overwrite', async () => {
    // A second try starts where the first began: B holds no role, and the new role has a name of its own.
    await call('PUT', `/servers/${serverId}/members/${b.userId}/roles`, { roles: [] }, a.token);
    await expect.poll(() => pageB.evaluate((id) => window.__velmorTest!.hasPermission(id, 'MANAGE_CHANNELS'), serverId), { timeout: EVENT_TIMEOUT_MS }).toBe(false);
    const roleName = `Mod ${uniqueId()}`;
    await openA(`/servers/${serverId}/settings?tab=roles`);
    const panel = pageA.getByTestId('roles-panel');
    await panel.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await panel.getByRole('button', { name: 'Create Role' }).click();
    await panel.getByLabel('Role name').fill(roleName);
    await panel.getByRole('button', { name: 'Create', exact: true }).click();
    await panel.locator('.roles__row', { hasText: roleName }).click();
    await panel.getByRole('button', { name: 'Moderator' }).click();
    await pageA.getByRole('button', { name: 'Save Changes' }).click();
    await pageA.getByTestId('unsaved-bar').waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });
    await pageA.screenshot({ path: 'test-results/roles-panel.png' });

    expect(await pageB.evaluate((id) => window.__velmorTest!.hasPermission(id, 'MANAGE_CHANNELS'), serverId)).toBe(false);
    await pageB.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
    const listB = pageB.getByTestId('channel-list');
    await listB.locator(`[data-testid=channel-row][data-channel-id="${general}"]`).waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await listB.getByRole('button', { name: 'Create Category' }).count()).toBe(0);
    const username = b.email.split('@')[0];
    await panel.getByLabel('Search members', { exact: true }).fill(username);
    await panel.locator('.roles__assign .roles__person', { hasText: `@${username}` }).click({ timeout: EVENT_TIMEOUT_MS });
    await panel.getByTestId('role-assignment').getByRole('checkbox', { name: roleName }).check();
    await panel.getByRole('button', { name: 'Update Roles' }).click();
    await panel.getByText('Roles updated').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect
      .poll(() => pageB.evaluate((id) => window.__velmorTest!.hasPermission(id, 'MANAGE_CHANNELS'), serverId), { timeout: EVENT_TIMEOUT_MS })
      .toBe(true);
    // The channel actions come with it, without a reload.
    await listB.getByRole('button', { name: 'Create Category' }).waitFor({ timeout: EVENT_TIMEOUT_MS });

    // "@everyone" loses View Channel in #secret: B loses the channel, and its history.
    const secret = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'secret', type: 'text' }, a.token)).channel.id;
    await call('PUT', `/servers/${serverId}/members/${b.userId}/roles`, { roles: [] }, a.token);
    const secretRowB = pageB.locator(`[data-testid=channel-row][data-channel-id="${secret}"]`);
    await secretRowB.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await openA(`/servers/${serverId}/channels/${secret}`);
    const row = pageA.locator(`[data-testid=channel-row][data-channel-id="${secret}"]`);
    await row.click({ button: 'right', timeout: EVENT_TIMEOUT_MS });
    await pageA.getByRole('menu', { name: 'Channel actions' }).getByRole('menuitem', { name: 'Channel Permissions' }).click();
    const editor = pageA.getByTestId('channel-permissions');
    await editor.getByRole('button', { name: '@everyone' }).click();
    await editor.getByRole('radiogroup', { name: 'View Channel' }).getByRole('radio', { name: 'Deny' }).click();
    await pageA.screenshot({ path: 'test-results/permissions-editor.png' });
    await pageA.getByRole('button', { name: 'Save changes' }).click();
    await editor.waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });
    await expect
      .poll(async () => ((await storesB()).serverChannels[serverId] ?? []).some((channel) => channel.id === secret), { timeout: EVENT_TIMEOUT_MS })
      .toBe(false);
    // The back end lists only channels a member may view: B's row goes rather than turning into a lock.
    await secretRowB.waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });
    expect((await send('GET', `/api/messages/${secret}`, undefined, b.token)).status).toBe(404);

    // A failed load keeps Save off: the empty list must not replace the stored one.
    await pageA.route(`**/channels/${general}/permissions`, (route) => (route.request().method() === 'GET' ? route.fulfill({ status: 500, body: '{}' }) : route.continue()));
    await pageA.locator(`[data-testid=channel-row][data-channel-id="${general}"]`).click({ button: 'right' });
    await pageA.getByRole('menuitem', { name: 'Channel Permissions' }).click();
    await pageA.getByText('Failed to load channel permissions').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await pageA.getByRole('button', { name: 'Save changes' }).isDisabled()).toBe(true);
    await pageA.keyboard.press('Escape');
    await pageA.unroute(`**/channels/${general}/permissions`);
  }, 120_000);

  it('creates categories once, moves channels and categories for everyone, and puts channels back after a refused deletion', async () => {
    await openA(`/servers/${serverId}/channels/${general}`);
    const list = pageA.getByTestId('channel-list');
    // Names of this try's own: a second try finds its categories, not the first one's.
    const tag = uniqueId();
    const [alphaName, betaName] = [`Alpha ${tag}`, `Beta ${tag}`];
    for (const name of [alphaName, betaName]) {
      await list.getByRole('button', { name: 'Create Category' }).click({ timeout: EVENT_TIMEOUT_MS });
      await pageA.getByLabel('Category Name').fill(name);
      await pageA.getByRole('dialog').getByRole('button', { name: 'Create category' }).click();
      await expect.poll(async () => (await list.locator('.srv-group', { hasText: name }).count()), { timeout: EVENT_TIMEOUT_MS }).toBe(1);
    }
    const categories = async (page: Page) =>
      ((await page.evaluate(() => window.__velmorTest!.dataStores())).serverCategories[serverId] ?? []).map((category) => category.name as string);
    // One entry each after the echo.
    await expect.poll(() => categories(pageA), { timeout: EVENT_TIMEOUT_MS }).toEqual(expect.arrayContaining([alphaName, betaName]));
    expect((await categories(pageA)).filter((name) => name === alphaName)).toHaveLength(1);
    const alpha = (await call<{ data: { categories: { id: string; name: string }[] } }>('GET', `/api/servers/${serverId}/categories?includeChannels=false`, undefined, a.token)).data.categories.find(
      (category) => category.name === alphaName,
    )!.id;

    // Drag #general onto Alpha's header: it lands there for A and B.
    await pageA.locator(`[data-drag-channel="${general}"]`).dragTo(list.locator(`[data-category-id="${alpha}"] .srv-group__head`));
    const categoryOf = async (page: Page) =>
      ((await page.evaluate(() => window.__velmorTest!.dataStores())).serverChannels[serverId] ?? []).find((channel) => channel.id === general)?.categoryId;
    await expect.poll(() => categoryOf(pageA), { timeout: EVENT_TIMEOUT_MS }).toBe(alpha);
    await expect.poll(() => categoryOf(pageB), { timeout: EVENT_TIMEOUT_MS }).toBe(alpha);

    // Beta above Alpha, for both.
    const order = async (page: Page) => {
      const listed = ((await page.evaluate(() => window.__velmorTest!.dataStores())).serverCategories[serverId] ?? []) as { name: string; position?: number }[];
      return [...listed].sort((x, y) => (x.position ?? 0) - (y.position ?? 0)).map((category) => category.name);
    };
    const before = await order(pageA);
    // A real mouse: press on Beta's header, move in steps over Alpha's upper half, release. Each
    // step waits for what the one before it shows: the list at rest after #general moved (Beta's
    // header moves down), the drag under way (the drop slots are there), and the slot above Alpha
    // open once the pointer aims there.
    const head = (name: string) => list.locator('.srv-group__head', { hasText: name }).first();
    await head(betaName).hover({ position: { x: 12, y: 10 } });
    await pageA.mouse.down();
    try {
      const from = (await head(betaName).boundingBox())!;
      // One move well past the browser's drag threshold: the drag starts on it.
      await pageA.mouse.move(from.x + 32, from.y + 10);
      const beforeAlpha = list.locator(`div:has(> [data-category-id="${alpha}"]) > [data-drop-slot]:first-child`);
      await beforeAlpha.waitFor({ state: 'attached', timeout: EVENT_TIMEOUT_MS });
      const to = (await head(alphaName).boundingBox())!;
      await pageA.mouse.move(to.x + 12, to.y + 3, { steps: 8 });
      // A browser repeats the drag-over while the mouse rests over Alpha's upper half; a synthetic
      // drag sends one per move, and the slot that opens pushes the header from under the pointer:
      // the pointer rests there, a pixel up and down, until the slot above Alpha is open, then moves
      // into the open slot, so that the drop goes there.
      const slot = list.locator(`div:has(> [data-category-id="${alpha}"]) > [data-drop-slot]:first-child[data-active]`);
      let nudge = 0;
      await vi.waitFor(
        async () => {
          nudge += 1;
          await pageA.mouse.move(to.x + 14, to.y + 2 + (nudge % 2));
          expect(await slot.count()).toBe(1);
        },
        { timeout: EVENT_TIMEOUT_MS, interval: 100 },
      );
      const open = (await slot.boundingBox())!;
      await pageA.mouse.move(open.x + 16, open.y + open.height / 2, { steps: 2 });
    } finally {
      // Ends the drag whatever happened, so that it does not hold the mouse in the next test.
      await pageA.mouse.up();
    }
    await expect.poll(() => order(pageA), { timeout: EVENT_TIMEOUT_MS }).not.toEqual(before);
    const after = await order(pageA);
    expect(after.indexOf(betaName)).toBeLessThan(after.indexOf(alphaName));
    await expect.poll(() => order(pageB), { timeout: EVENT_TIMEOUT_MS }).toEqual(after);

    // A refused deletion puts Alpha and its channel back.
    await pageA.route(`**/api/servers/${serverId}/categories/${alpha}`, (route) =>
      route.request().method() === 'DELETE' ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"BROKEN","message":"No"}' }) : route.continue(),
    );
    await list.locator(`[data-category-id="${alpha}"] .srv-group__head`).click({ button: 'right' });
    await pageA.getByRole('menuitem', { name: 'Delete Category' }).click();
    await pageA.getByRole('dialog').getByRole('button', { name: 'Delete', exact: true }).click();
    await expect.poll(() => categoryOf(pageA), { timeout: EVENT_TIMEOUT_MS }).toBe(alpha);
    expect(await categories(pageA)).toContain(alphaName);
    await pageA.unroute(`**/api/servers/${serverId}/categories/${alpha}`);
    expect([...pageA.errors, ...pageB.errors]).toEqual([]);
  }, 120_000);

  it('copies a role id from its row in developer mode', async () => {
    await pageA.evaluate(() => localStorage.setItem('velmor_developer_mode', 'true'));
    try {
      const roleName = `Copied ${uniqueId()}`;
      await call('POST', `/servers/${serverId}/roles`, { name: roleName, permissions: 0 }, a.token);
      await openA(`/servers/${serverId}/settings?tab=roles`);
      const row = pageA.getByTestId('roles-panel').locator('.roles__row', { hasText: roleName });
      await row.click({ button: 'right', timeout: EVENT_TIMEOUT_MS });
      await pageA.getByRole('menuitem', { name: 'Copy Role ID' }).click();
      await pageA.getByText('Role ID copied').waitFor({ timeout: EVENT_TIMEOUT_MS });
    } finally {
      await pageA.evaluate(() => localStorage.removeItem('velmor_developer_mode'));
    }
  }, 60_000);

  it('shows the tab list and the tab as separate screens on a narrow window', async () => {
    await pageA.setViewportSize({ width: 600, height: 800 });
    try {
      await openA(`/servers/${serverId}/settings`);
      const settings = pageA.getByTestId('server-settings');
      const nav = settings.getByRole('navigation', { name: 'Server settings' });
      await nav.getByRole('button', { name: 'Roles' }).click({ timeout: EVENT_TIMEOUT_MS });
      await pageA.getByTestId('roles-panel').waitFor({ timeout: EVENT_TIMEOUT_MS });
      expect(await nav.isVisible()).toBe(false);
      await pageA.screenshot({ path: 'test-results/server-settings-narrow.png' });
      await settings.getByRole('button', { name: 'Back to settings' }).click();
      await nav.waitFor({ state: 'visible' });
      expect(await pageA.getByTestId('roles-panel').isVisible()).toBe(false);
      // A requested tab opens on the tab itself.
      await openA(`/servers/${serverId}/settings?tab=notifications`);
      await settings.getByRole('button', { name: 'Back to settings' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
      expect(await nav.isVisible()).toBe(false);
      // The older page addresses land on their tab.
      await openA(`/servers/${serverId}/edit`);
      await expect.poll(() => new URL(pageA.url()).search, { timeout: EVENT_TIMEOUT_MS }).toBe('?tab=general');
      await pageA.getByTestId('overview-tab').waitFor({ timeout: EVENT_TIMEOUT_MS });
    } finally {
      await pageA.setViewportSize({ width: 1280, height: 800 });
    }
  }, 60_000);

  it('creates a webhook from the channel menu; a post to its link reaches B as the webhook', async () => {
    const hooked = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'deploys', type: 'text' }, a.token)).channel.id;
    await openA(`/servers/${serverId}/channels/${hooked}`);
    await pageB.goto(`${baseURL}/servers/${serverId}/channels/${hooked}`);
    await pageA.locator(`[data-testid=channel-row][data-channel-id="${hooked}"]`).click({ button: 'right', timeout: EVENT_TIMEOUT_MS });
    await pageA.getByRole('menu', { name: 'Channel actions' }).getByRole('menuitem', { name: 'Webhooks' }).click();
    const dialog = pageA.getByTestId('channel-webhooks');
    await dialog.getByText('No webhooks here yet.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await dialog.getByPlaceholder('Build Bot').fill('  Build Bot  ');
    await dialog.getByRole('button', { name: 'Create', exact: true }).click();
    const row = dialog.getByTestId('webhook-row');
    await row.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await row.locator('.mg-webhooks__name').textContent()).toBe('Build Bot');
    const url = (await row.locator('.mg-webhooks__url').textContent())!;
    expect(url).toMatch(/\/api\/webhooks\/\d+\/[\w-]+$/);

    // Renaming: Escape leaves the field, not the dialog; Enter saves.
    await row.getByRole('button', { name: 'Rename webhook' }).click();
    await row.getByLabel('Webhook name').press('Escape');
    await row.getByRole('button', { name: 'Rename webhook' }).click();
    await row.getByLabel('Webhook name').fill('Deploy Bot');
    await row.getByLabel('Webhook name').press('Enter');
    await row.getByText('Deploy Bot').waitFor({ timeout: EVENT_TIMEOUT_MS });

    // The test plays the outside service: it posts to the link on the loopback back end.
    const posted = await fetch(`${backend.url}${new URL(url).pathname}`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ content: 'Release 1.2 is live' }),
    });
    expect(posted.status).toBe(200);
    await pageB.getByText('Release 1.2 is live').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageB.getByText('Deploy Bot').first().waitFor({ timeout: EVENT_TIMEOUT_MS });

    await row.getByRole('button', { name: 'Delete webhook' }).click();
    await pageA.getByRole('dialog').getByRole('button', { name: 'Delete webhook' }).last().click();
    await dialog.getByText('No webhooks here yet.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect((await fetch(`${backend.url}${new URL(url).pathname}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"content":"x"}' })).status).toBe(404);
    expect([...pageA.errors, ...pageB.errors]).toEqual([]);
  }, 120_000);
});
