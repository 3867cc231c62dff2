// The messaging pane inside the real desktop program (Qt WebEngine, Chromium
// 102, under Xvfb): a mosaic of pictures, a link card and the open image
// viewer as the older engine draws them (screenshots into test-results/ for a
// look), and "Copy Message Link" putting the app's address of the message on
// the system clipboard, and "Download" saving the file under its own name in
// the user's download folder. Without the program the suite is skipped.
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { backendApi } from './api.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY, poll } from './desktop.ts';
import { solidPng } from './mainRoadSteps.ts';
import { serverWithMembers } from './messageListPage.ts';

if (!HAVE_DESKTOP_BINARY) console.log(`[messagePane.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);


describe.skipIf(!HAVE_DESKTOP_BINARY)('the messaging pane in the desktop program', () => {
  let pictures: http.Server | undefined;
  let origin = '';

  // Closed after the program has ended (hooks after all run last-registered first).
  afterAll(async () => {
    await new Promise<void>((resolve) => (pictures ? pictures.close(() => resolve()) : resolve()));
  }, 30_000);

  const desktop = desktopSuite('messagePane.desktop', {
    seed: async () => {
      pictures = http.createServer((request, response) => {
        if (request.url === '/files/report.txt') {
          response.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': '*' });
          response.end('numbers');
          return;
        }
        const n = Number((request.url ?? '').replace(/\D/g, '')) || 0;
        response.writeHead(200, { 'content-type': 'image/png' });
        response.end(solidPng(96, [(n * 60) % 255, 140, 200 - ((n * 30) % 200)]));
      });
      await new Promise<void>((resolve) => pictures!.listen(0, '127.0.0.1', resolve));
      origin = `http://127.0.0.1:${(pictures.address() as AddressInfo).port}`;
    },
  });

  const { run, until, shoot, signIn, go } = desktop;

  it('draws a mosaic, a card and the viewer, and copies a message link to the clipboard', { timeout: 180_000 }, async () => {
    const api = backendApi(() => desktop.backend.url);
    const owner = await api.registerAccount('desk');
    const { serverId, general } = await serverWithMembers(api, owner, []);
    const picture = (n: number) => ({ url: `${origin}/p${n}.png`, filename: `p${n}.png`, contentType: 'image/png', fileType: 'image/png', size: 2048, width: 96, height: 96 });
    const seeded = await api.call<{ messageIds: string[] }>(
      'POST',
      '/api/dev/media-messages',
      {
        channelId: general,
        messages: [
          { content: 'five from the harbour', attachments: [1, 2, 3, 4, 5].map(picture) },
          { content: 'the report', attachments: [{ url: `${origin}/files/report.txt`, filename: 'quarterly report.txt', contentType: 'text/plain', fileType: 'text/plain', size: 7 }] },
          {
            content: 'a card',
            embeds: [{ type: 'rich', url: `${origin}/news`, title: 'Harbour news', description: 'Boats came in **early** today.', provider: { name: 'Fixture' }, thumbnail: { url: `${origin}/t9.png`, width: 96, height: 96 }, fields: [{ name: 'Boats', value: '12', inline: true }, { name: 'Tide', value: 'high', inline: true }] }],
          },
        ],
      },
      owner.token,
    );
    const linkId = seeded.messageIds[0];

    await until('the page hook', `typeof window.__velmorTest?.login === 'function'`, 30_000);
    await signIn(owner.email);
    await go(`/servers/${serverId}/channels/${general}`);
    await until(
      'the mosaic drawn',
      `(() => {
        const images = [...document.querySelectorAll('[data-testid=attachment-mosaic] img')];
        return images.length === 5 && images.every((img) => img.complete && img.naturalWidth === 96) && !!document.querySelector('[data-embed-kind=rich]');
      })()`,
      30_000,
    );
    // The older engine lays the tiles out as the newer one does: two on top, three below, 440 px at most.
    const layout = await run<{ width: number; rows: number[] }>(`(() => {
      const mosaic = document.querySelector('[data-testid=attachment-mosaic]');
      return { width: mosaic.getBoundingClientRect().width, rows: [...mosaic.querySelectorAll('.att-mosaic-row')].map((row) => row.children.length) };
    })()`);
    expect(layout.rows).toEqual([2, 3]);
    expect(layout.width).toBeLessThanOrEqual(440);
    await shoot('desktop-message-pane.png');

    await run(`(document.querySelector('[data-testid=attachment-mosaic] img').click(), true)`);
    await until('the viewer', `!!document.querySelector('[role=dialog][aria-label="Image viewer"] img')?.complete`);
    await shoot('desktop-image-viewer.png');
    await desktop.program.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    await desktop.program.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    await until('the viewer closed', `!document.querySelector('[aria-label="Image viewer"]')`);

    // "Copy Message Link" from the row's menu puts the app's address of the message on the clipboard.
    await run(`(() => {
      const row = document.querySelector('[data-message-id="${linkId}"]');
      const box = row.getBoundingClientRect();
      row.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: box.x + 200, clientY: box.y + 10 }));
      return true;
    })()`);
    await until('the menu item', `(() => {
      const item = [...document.querySelectorAll('[role=menuitem]')].find((entry) => entry.textContent === 'Copy Message Link');
      if (!item) return false;
      item.click();
      return true;
    })()`);
    const appUrl = await run<string>('window.__velmorTest.appUrl()');
    const expected = `${appUrl.replace(/\/$/, '')}/servers/${serverId}/channels/${general}?msg=${linkId}`;
    await until('the copied toast', `document.body.textContent.includes('Link copied')`);
    // Pages may write the clipboard but not read it: a real paste into a field reads it back.
    await run(`(() => {
      const field = document.createElement('textarea');
      field.id = 'paste-check';
      document.body.appendChild(field);
      field.focus();
      return true;
    })()`);
    await desktop.program.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key: 'v', code: 'KeyV', windowsVirtualKeyCode: 86, modifiers: 2 });
    await desktop.program.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'v', code: 'KeyV', windowsVirtualKeyCode: 86, modifiers: 2 });
    await until('the link pasted back', `document.getElementById('paste-check')?.value === ${JSON.stringify(expected)}`);
    await run(`(document.getElementById('paste-check').remove(), true)`);
    expect(appUrl.startsWith('http')).toBe(true);

    // "Download" saves the file under its name in the user's download folder.
    await run(`([...document.querySelectorAll('[data-testid=attachment-file] a')].find((link) => link.getAttribute('aria-label') === 'Download').click(), true)`);
    const saved = path.join(desktop.home.env.HOME!, 'Downloads', 'quarterly report.txt');
    await poll('the saved file', async () => existsSync(saved) && readFileSync(saved, 'utf8') === 'numbers');
    expect(desktop.program.log()).not.toMatch(/Uncaught/);
  });
});
