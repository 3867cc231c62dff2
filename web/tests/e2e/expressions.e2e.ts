// Expressions between two users against the local back end and a loopback
// GIF service: a picked GIF goes out as its address without the query and is
// shared once, a term searched twice asks the service once, a server emoji
// shows as a picture in a message and a reaction, a press on an expression
// button leaves the popover to its own toggle, and "@an" suggests a member; a
// thumbs-up picked in tone 3 arrives toned and stays under "Frequently used"
// after a reload; a server sticker reaches B at 160 px; a personal emoji added
// in the settings tab reaches B through the resolver; ":thumbsup:" in a
// message shows as the emoji without the full emoji set, which comes with the
// first ":" completion.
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
  it('shows ":thumbsup:" in a message without the full emoji set, and loads the set for the first ":" completion', { timeout: 120_000 }, async () => {
    const pickerData = new Map<Client, string[]>([[pageA, []], [pageB, []]]);
    const record = (page: Client) => (request: { url(): string }) => {
      if (/\/pickerData-[\w-]+\.js$/.test(request.url())) pickerData.get(page)!.push(request.url());
    };
    const listeners = [pageA, pageB].map((page) => [page, record(page)] as const);
    for (const [page, listener] of listeners) page.on('request', listener);
    try {
      // Fresh pages: the set an earlier opening of the picker loaded is gone.
      await Promise.all(
        [pageA, pageB].map(async (page) => {
          await page.reload();
          await page.getByTestId('channel-content').waitFor({ timeout: EVENT_TIMEOUT_MS });
        }),
      );
      const text = `shortcode ${Date.now()}`;
      await accounts.call('POST', '/send_message', { channelId: general, serverId, content: `${text} :thumbsup:` }, owner.token);
      await row(pageB, text).locator('.md-emoji[title=":thumbsup:"]', { hasText: '\u{1F44D}' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
      await row(pageA, text).waitFor({ timeout: EVENT_TIMEOUT_MS });
      expect(pickerData.get(pageA)).toEqual([]);
      expect(pickerData.get(pageB)).toEqual([]);

      const box = pageA.locator('textarea[data-chat-input]');
      await box.fill('');
      await box.click();
      await box.pressSequentially(':thumbsu');
      await pageA.getByTestId('suggestions').getByRole('option').filter({ hasText: '\u{1F44D}' }).first().waitFor({ timeout: EVENT_TIMEOUT_MS });
      expect(pickerData.get(pageA)).toHaveLength(1);
      await box.press('Enter');
      await expect.poll(() => box.inputValue()).toBe('\u{1F44D} ');
      await box.fill('');
      expect(pickerData.get(pageB)).toEqual([]);
    } finally {
      for (const [page, listener] of listeners) page.off('request', listener);
    }
  });

  it('keeps tone 3 for a thumbs-up that reaches B toned, and lists it under "Frequently used" after a reload', { timeout: 120_000 }, async () => {
    const box = pageA.locator('textarea[data-chat-input]');
    await box.fill('');
    await pageA.getByRole('button', { name: 'Expression picker' }).click();
    const panel = pageA.getByTestId('expression-picker').getByTestId('emoji-panel');
    await panel.getByRole('button', { name: 'Skin tone' }).click();
    await panel.getByRole('radiogroup', { name: 'Skin tone' }).getByRole('radio', { name: 'Tone 3' }).click();
    expect(await pageA.evaluate(() => localStorage.getItem('velmor_emoji_tone'))).toBe('3');
    await panel.getByLabel('Search emoji').fill('thumbsup');
    await panel.locator('[data-emoji-key="u:+1"]').first().click();
    const toned = '\u{1F44D}\u{1F3FD}';
    await expect.poll(() => box.inputValue()).toBe(toned);
    await pageA.keyboard.press('Escape');
    await pageA.getByTestId('expression-picker').waitFor({ state: 'detached' });
    await box.press('Enter');
    await row(pageB, toned).waitFor({ timeout: EVENT_TIMEOUT_MS });

    await pageA.reload();
    await pageA.getByTestId('channel-content').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pageA.getByRole('button', { name: 'Expression picker' }).click();
    const reopened = pageA.getByTestId('expression-picker').getByTestId('emoji-panel');
    await reopened.locator('.ep-header', { hasText: 'Frequently used' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    // The first cell of the list is the first of "Frequently used": the thumbs-up picked before the reload.
    expect(await reopened.locator('[role=gridcell]').first().getAttribute('data-emoji-key')).toBe('u:+1');
    await pageA.keyboard.press('Escape');
    await pageA.getByTestId('expression-picker').waitFor({ state: 'detached' });
  });

  it('draws a server sticker at 160 px for B', { timeout: 120_000 }, async () => {
    const form = new FormData();
    form.append('name', 'wave');
    form.append('file', new Blob([new Uint8Array(solidPng(320, [220, 60, 120]))], { type: 'image/png' }), 'wave.png');
    const answer = await fetch(`${backend.url}/api/servers/${serverId}/stickers`, { method: 'POST', headers: { Authorization: `Bearer ${owner.token}` }, body: form });
    expect(answer.status).toBe(200);
    await pageA.getByRole('button', { name: 'Expression picker' }).click();
    const picker = pageA.getByTestId('expression-picker');
    await picker.getByRole('tab', { name: 'Stickers' }).click();
    await picker.getByRole('button', { name: 'wave', exact: true }).click({ timeout: EVENT_TIMEOUT_MS });
    await picker.waitFor({ state: 'detached' });
    const sticker = pageB.locator('.mg-stickers img[alt="wave"]');
    await sticker.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(() => sticker.evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth > 0), { timeout: EVENT_TIMEOUT_MS }).toBe(true);
    const box = (await sticker.boundingBox())!;
    expect([box.width, box.height]).toEqual([160, 160]);
  });

  it('adds a personal emoji in the settings tab, and B, who has it in no list, sees it resolved', { timeout: 120_000 }, async () => {
    await pageA.goto(`${baseURL}/settings?tab=emoji`, { waitUntil: 'domcontentloaded' });
    const panel = pageA.getByTestId('personal-emoji-panel');
    await panel.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await panel.getByText('in every server you’re in and in your DMs').waitFor();
    await panel.getByTestId('personal-emoji-slots').getByText('0 of 10 slots used').waitFor();
    await panel.getByTestId('personal-emoji-file').setInputFiles({ name: 'party-cat.png', mimeType: 'image/png', buffer: solidPng(64, [250, 200, 30]) });
    // The name comes from the file, normalised.
    await expect.poll(() => panel.getByPlaceholder('my_emoji').inputValue()).toBe('party_cat');
    await panel.getByRole('button', { name: 'Add emoji' }).click();
    await pageA.getByText(':party_cat: is yours.').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await panel.getByTestId('personal-emoji-slots').getByText('1 of 10 slots used').waitFor();
    await panel.getByTestId('personal-emoji-row').filter({ hasText: ':party_cat:' }).waitFor();

    const [mine] = await accounts.call<{ id: string; name: string }[]>('GET', '/api/users/@me/emojis', undefined, owner.token);
    expect(mine.name).toBe('party_cat');
    const resolved: string[] = [];
    pageB.on('request', (request) => {
      if (request.url().includes('/api/emojis/resolve')) resolved.push(new URL(request.url()).searchParams.get('ids') ?? '');
    });
    await accounts.call('POST', '/send_message', { channelId: general, serverId, content: `party <:party_cat:${mine.id}> time` }, owner.token);
    const picture = row(pageB, 'party').locator(`img[data-emoji-id="${mine.id}"]`).first();
    await picture.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(() => picture.evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth > 0), { timeout: EVENT_TIMEOUT_MS }).toBe(true);
    // B knows it only through the resolver.
    expect(resolved.some((ids) => ids.split(',').includes(mine.id))).toBe(true);
  });
});
