// Benchmark: scrolling a 10,000-message channel from its newest message to
// its first in the message list (the test page of a test build, headless
// Chromium with the frame-rate cap lifted, against the local back end). The
// list pages the history through the buffer's window as it goes. Prints the
// median and 95th-percentile frame time of the frames in which the view
// moved or the list changed; it checks that the start was reached, never the
// figures, so a slow machine does not fail it. A second case scrolls a
// channel in which one message in four carries a mosaic of pictures or a link
// card (seeded through the development route, pictures from a loopback
// fixture) and also prints the largest change of a row's height after it was
// first drawn (a late-loading picture moving the list).
import http from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { solidPng } from '../e2e/mainRoadSteps.ts';
import { backendApi } from '../e2e/api.ts';
import { requireTestBuild } from '../e2e/app.ts';
import { openListPage, serverWithMembers } from '../e2e/messageListPage.ts';
import { benchRig, percentile } from './bench.ts';

requireTestBuild();

const CHANNEL_SIZE = 10_000;
/** Pixels scrolled per frame: a brisk flick upwards. */
const STEP_PX = 160;
/** The scroll gives up after this long (the figures are printed either way). */
const SCROLL_LIMIT_MS = 240_000;
const GOAL_MEDIAN_MS = 16.7;
/** Without the cap, frames come as fast as the page can draw them. */
const UNCAPPED = ['--disable-frame-rate-limit', '--disable-gpu-vsync'];

const bench = benchRig();
let pictures: { origin: string; close: () => Promise<void> };

/** A loopback server of small pictures (slowed a little, as a network would). */
async function pictureServer() {
  const png = solidPng(48, [40, 120, 200]);
  const server = http.createServer((_request, response) => {
    setTimeout(() => {
      response.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'no-store' });
      response.end(png);
    }, 30);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, close: () => new Promise<void>((resolve) => server.close(() => resolve())) };
}

beforeAll(async () => {
  pictures = await pictureServer();
}, 60_000);

afterAll(async () => {
  await pictures?.close();
});

interface ScrollRun {
  frames: number[];
  reachedStart: boolean;
  ms: number;
  maxRows: number;
  /** The largest change of a drawn row's height after its first drawing, in pixels. */
  largestJump: number;
}

