// Expressions between two users against the local back end and a loopback
// GIF service: a picked GIF goes out as its address without the query and is
// shared once, a term searched twice asks the service once, a server emoji
// shows as a picture in a message and a reaction, a press on an expression
// button leaves the popover to its own toggle, and "@an" suggests a member.
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { solidPng } from './mainRoadSteps.ts';
import { EVENT_TIMEOUT_MS, serverWithMembers } from './messageListPage.ts';

requireTestBuild();

const baseURL = inject('baseURL');

let backend: TestBackend;
const accounts = testAccounts(() => backend);
let provider: { origin: string; searches: string[]; shares: string[]; close: () => Promise<void> };
let owner: Account;
let member: Account;
let serverId: string;
let general: string;
let pageA: Client;
let pageB: Client;

/** Tenor's answer form over one generated picture served on loopback; counts searches and shares. */
async function startProvider() {
  const searches: string[] = [];
  const shares: string[] = [];
  let origin = '';
  const server = http.createServer((request, response) => {
    const url = new URL(request.url ?? '/', origin);
    const json = (value: unknown) => {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify(value));
    };
    const result = {
      id: '101',
      title: 'Cat waving',
      content_description: 'Cat waving',
      media_formats: { gif: { url: `${origin}/media/101.gif?cid=fixture` }, tinygif: { url: `${origin}/media/101.png` } },
    };
    if (url.pathname.startsWith('/media/')) {
      response.writeHead(200, { 'content-type': 'image/png', 'access-control-allow-origin': '*' });
      response.end(solidPng(32, [200, 120, 40]));
    } else if (url.pathname === '/search') {
      searches.push(url.searchParams.get('q') ?? '');
      json({ results: [result], next: '' });
    } else if (url.pathname === '/featured' || url.pathname === '/trending') json({ results: [result] });
    else if (url.pathname === '/trending_terms') json({ results: ['cat'] });
    else if (url.pathname === '/registershare') {
      shares.push(url.searchParams.get('id') ?? '');
      json({});
    } else response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return { origin, searches, shares, close: () => new Promise<void>((resolve) => server.close(() => resolve())) };
}

async function openChannelPage(account: Account): Promise<Client> {
  const page = await accounts.signIn(account, baseURL);
  await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`, { waitUntil: 'domcontentloaded' });
  await page.getByTestId('channel-content').waitFor({ timeout: EVENT_TIMEOUT_MS });
  return page;
}

const row = (page: Client, text: string) => page.getByTestId('message').filter({ hasText: text });

beforeAll(async () => {
  provider = await startProvider();
  backend = await startBackend(baseURL, { VELMOR_GIF_PROVIDER_URL: provider.origin, VELMOR_STICKER_PROVIDER_URL: provider.origin });
  owner = await accounts.registerAccount('expr');
  member = await accounts.registerAccount('annabel');
  // Sending needs a verified address: the link of the development mailbox confirms it.
  const mails = await accounts.call<{ messages: { kind: string; token: string }[] }>('GET', `/api/dev/mailbox?to=${encodeURIComponent(owner.email)}`);
  await accounts.call('POST', '/api/auth/verify-email', { token: mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)?.token });
  ({ serverId, general } = await serverWithMembers(accounts, owner, [member]));
  [pageA, pageB] = await Promise.all([openChannelPage(owner), openChannelPage(member)]);
}, 120_000);

afterAll(async () => {
  await accounts.closeAll();
  await backend?.stop();
  await provider?.close();
});

describe('expressions', () => {
  it('sends a GIF without its query, asks once for a term typed twice, and keeps the popover on its own buttons', { timeout: 120_000 }, async () => {
    await pageA.getByRole('button', { name: 'Send a GIF' }).click();
    const picker = pageA.getByTestId('expression-picker');
    const search = picker.getByRole('textbox', { name: 'Search GIFs' });
    await search.fill('cat');
    await picker.getByRole('heading', { name: 'Tenor Results' }).waitFor();
    await picker.getByRole('button', { name: 'Cat waving' }).waitFor();
    await search.fill('');
    await search.fill('cat');
    await picker.getByRole('button', { name: 'Cat waving' }).waitFor();
    expect(provider.searches).toEqual(['cat']);

    // The emoji button switches the open popover to its tab instead of closing it first.
    await pageA.getByRole('button', { name: 'Expression picker' }).click();
    await picker.getByTestId('emoji-panel').waitFor();
    await picker.getByRole('tab', { name: 'GIFs' }).click();
    await picker.getByRole('button', { name: 'Cat waving' }).click();
    const history = async () => JSON.stringify(await accounts.call('GET', `/api/messages/${general}`, undefined, member.token));
    await expect.poll(history, { timeout: EVENT_TIMEOUT_MS }).toContain(`"${provider.origin}/media/101.gif"`);
    expect(await history()).not.toContain('cid=fixture');
    await expect.poll(() => provider.shares, { timeout: EVENT_TIMEOUT_MS }).toEqual(['101']);
  });

  it("shows a server emoji as a picture in a message and a reaction pill, and suggests a member for \"@an\"", { timeout: 120_000 }, async () => {
    const form = new FormData();
    form.append('name', 'blob');
    form.append('file', new Blob([new Uint8Array(solidPng(32, [30, 160, 90]))], { type: 'image/png' }), 'blob.png');
    const answer = await fetch(`${backend.url}/api/servers/${serverId}/emojis`, { method: 'POST', headers: { Authorization: `Bearer ${owner.token}` }, body: form });
    const emoji = (await answer.json()) as { id: string };
    const sent = await accounts.call<{ id: string }>('POST', '/send_message', { channelId: general, serverId, content: `look <:blob:${emoji.id}> here` }, owner.token);
    await accounts.call('POST', '/message_react', { messageId: sent.id, reactionType: `<:blob:${emoji.id}>`, userName: 'expr' }, owner.token);
    const message = row(pageB, 'look');
    await message.locator(`img[data-emoji-id="${emoji.id}"]`).first().waitFor({ timeout: EVENT_TIMEOUT_MS });
    await message.getByTestId('reaction').locator('img').waitFor({ timeout: EVENT_TIMEOUT_MS });

    const memberSearches: string[] = [];
    pageA.on('request', (request) => {
      if (request.url().includes('/members?search=')) memberSearches.push(new URL(request.url()).searchParams.get('search') ?? '');
    });
    const box = pageA.locator('textarea[data-chat-input]');
    await box.click();
    await box.pressSequentially('@an');
    const suggestion = pageA.getByRole('listbox', { name: 'Mention suggestions' }).getByRole('option').filter({ hasText: 'annabel' });
    await suggestion.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(memberSearches).toEqual(['an']);
    await box.press('Enter');
    await expect.poll(() => box.inputValue()).toBe(`<@${member.userId}> `);
  });
});
