// Server moderation end to end: owner A, additional admin C and members B,
// D, E and F against the local back end. C sees the administrators but no
// admin controls; A kicks D, bans and unbans E; A turns on rules with
// approval, D rejoins and accepts over REST, appears in Pending and is
// approved live; A blocks a word and B's message with it is refused and
// logged; with level "Medium" F, just registered, may not speak yet; B
// reports D's message and A resolves it with Kick, which the audit log lists.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { composer, openChannel } from './mainRoadSteps.ts';
import { serverWithMembers } from './messageListPage.ts';
import type {} from '../../src/core/testHooks.types.ts';

requireTestBuild();

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;

let backend: TestBackend;
const { call, send, registerAccount, signIn, closeAll } = testAccounts(() => backend);
let a: Account;
let b: Account;
let c: Account;
let d: Account;
let e: Account;
let f: Account;
let pageA: Client;
let serverId: string;
let general: string;
let invite: string;

/** Confirms the address through the development mailbox. */
async function verifyEmail(account: Account): Promise<void> {
  const mail = await call<{ messages: { kind: string; token: string }[] }>('GET', `/api/dev/mailbox?to=${encodeURIComponent(account.email)}`);
  const token = mail.messages.filter((m) => m.kind === 'verify-email').pop()?.token;
  if (token) await send('POST', '/api/auth/verify-email', { token });
}

beforeAll(async () => {
  backend = await startBackend(baseURL);
  [a, b, c, d, e, f] = await Promise.all(['owner', 'bea', 'cal', 'dan', 'eve', 'fay'].map((label) => registerAccount(label)));
  await Promise.all([b, f].map(verifyEmail));
  ({ serverId, general } = await serverWithMembers({ call, send, registerAccount }, a, [b, c, d, e, f]));
  invite = (await call<{ invite_code?: string; inviteCode?: string }>('GET', `/get_invite_code?server_id=${serverId}`, undefined, a.token)).invite_code ?? '';
  await call('POST', '/make_admin', { server_id: serverId, member_id: c.userId }, a.token);
  pageA = await signIn(a, baseURL);
  await pageA.setViewportSize({ width: 1280, height: 860 });
}, 120_000);

afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

const settings = (page: Client, tab: string) => page.goto(`${baseURL}/servers/${serverId}/settings?tab=${tab}`);
const confirm = (page: Client, name: string) => page.getByRole('dialog').getByRole('button', { name, exact: true }).click();
const memberRow = (page: Client, userId: string) => page.locator(`[data-testid=member-row][data-user-id="${userId}"]`);

