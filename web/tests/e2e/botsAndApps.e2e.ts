// Bots, webhooks and applications end to end against the local back end. A
// developer turns an account into a bot and makes a development token; owner
// A adds the bot with it (seeing the elevated-permission warning), the bot is
// listed and its loopback dashboard opens with the server's id; removing the
// only bot of page 2 lands on page 1. Developer C registers an app whose
// redirect is a loopback fixture page; once approved, A authorizes it from
// the app directory through the consent page and the fixture receives a code
// and the state sent; an intercepted answer pointing elsewhere shows the
// error; after a reload C's secret is masked with Show and Copy disabled. A
// creates, renames and deletes a webhook in the Webhooks tab.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type {} from '../../src/core/testHooks.types.ts';

requireTestBuild();

const baseURL = inject('baseURL');
const WAIT_MS = 15_000;
const KICK_MEMBERS = 2 ** 5;
const SEND_MESSAGES = 2 ** 8;

let backend: TestBackend;
const { call, registerAccount, signIn, closeAll } = testAccounts(() => backend);
let a: Account;
let pageA: Client & { browser: { context: import('playwright-core').BrowserContext } };
let serverId: string;
let general: string;
let fixture: Server;
let fixtureUrl: string;
const fixtureHits: URL[] = [];

beforeAll(async () => {
  fixture = createServer((request, response) => {
    fixtureHits.push(new URL(request.url ?? '/', 'http://fixture'));
    response.setHeader('Content-Type', 'text/html');
    response.end('<!doctype html><title>fixture</title><p>fixture page</p>');
  });
  await new Promise<void>((resolve) => fixture.listen(0, '127.0.0.1', resolve));
  fixtureUrl = `http://127.0.0.1:${(fixture.address() as AddressInfo).port}`;
  backend = await startBackend(baseURL);
  a = await registerAccount('owner');
  const created = await call<{ server_id: string }>('POST', '/create_server', { name: 'Workshop' }, a.token);
  serverId = created.server_id;
  general = (await call<{ channels: { id: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, a.token)).channels[0].id;
  pageA = (await signIn(a, baseURL)) as typeof pageA;
  await pageA.setViewportSize({ width: 1280, height: 900 });
}, 90_000);

afterAll(async () => {
  await closeAll();
  await backend?.stop();
  await new Promise((resolve) => fixture?.close(resolve));
});

const hitsAt = (path: string) => fixtureHits.filter((url) => url.pathname === path);

/** A bot account made through the API, added to the server with a development token. */
async function apiBot(label: string): Promise<string> {
  const dev = await registerAccount(label);
  await call('PUT', '/update_profile', { isBot: true }, dev.token);
  await call('PUT', '/v1/bots/profile', { botName: `Bot ${label}` }, dev.token);
  const { token } = await call<{ token: string }>('POST', '/v1/bots/me/dev-token', undefined, dev.token);
  await call('POST', `/v1/bots/${serverId}/invite/token`, { token, grantedPermissions: 0, acknowledgeRisk: true }, a.token);
  return dev.userId;
}

describe('bots', () => {
  it('a developer converts an account and makes a token; the owner adds the bot with it, opens its dashboard, and paging steps back after a removal', async () => {
    const dev = await registerAccount('botdev');
    const pageD = await signIn(dev, baseURL);
    await pageD.goto(`${baseURL}/settings?tab=bot`);
    const settings = pageD.getByTestId('bot-profile-settings');
    await settings.getByRole('button', { name: 'Convert to Bot Account' }).click({ timeout: WAIT_MS });
    const dialog = pageD.getByRole('dialog');
    await dialog.getByRole('textbox').fill(`${fixtureUrl}/dash?lang=de`);
    await dialog.getByRole('button', { name: 'Convert to Bot Account' }).click();
    await settings.getByTestId('bot-api-key').waitFor({ timeout: WAIT_MS });
    expect(await settings.getByTestId('bot-api-key').textContent()).toMatch(/^vbk_.{4}•{24}.{4}$/);
    // The bot asks for an elevated permission, which the consent marks.
    await call('PUT', '/v1/bots/profile', { botName: 'Helper', botRequestedPermissions: KICK_MEMBERS + SEND_MESSAGES }, dev.token);
    await settings.getByRole('button', { name: 'Generate token' }).click();
    const tokenText = await settings.getByTestId('bot-dev-token-value').textContent({ timeout: WAIT_MS });
    expect(tokenText).toMatch(/^vbdt_/);
    const token = tokenText!;

    await pageA.goto(`${baseURL}/servers/${serverId}/settings?tab=bots`);
    const tab = pageA.getByTestId('server-bots');
    await tab.getByRole('button', { name: 'Add with token' }).click({ timeout: WAIT_MS });
    await pageA.getByLabel('Development token').fill(token);
    await pageA.getByRole('button', { name: 'Continue' }).click();
    const consent = pageA.getByTestId('bot-consent');
    await consent.waitFor({ timeout: WAIT_MS });
    expect(await consent.getByText('This bot has not been reviewed by Velmor.').count()).toBe(1);
    expect(await consent.getByTestId('elevated-warning').textContent()).toBe('You are granting 1 permission that lets this bot manage the server or its members.');
    await pageA.getByRole('button', { name: 'I understand the risk — continue' }).click();
    await tab.getByTestId('server-bot').filter({ hasText: 'Helper' }).waitFor({ timeout: WAIT_MS });

    const opened = pageA.browser.context.waitForEvent('page', { timeout: WAIT_MS });
    await tab.getByTestId('server-bot').filter({ hasText: 'Helper' }).getByRole('button', { name: 'Configure' }).click();
    const dashboard = await opened;
    await dashboard.waitForLoadState('domcontentloaded');
    const address = new URL(dashboard.url());
    expect(`${address.origin}${address.pathname}`).toBe(`${fixtureUrl}/dash`);
    expect(Object.fromEntries(address.searchParams)).toEqual({ lang: 'de', server_id: serverId, platform: 'kolvan' });
    await dashboard.close();

    // Seven bots in all: page 2 holds one; removing it lands on page 1 with its six.
    for (let i = 0; i < 6; i += 1) await apiBot(`pb${i}`);
    await pageA.reload();
    await tab.getByRole('button', { name: 'Next' }).click({ timeout: WAIT_MS });
    await expect.poll(() => tab.getByTestId('server-bot').count(), { timeout: WAIT_MS }).toBe(1);
    expect(await tab.getByText('Page 2 of 2').count()).toBe(1);
    await tab.getByTestId('server-bot').getByRole('button', { name: 'Remove' }).click();
    await pageA.getByRole('dialog').getByRole('button', { name: 'Remove bot' }).click();
    await expect.poll(() => tab.getByTestId('server-bot').count(), { timeout: WAIT_MS }).toBe(6);
    await expect.poll(() => tab.getByText('Active bots · 6').count(), { timeout: WAIT_MS }).toBe(1);
    expect(await tab.getByText(/Page \d of \d/).count()).toBe(0);
  });
});

describe('OAuth2 apps', () => {
  it('an approved app is authorized from the directory through the consent page; a foreign answer is not followed; the secret is masked after a reload', async () => {
    const c = await registerAccount('appdev');
    const pageC = await signIn(c, baseURL);
    await pageC.goto(`${baseURL}/settings?tab=oauth2`);
    const manager = pageC.getByTestId('oauth2-clients');
    await manager.getByRole('button', { name: 'New Application' }).click({ timeout: WAIT_MS });
    const form = pageC.getByTestId('oauth2-form');
    await form.getByLabel('Application name').fill('Scoreboard');
    await form.getByRole('textbox', { name: 'Redirect URI', exact: true }).fill(`${fixtureUrl}/callback`);
    await form.getByRole('switch', { name: 'List in the public app directory' }).click();
    await pageC.getByRole('button', { name: 'Create application' }).click();
    const row = manager.getByTestId('oauth2-client').filter({ hasText: 'Scoreboard' });
    await row.waitFor({ timeout: WAIT_MS });
    // Shown once, revealed.
    expect(await row.getByTestId('oauth2-secret').textContent()).not.toContain('•');
    const clients = await call<{ documents: { id: string }[] }>('GET', '/oauth2/clients', undefined, c.token);
    const clientId = clients.documents[0].id;
    expect(JSON.stringify(clients)).not.toContain('client_secret');
    await call('POST', `/api/dev/oauth2/clients/${clientId}/review`, { decision: 'approved' });

    await pageA.goto(`${baseURL}/app-discovery`);
    const card = pageA.getByTestId('directory-app').filter({ hasText: 'Scoreboard' });
    await card.getByRole('button', { name: 'Authorize' }).click({ timeout: WAIT_MS });
    const consent = pageA.getByTestId('oauth2-consent');
    await consent.waitFor({ timeout: WAIT_MS });
    const state = new URL(pageA.url()).searchParams.get('state');
    expect(state).toMatch(/^[0-9a-f]{32}$/);

    // An answer pointing at a lookalike address is not followed.
    const authorizeUrl = `${backend.url}/oauth2/authorize`;
    await pageA.route(authorizeUrl, (route) =>
      route.request().method() === 'POST'
        ? route.fulfill({ status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': baseURL, 'Access-Control-Allow-Credentials': 'true' }, body: JSON.stringify({ redirect_url: `${fixtureUrl}.evil.test/callback?code=x` }) })
        : route.continue(),
    );
    await consent.getByRole('button', { name: 'Authorize' }).click();
    await consent.getByText("The app's answer couldn't be delivered. Try again from the app.").waitFor({ timeout: WAIT_MS });
    expect(hitsAt('/callback')).toHaveLength(0);
    await pageA.unroute(authorizeUrl);

    await consent.getByRole('button', { name: 'Authorize' }).click();
    await pageA.waitForURL((url) => url.href.startsWith(`${fixtureUrl}/callback`), { timeout: WAIT_MS });
    const [hit] = hitsAt('/callback');
    expect(hit.searchParams.get('state')).toBe(state);
    expect(hit.searchParams.get('code')).toMatch(/^[A-Za-z0-9_-]{43}$/);

    await pageC.reload();
    const again = pageC.getByTestId('oauth2-client').filter({ hasText: 'Scoreboard' });
    await again.waitFor({ timeout: WAIT_MS });
    expect(await again.getByTestId('oauth2-secret').textContent()).toBe('•'.repeat(32));
    expect(await again.getByRole('button', { name: 'Show' }).isDisabled()).toBe(true);
    expect(await again.getByRole('button', { name: 'Copy Client Secret' }).isDisabled()).toBe(true);
  });
});

describe('webhooks tab', () => {
  it('creates, renames and deletes a webhook', async () => {
    await pageA.goto(`${baseURL}/servers/${serverId}/settings?tab=webhooks`);
    const tab = pageA.getByTestId('server-webhooks');
    await tab.getByPlaceholder('My Webhook').fill('Deploys', { timeout: WAIT_MS });
    await tab.getByRole('combobox', { name: 'Channel' }).first().selectOption(general);
    await tab.getByRole('button', { name: 'Create', exact: true }).click();
    const row = tab.getByTestId('webhook-row');
    await row.filter({ hasText: 'Deploys' }).waitFor({ timeout: WAIT_MS });
    await row.getByRole('button', { name: 'Edit' }).click();
    await row.getByLabel('Webhook name').fill('Releases');
    await row.getByRole('button', { name: 'Save' }).click();
    await row.filter({ hasText: 'Releases' }).waitFor({ timeout: WAIT_MS });
    const listed = await call<{ webhooks: { name: string }[] }>('GET', `/api/servers/${serverId}/webhooks`, undefined, a.token);
    expect(listed.webhooks.map((hook) => hook.name)).toEqual(['Releases']);
    await row.getByRole('button', { name: 'Delete' }).click();
    await pageA.getByRole('dialog').getByRole('button', { name: 'Delete webhook' }).click();
    await tab.getByText('No webhooks yet. Create one above to let a service post here.').waitFor({ timeout: WAIT_MS });
    expect((await call<{ webhooks: unknown[] }>('GET', `/api/servers/${serverId}/webhooks`, undefined, a.token)).webhooks).toEqual([]);
  });
});
