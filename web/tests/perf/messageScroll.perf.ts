// Benchmark: scrolling a 10,000-message channel from its newest message to
// its first in the message list (the test page of a test build, headless
// Chromium with the frame-rate cap lifted, against the local back end). The
// list pages the history through the buffer's window as it goes. Prints the
// median and 95th-percentile frame time of the frames in which the view
// moved or the list changed; it checks that the start was reached, never the
// figures, so a slow machine does not fail it.
import { afterAll, beforeAll, expect, inject, it } from 'vitest';
import { backendApi } from '../e2e/api.ts';
import { requireTestBuild } from '../e2e/app.ts';
import { startBackend, type TestBackend } from '../e2e/backend.ts';
import type { TestBrowser } from '../e2e/browser.ts';
import { openListPage, serverWithMembers } from '../e2e/messageListPage.ts';

requireTestBuild();

const CHANNEL_SIZE = 10_000;
/** Pixels scrolled per frame: a brisk flick upwards. */
const STEP_PX = 160;
/** The scroll gives up after this long (the figures are printed either way). */
const SCROLL_LIMIT_MS = 240_000;
const GOAL_MEDIAN_MS = 16.7;
/** Without the cap, frames come as fast as the page can draw them. */
const UNCAPPED = ['--disable-frame-rate-limit', '--disable-gpu-vsync'];

let backend: TestBackend;
let browser: TestBrowser | undefined;

beforeAll(async () => {
  backend = await startBackend(inject('baseURL'));
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await backend?.stop();
});

function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

it('scrolls a 10,000-message channel from the bottom to the top', async () => {
  const api = backendApi(() => backend.url);
  const [reader, other] = [await api.registerAccount('reader'), await api.registerAccount('writer')];
  const { serverId, general } = await serverWithMembers(api, reader, [other]);
  await api.call('POST', '/api/dev/seed-messages', { channelId: general, count: CHANNEL_SIZE, intervalMs: 20_000, senderIds: [reader.userId, reader.userId, other.userId] }, reader.token);

  const opened = await openListPage(inject('baseURL'), backend.url, reader, serverId, general, UNCAPPED);
  browser = opened.browser;
  const page = opened.page;
  await page.waitForFunction(() => document.querySelectorAll('[data-message-id]').length > 0);

  const run = await page.evaluate(
    ({ step, limit }) =>
      new Promise<{ frames: number[]; reachedStart: boolean; ms: number; maxRows: number }>((resolve) => {
        const scroller = document.querySelector<HTMLElement>('[data-testid="message-list"]')!;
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
          const reachedStart = scroller.scrollTop <= 0 && /Message 1(?!\d)/.test(first) && !document.querySelector('.ml-skeletons');
          if (reachedStart || now - started > limit) {
            resolve({ frames, reachedStart, ms: now - started, maxRows });
            return;
          }
          scroller.scrollTop = Math.max(0, scroller.scrollTop - step);
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    { step: STEP_PX, limit: SCROLL_LIMIT_MS },
  );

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
