// Expressions inside the real desktop program (Qt WebEngine, Chromium 102,
// under Xvfb): the open expression popover with its emoji panel (atlas
// pictures through the engine's own image-set form), and a message and a
// reaction pill holding a server emoji as a picture; screenshots into
// test-results/ for a look. Without the program the suite is skipped.
import { describe, expect, it } from 'vitest';
import { backendApi } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';
import { solidPng } from './mainRoadSteps.ts';
import { EVENT_TIMEOUT_MS, serverWithMembers } from './messageListPage.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[expressions.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('expressions in the desktop program', () => {
  const desktop = desktopSuite('expressions.desktop', { waitMs: EVENT_TIMEOUT_MS });
  const { run, until, signIn, go, shoot: shot } = desktop;

  it('draws the open emoji panel and a server emoji in a message and a reaction', { timeout: 180_000 }, async () => {
    const api = backendApi(() => desktop.backend.url);
    const owner = await api.registerAccount('deskemoji');
    // The composer needs a verified address: the link of the development mailbox confirms it.
    const mails = await api.call<{ messages: { kind: string; token: string }[] }>('GET', `/api/dev/mailbox?to=${encodeURIComponent(owner.email)}`);
    await api.call('POST', '/api/auth/verify-email', { token: mails.messages.filter((mail) => mail.kind === 'verify-email').at(-1)?.token });
    const { serverId, general } = await serverWithMembers(api, owner, []);
    const form = new FormData();
    form.append('name', 'blob');
    form.append('file', new Blob([new Uint8Array(solidPng(64, [30, 160, 90]))], { type: 'image/png' }), 'blob.png');
    const uploaded = await fetch(`${desktop.backend.url}/api/servers/${serverId}/emojis`, { method: 'POST', headers: { Authorization: `Bearer ${owner.token}` }, body: form });
    const emoji = (await uploaded.json()) as { id: string };
    const token = `<:blob:${emoji.id}>`;
    const seeded = await api.call<{ messageIds: string[] }>(
      'POST',
      '/api/dev/media-messages',
      { channelId: general, messages: [{ content: `look ${token} here` }, { content: token }] },
      owner.token,
    );
    await api.call('POST', '/message_react', { messageId: seeded.messageIds[0], reactionType: token, userName: 'deskemoji' }, owner.token);

    await until('the page hook', `typeof window.__velmorTest?.login === 'function'`, 30_000);
    await signIn(owner.email);
    await go(`/servers/${serverId}/channels/${general}`);
    await until(
      'the emoji pictures drawn',
      `(() => {
        const images = [...document.querySelectorAll('img[data-emoji-id="${emoji.id}"]')];
        const pill = document.querySelector('[data-testid=reaction] img');
        return images.length >= 2 && images.every((img) => img.complete && img.naturalWidth === 64) && !!pill && pill.complete;
      })()`,
      30_000,
    );
    // A message of the emoji alone shows it large.
    const sizes = await run<number[]>(`[...document.querySelectorAll('img[data-emoji-id="${emoji.id}"]')].map((img) => Math.round(img.getBoundingClientRect().height))`);
    expect(Math.max(...sizes)).toBeGreaterThan(Math.min(...sizes));
    await shot('desktop-custom-emoji.png');

    await until('the composer', `!!document.querySelector('button[aria-label="Expression picker"]')`);
    await run(`(document.querySelector('button[aria-label="Expression picker"]').click(), true)`);
    await until('the emoji panel', `document.querySelectorAll('[data-testid=emoji-panel] [role=gridcell]').length > 40`);
    // The atlas sheets came in through the engine's image set: a standard cell has a picture behind it.
    const background = await run<string>(`getComputedStyle(document.querySelector('[data-testid=emoji-panel] [data-emoji-key^="u:"] *') ?? document.querySelector('[data-testid=emoji-panel] [data-emoji-key^="u:"]')).backgroundImage`);
    expect(background).toMatch(/emoji-atlas/);
    // Every category has its button in the rail, drawn from the atlas.
    const rail = await run<string[]>(`[...document.querySelectorAll('.ep-rail button')].map((button) => button.title)`);
    expect(rail.slice(-8)).toEqual(['Smileys & People', 'Animals & Nature', 'Food & Drink', 'Activities', 'Travel & Places', 'Objects', 'Symbols', 'Flags']);
    // The sheet decoded and two frames painted before the picture is taken.
    await run(`(async () => {
      const sheet = new Image();
      sheet.src = '/emoji-atlas.png';
      await sheet.decode();
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return true;
    })()`);
    await shot('desktop-emoji-picker.png');
    expect(desktop.program.log()).not.toMatch(/Uncaught/);
  });
});