/** Scrolls the list up a step per frame until the first message (matched by `firstText`) shows. */
function scrollToStart(page: Page, firstText: string): Promise<ScrollRun> {
  return page.evaluate(
    ({ step, limit, firstText }) =>
      new Promise<ScrollRun>((resolve) => {
        const scroller = document.querySelector<HTMLElement>('[data-testid="message-list"]')!;
        const firstPattern = new RegExp(firstText);
        const heights = new WeakMap<Element, number>();
        let largestJump = 0;
        const sizes = new ResizeObserver((entries) => {
          for (const entry of entries) {
            const height = entry.borderBoxSize[0]?.blockSize ?? entry.contentRect.height;
            // A row not laid out yet (height 0) has not been drawn.
            if (height === 0) continue;
            const first = heights.get(entry.target);
            if (first === undefined) heights.set(entry.target, height);
            else largestJump = Math.max(largestJump, Math.abs(height - first));
          }
        });
        const watch = () => document.querySelectorAll('[data-message-id]').forEach((row) => sizes.observe(row));
        const rowsAdded = new MutationObserver(watch);
        rowsAdded.observe(scroller, { childList: true, subtree: true });
        watch();
        const frames: number[] = [];
        const started = performance.now();
        let last = started;
        let lastTop = scroller.scrollTop;
        let lastFirst = '';
        let maxRows = 0;
        const tick = (now: number) => {
          const rows = document.querySelectorAll<HTMLElement>('[data-message-id]');
          const first = rows[0]?.textContent ?? '';
          maxRows = Math.max(maxRows, rows.length);
          if (scroller.scrollTop !== lastTop || first !== lastFirst) frames.push(now - last);
          last = now;
          lastTop = scroller.scrollTop;
          lastFirst = first;
          const reachedStart = scroller.scrollTop <= 0 && firstPattern.test(first) && !document.querySelector('.ml-skeletons');
          if (reachedStart || now - started > limit) {
            sizes.disconnect();
            rowsAdded.disconnect();
            resolve({ frames, reachedStart, ms: now - started, maxRows, largestJump });
            return;
          }
          scroller.scrollTop = Math.max(0, scroller.scrollTop - step);
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    { step: STEP_PX, limit: SCROLL_LIMIT_MS, firstText },
  );
}

it('scrolls a 10,000-message channel from the bottom to the top', async () => {
  const api = backendApi(() => bench.backend.url);
  const [reader, other] = [await api.registerAccount('reader'), await api.registerAccount('writer')];
  const { serverId, general } = await serverWithMembers(api, reader, [other]);
  await api.call('POST', '/api/dev/seed-messages', { channelId: general, count: CHANNEL_SIZE, intervalMs: 20_000, senderIds: [reader.userId, reader.userId, other.userId] }, reader.token);

  const opened = await openListPage(inject('baseURL'), bench.backend.url, reader, serverId, general, UNCAPPED);
  bench.browser = opened.browser;
  const page = opened.page;
  await page.waitForFunction(() => document.querySelectorAll('[data-message-id]').length > 0);

  const run = await scrollToStart(page, /Message 1(?!\d)/.source);

  const sorted = [...run.frames].sort((a, b) => a - b);
  const median = percentile(sorted, 50);
  const p95 = percentile(sorted, 95);
  const verdict = median < GOAL_MEDIAN_MS ? 'met' : 'missed';
  console.log(
    `[bench] message list, ${CHANNEL_SIZE.toLocaleString('en')} messages bottom to top: median frame ${median.toFixed(2)} ms, ` +
      `p95 ${p95.toFixed(2)} ms over ${sorted.length} frames in ${(run.ms / 1000).toFixed(1)} s, at most ${run.maxRows} rows drawn ` +
      `(goal: median under ${GOAL_MEDIAN_MS} ms, ${verdict})`,
  );
  expect(run.reachedStart, 'the scroll reached the first message').toBe(true);
  expect(run.maxRows).toBeLessThanOrEqual(200);
}, SCROLL_LIMIT_MS + 120_000);

const MEDIA_CHANNEL_SIZE = 1_000;

it('scrolls a channel where one message in four carries a mosaic or a link card', async () => {
  const api = backendApi(() => bench.backend.url);
  const [reader, other] = [await api.registerAccount('viewer'), await api.registerAccount('poster')];
  const { serverId, general } = await serverWithMembers(api, reader, [other]);
  const picture = (n: number) => ({ url: `${pictures.origin}/p/${n}.png`, filename: `p${n}.png`, contentType: 'image/png', fileType: 'image/png', size: 1000, width: 48, height: 48 });
  const message = (n: number) => {
    const content = `Media ${n}`;
    if (n % 8 === 0) return { content, senderId: other.userId, attachments: [picture(n), picture(n + 1), picture(n + 2), picture(n + 3)] };
    if (n % 4 === 0) {
      return {
        content,
        embeds: [{ type: 'link', url: `${pictures.origin}/page/${n}`, title: `Card ${n}`, description: 'A page about boats', provider: { name: 'Fixture' }, thumbnail: { url: `${pictures.origin}/t/${n}.png`, width: 48, height: 48 } }],
      };
    }
    return { content };
  };
  for (let start = 1; start <= MEDIA_CHANNEL_SIZE; start += 500) {
    const batch = Array.from({ length: Math.min(500, MEDIA_CHANNEL_SIZE - start + 1) }, (_, index) => message(start + index));
    await api.call('POST', '/api/dev/media-messages', { channelId: general, messages: batch }, reader.token);
  }

  const opened = await openListPage(inject('baseURL'), bench.backend.url, reader, serverId, general, UNCAPPED);
  await bench.browser?.close();
  bench.browser = opened.browser;
  const page = opened.page;
  await page.waitForFunction(() => document.querySelectorAll('[data-message-id]').length > 0);
  const run = await scrollToStart(page, /Media 1(?!\d)/.source);

  const sorted = [...run.frames].sort((a, b) => a - b);
  const median = percentile(sorted, 50);
  const p95 = percentile(sorted, 95);
  const verdict = median < GOAL_MEDIAN_MS && run.largestJump === 0 ? 'met' : 'missed';
  console.log(
    `[bench] media list: median frame ${median.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms over ${sorted.length} frames in ${(run.ms / 1000).toFixed(1)} s, ` +
      `largest late-load jump ${run.largestJump.toFixed(0)} px (goal: median under ${GOAL_MEDIAN_MS} ms, no jump, ${verdict})`,
  );
  expect(run.reachedStart, 'the scroll reached the first message').toBe(true);
}, SCROLL_LIMIT_MS + 120_000);
