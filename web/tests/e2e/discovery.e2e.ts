// Public servers, the rules gate, the server guide and event links end to
// end: owner A makes a server public from the Public Page tab; B finds it by
// keyword and category and joins; with rules on, C meets the gate, accepts
// and waits (and is refused history over REST) until A approves; A's draft
// guide stays hidden from B until published; A takes the server private with
// the emergency switch. An event link is joined and left, and refused to an
// outsider. With the back end's onboarding gate on, a new account goes
// through the onboarding page.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { TEST_PASSWORD } from './api.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { serverWithMembers } from './messageListPage.ts';
import type {} from '../../src/core/testHooks.types.ts';

requireTestBuild();

const baseURL = inject('baseURL');
const STEP_MS = 15_000;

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
  [a, b] = await Promise.all(['owner', 'bea'].map((label) => registerAccount(label)));
  ({ serverId, general } = await serverWithMembers({ call, send, registerAccount }, a, []));
  await call('POST', '/update_server', { server_id: serverId, name: 'Lantern Guild', category: 'Gaming', description: 'Board games at night', type: 'private' }, a.token);
  [pageA, pageB] = await Promise.all([signIn(a, baseURL), signIn(b, baseURL)]);
  for (const page of [pageA, pageB]) await page.setViewportSize({ width: 1280, height: 860 });
}, 120_000);

afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

const confirm = (page: Client, name: string) => page.getByRole('dialog').getByRole('button', { name, exact: true }).click();

describe('discovery, the rules gate and the guide', () => {
  it('makes a server public from its Public Page, and B finds it by keyword and category and joins', { timeout: 90_000 }, async () => {
    await pageA.goto(`${baseURL}/servers/${serverId}/settings?tab=visibility`);
    await pageA.getByTestId('visibility-tab').getByRole('switch', { name: 'Make this server public' }).click();
    await confirm(pageA, 'Yes, make it public');
    await pageA.getByPlaceholder('Short tagline shown on the preview page and in social unfurls. Falls back to the server description if empty.').fill('x'.repeat(300));
    await pageA.getByTestId('unsaved-bar').getByRole('button', { name: 'Save Changes' }).click();
    await pageA.getByText('Visibility updated.').waitFor({ timeout: STEP_MS });
    const saved = await call<{ type: string; publicSummary: string }>('GET', `/discover/server/${serverId}`, undefined, a.token);
    expect([saved.type, saved.publicSummary.length]).toEqual(['public', 240]);

    await pageB.goto(`${baseURL}/servers/discover`);
    await pageB.getByRole('searchbox', { name: 'Search servers' }).fill('lantern');
    await pageB.getByRole('searchbox', { name: 'Search servers' }).press('Enter');
    await pageB.locator('.sd-side').getByRole('button', { name: 'Gaming', exact: true }).click();
    const card = pageB.locator(`[data-testid=discovery-card][data-server-id="${serverId}"]`);
    await card.getByRole('button', { name: 'Lantern Guild' }).click();
    await pageB.getByTestId('discovery-join').click();
    await pageB.waitForURL(new RegExp(`/servers/${serverId}`), { timeout: STEP_MS });
    await pageB.getByText("You've joined the server").waitFor({ timeout: STEP_MS });
  });

  it('holds a newcomer at the rules gate until they accept and an admin approves them', { timeout: 90_000 }, async () => {
    await call('POST', '/update_server', { server_id: serverId, screeningEnabled: true, screeningRules: '1. Be kind\n\n2. No spam', screeningRequireApproval: true }, a.token);
    const c = await registerAccount('cai');
    const pageC = await signIn(c, baseURL);
    await pageC.goto(`${baseURL}/servers/discover`);
    await pageC.locator(`[data-testid=discovery-card][data-server-id="${serverId}"]`).getByRole('button', { name: 'Lantern Guild' }).click();
    await pageC.getByTestId('discovery-join').click();
    const gate = pageC.getByTestId('screening-gate');
    await gate.waitFor({ timeout: STEP_MS });
    expect(await gate.getByTestId('screening-rules').locator('li').allTextContents()).toEqual(['Be kind', 'No spam']);
    await expect(gate.getByTestId('screening-accept').isDisabled()).resolves.toBe(true);
    await gate.getByRole('checkbox').check();
    await gate.getByTestId('screening-accept').click();
    await gate.getByTestId('screening-pending-approval').waitFor({ timeout: STEP_MS });
    // The back end keeps a waiting member out whatever the client shows.
    const history = await fetch(`${backend.url}/api/messages/${general}`, { headers: { authorization: `Bearer ${c.token}` } });
    expect([403, 404]).toContain(history.status);
    const sent = await fetch(`${backend.url}/send_message`, {
      method: 'POST',
      headers: { authorization: `Bearer ${c.token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ channelId: general, serverId, content: 'let me in' }),
    });
    expect([403, 404]).toContain(sent.status);

    await call('POST', `/api/servers/${serverId}/screening/approve`, { userId: c.userId }, a.token);
    await gate.waitFor({ state: 'detached', timeout: STEP_MS });
  });

  it("hides a draft guide from members until it is published", { timeout: 60_000 }, async () => {
    await call('PUT', `/api/servers/${serverId}/guide`, { enabled: false, welcome_title: 'Welcome, lantern bearers', welcome_body: 'Read **#general** first.', resources: [{ channel_id: general, title: '', description: 'Say hi' }] }, a.token);
    await pageB.goto(`${baseURL}/servers/${serverId}`);
    await pageB.getByRole('button', { name: 'Server Guide' }).click();
    await pageB.getByText("This server hasn't written a guide.").waitFor({ timeout: STEP_MS });

    await pageA.goto(`${baseURL}/servers/${serverId}`);
    await pageA.getByRole('button', { name: 'Server Guide' }).click();
    await pageA.getByTestId('guide-draft-notice').waitFor({ timeout: STEP_MS });
    await pageA.getByRole('button', { name: 'Show it to members' }).click();
    await pageA.getByText('Server guide saved').waitFor({ timeout: STEP_MS });

    await pageB.getByRole('button', { name: 'Close' }).click();
    await pageB.getByRole('button', { name: 'Server Guide' }).click();
    await pageB.getByRole('heading', { name: 'Welcome, lantern bearers' }).waitFor({ timeout: STEP_MS });
    await pageB.getByTestId('guide-resource').click();
    await pageB.waitForURL(new RegExp(`/channels/${general}`), { timeout: STEP_MS });
  });

  it('takes the server private with the emergency switch: it leaves the directory and a join by id is refused', { timeout: 60_000 }, async () => {
    await pageA.goto(`${baseURL}/servers/${serverId}/settings?tab=visibility`);
    await pageA.getByTestId('visibility-emergency').click();
    await confirm(pageA, 'Yes, take it private');
    await pageA.getByText('Server is now private.').waitFor({ timeout: STEP_MS });
    const d = await registerAccount('dee');
    const listed = await call<{ servers: { id: string }[] }>('GET', '/discover/servers?keyword=lantern&type=public', undefined, d.token);
    expect(listed.servers).toEqual([]);
    const joined = await fetch(`${backend.url}/join_server_by_invite`, {
      method: 'POST',
      headers: { authorization: `Bearer ${d.token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ server_id: serverId, join_type: 'server_id' }),
    });
    expect(joined.status).toBe(403);
  });
});