describe('server moderation', () => {
  it('shows a non-owner admin the administrators without the owner-only controls', async () => {
    const pageC = await signIn(c, baseURL);
    await settings(pageC, 'members');
    const admins = pageC.getByTestId('admins-section');
    await admins.locator('[data-testid=admin-row]').nth(1).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await memberRow(pageC, b.userId).waitFor();
    expect(await admins.locator('[data-testid=admin-row]').count()).toBe(2);
    expect(await admins.getByRole('button', { name: 'Remove admin' }).count()).toBe(0);
    expect(await pageC.getByPlaceholder('Search members to add as admin...').count()).toBe(0);
    expect(await pageC.getByTitle('Make admin').count()).toBe(0);
    expect(await pageC.getByTitle('Remove admin').count()).toBe(0);
    // The owner's row offers nothing; the others offer kick and ban.
    expect(await memberRow(pageC, a.userId).getByRole('button').count()).toBe(0);
    expect(await memberRow(pageC, b.userId).getByTitle('Kick').count()).toBe(1);
  });

  it('lets the owner kick a member and ban and unban another', async () => {
    await settings(pageA, 'members');
    await memberRow(pageA, d.userId).waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await memberRow(pageA, c.userId).getByTitle('Remove admin').count()).toBe(1);
    const reloads = () => pageA.backendPaths.filter((path) => path === `/api/servers/${serverId}/members`).length;
    const before = reloads();
    await memberRow(pageA, d.userId).getByTitle('Kick').click();
    await confirm(pageA, 'Kick');
    await memberRow(pageA, d.userId).waitFor({ state: 'detached' });
    await pageA.waitForFunction(() => document.body.textContent?.includes('Member has been kicked from the server'));
    await expect.poll(reloads).toBeGreaterThan(before);
    expect(await memberRow(pageA, d.userId).count()).toBe(0);

    await memberRow(pageA, e.userId).getByTitle('Ban').click();
    await confirm(pageA, 'Ban');
    await memberRow(pageA, e.userId).waitFor({ state: 'detached' });
    await pageA.locator('[data-tab=banned]').click();
    const banned = pageA.locator(`[data-testid=banned-row][data-user-id="${e.userId}"]`);
    await banned.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await banned.getByRole('button', { name: 'Unban' }).click();
    await confirm(pageA, 'Unban');
    await banned.waitFor({ state: 'detached' });
    await pageA.getByText('No banned members').waitFor();
    expect((await send('POST', '/join_server_by_invite', { invite_code: invite }, e.token)).status).toBe(200);
  });

  it('holds a rejoining member for approval and lets them in live', async () => {
    await settings(pageA, 'rules');
    await pageA.getByRole('switch', { name: 'Rules screening' }).click();
    await pageA.getByRole('switch', { name: 'Require admin approval' }).click();
    await pageA.getByPlaceholder(/Be respectful/).fill('Be kind');
    await pageA.getByRole('button', { name: 'Save Changes' }).click();
    await pageA.getByText('Rules settings saved').waitFor({ timeout: EVENT_TIMEOUT_MS });

    const pageD = await signIn(d, baseURL);
    expect((await send('POST', '/join_server_by_invite', { invite_code: invite }, d.token)).status).toBe(200);
    await call('POST', `/api/servers/${serverId}/accept-screening`, {}, d.token);
    await pageA.locator('[data-tab=pending]').click();
    const pending = pageA.locator(`[data-testid=pending-row][data-user-id="${d.userId}"]`);
    await pending.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pending.getByRole('button', { name: 'Approve' }).click();
    await pending.waitFor({ state: 'detached' });
    await pageD.waitForFunction((id) => window.__velmorTest!.screeningStatus(id) === 'accepted', serverId, { timeout: EVENT_TIMEOUT_MS });
  });

  it('refuses a message with a blocked word and lists it in the logs', async () => {
    await settings(pageA, 'automod');
    await pageA.getByRole('switch', { name: 'Enable AutoMod' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageA.getByRole('switch', { name: 'Enable AutoMod' }).click();
    await pageA.getByPlaceholder('bad, words, here').fill('drat, , pickles,');
    await pageA.getByRole('button', { name: 'Save Changes' }).click();
    await pageA.getByText('Automod configuration saved').waitFor({ timeout: EVENT_TIMEOUT_MS });

    const pageB = await signIn(b, baseURL);
    await pageB.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
    await openChannel(pageB, 'general');
    await composer(pageB).fill('oh Drat again');
    await composer(pageB).press('Enter');
    await pageB.getByText('Your message was blocked by AutoMod.', { exact: false }).first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageB.getByTestId('message').filter({ hasText: 'oh Drat again' }).getByText('Message not sent').waitFor();

    await pageA.getByRole('tab', { name: 'Logs' }).click();
    const entry = pageA.getByTestId('automod-log').first();
    await entry.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await entry.textContent()).toContain('Blocked');
    expect(await entry.locator('code').textContent()).toBe('Drat');
  });

  it('keeps an account made a moment ago from speaking at level Medium', async () => {
    await settings(pageA, 'moderation');
    const medium = pageA.getByTestId('verification-level').getByRole('radio', { name: /^Medium/ });
    await medium.click();
    await pageA.getByRole('button', { name: 'Save Changes' }).click();
    await pageA.getByText('Moderation settings saved').waitFor({ timeout: EVENT_TIMEOUT_MS });

    const pageF = await signIn(f, baseURL);
    await pageF.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
    await openChannel(pageF, 'general');
    await composer(pageF).fill('hello there');
    await composer(pageF).press('Enter');
    await pageF.getByText('Your account is too new to send messages in this server.', { exact: false }).first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    await call('POST', '/update_server', { server_id: serverId, verificationLevel: 0 }, a.token);
  });

  it('resolves a message report with a kick, dropping the card and the total at once, and logs the kick', async () => {
    const said = await call<{ id: string }>('POST', '/send_message', { channelId: general, serverId, content: 'buy my stuff' }, d.token);
    await call('POST', `/api/servers/${serverId}/reports/message`, { reason: 'spam', message_id: said.id, channel_id: general }, b.token);
    await call('POST', `/api/servers/${serverId}/reports/user`, { reason: 'other', target_user_id: e.userId }, b.token);
    await settings(pageA, 'reports');
    const card = pageA.locator('[data-testid=report-card]', { hasText: 'buy my stuff' });
    await card.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await pageA.getByTestId('reports-total').textContent()).toBe('2 reports');
    const lists = () => pageA.backendPaths.filter((path) => path === `/api/servers/${serverId}/reports`).length;
    const loaded = lists();
    await card.getByRole('button', { name: 'Kick', exact: true }).click();
    await confirm(pageA, 'Kick');
    await card.waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });
    expect(await pageA.getByTestId('reports-total').textContent()).toBe('1 report');
    expect(lists()).toBe(loaded);

    await pageA.locator('[data-tab=audit-log]').click();
    const kicks = pageA.locator('[data-testid=audit-entry][data-action=member_kick]');
    await kicks.first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await kicks.count()).toBe(2);
    expect(await kicks.first().textContent()).toContain('member kick');
  });
});