describe('event links', () => {
  it('joins and leaves an event, and refuses one an outsider cannot see', { timeout: 60_000 }, async () => {
    const { serverId: eventServer } = await serverWithMembers({ call, send, registerAccount }, a, [b]);
    const channel = await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId: eventServer, name: 'events', type: 'calendar' }, a.token);
    const start = new Date(Date.now() + 86_400_000).toISOString();
    const created = await call<{ event?: { id: string }; id?: string }>(
      'POST',
      '/calendar/create',
      { serverId: eventServer, channelId: channel.channel.id, title: 'Lantern night', startTime: start, endTime: new Date(Date.now() + 90_000_000).toISOString() },
      a.token,
    );
    const eventId = created.event?.id ?? created.id!;
    // B said "Continue in browser" before: no open-in-app banner (its hidden frame's attempt to
    // open the app would take the page's first click in a headless browser).
    await pageB.evaluate(() => localStorage.setItem('velmor-open-in-app-dismissed', String(Date.now())));
    await pageB.goto(`${baseURL}/event_join?eventId=${eventId}`);
    const card = pageB.getByTestId('event-join-card');
    await card.getByRole('heading', { name: 'Lantern night' }).waitFor({ timeout: STEP_MS });
    await card.getByRole('button', { name: 'Join Event' }).click();
    await pageB.getByText("You've accepted the event invitation!").waitFor({ timeout: STEP_MS });
    await card.getByRole('button', { name: 'Leave Event' }).click();
    await pageB.getByText("You've left the event").waitFor({ timeout: STEP_MS });
    await card.getByRole('button', { name: 'Join Event' }).waitFor({ timeout: STEP_MS });

    const outsider = await registerAccount('out');
    const pageO = await signIn(outsider, baseURL);
    await pageO.goto(`${baseURL}/event_join?eventId=${eventId}`);
    await pageO.getByTestId('event-join-denied').getByText('You must be a member of the server with view access to see this event.').waitFor({ timeout: STEP_MS });
    await pageO.goto(`${baseURL}/event_join`);
    await pageO.getByTestId('event-join-missing').getByText('No event ID provided').waitFor({ timeout: STEP_MS });
  });
});

describe('the onboarding gate', () => {
  it('shows a new account the onboarding page until it steps inside', { timeout: 90_000 }, async () => {
    const gated = await startBackend(baseURL, { VELMOR_ONBOARDING_GATE: '1' });
    const accounts = testAccounts(() => gated);
    try {
      const email = `gate${Date.now().toString(36)}@example.test`;
      const answer = await accounts.call<{ accessToken: string }>('POST', '/api/auth/register', { email, username: `gate${Date.now().toString(36)}`, password: TEST_PASSWORD, name: 'Gate Keeper', birthYear: 1990 });
      const userId = JSON.parse(Buffer.from(answer.accessToken.split('.')[1]!, 'base64url').toString()).uid as string;
      const page = await accounts.signIn({ email, token: answer.accessToken, userId }, baseURL);
      await page.goto(`${baseURL}/`);
      const onboarding = page.getByTestId('onboarding-page');
      await onboarding.waitFor({ timeout: STEP_MS });
      await onboarding.getByRole('button', { name: 'Skip for now' }).click();
      await onboarding.getByTestId('onboarding-theme-light').click();
      expect(await onboarding.getByTestId('onboarding-theme-light').getAttribute('aria-pressed')).toBe('true');
      await onboarding.getByTestId('onboarding-finish').click();
      await page.getByTestId('onboarding-page').waitFor({ state: 'detached', timeout: STEP_MS });
      const status = await fetch(`${gated.url}/api/auth/status`, { headers: { authorization: `Bearer ${answer.accessToken}` } });
      expect(status.status).toBe(200);
    } finally {
      await accounts.closeAll();
      await gated.stop();
    }
  });
});
