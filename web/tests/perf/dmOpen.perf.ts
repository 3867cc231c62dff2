// Benchmark: from a press on a conversation's sidebar row to the first
// rendered message of a 5,000-message direct conversation (the built client in
// headless Chromium against the local back end, each conversation opened
// once so no history is cached). Prints the median and 95th percentile; it
// checks that every conversation opened, never the figures, so a slow machine
// does not fail it.
import { expect, inject, it } from 'vitest';
import { backendApi } from '../e2e/api.ts';
import { browserFor, requireTestBuild } from '../e2e/app.ts';
import { signUp } from '../e2e/mainRoadSteps.ts';
import { benchRig, percentile } from './bench.ts';

requireTestBuild();

const CONVERSATION_SIZE = 5_000;
const CONVERSATIONS = 7;
const GOAL_MEDIAN_MS = 300;
const OPEN_LIMIT_MS = 30_000;

const bench = benchRig();

it('opens 5,000-message conversations from the sidebar', async () => {
  const baseURL = inject('baseURL');
  const api = backendApi(() => bench.backend.url);
  const browser = (bench.browser = await browserFor(bench.backend.url));
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await signUp(page, baseURL, bench.backend.url, 'reader');
  const session = await page.evaluate(() => window.__velmorTest!.session());
  const readerId = session.userId!;

  const partners: string[] = [];
  for (let i = 0; i < CONVERSATIONS; i++) {
    const other = await api.registerAccount(`writer${i}`);
    await api.call(
      'POST',
      '/api/dev/seed-messages',
      { otherUserId: readerId, count: CONVERSATION_SIZE, intervalMs: 20_000, senderIds: [other.userId, readerId] },
      other.token,
    );
    partners.push(other.userId);
  }
  // The conversation list is read afresh with every conversation in it.
  await page.reload();
  for (const id of partners) await page.locator(`[data-testid=dm-row][data-user-id="${id}"]`).waitFor({ timeout: OPEN_LIMIT_MS });

  const times: number[] = [];
  for (const id of partners) {
    await page.evaluate(() => {
      window.history.pushState({}, '', '/dashboard');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    await page.waitForURL((url) => url.pathname === '/dashboard');
    const ms = await page.evaluate(
      ({ id, limit }) =>
        new Promise<number>((resolve, reject) => {
          const row = document.querySelector<HTMLElement>(`[data-testid=dm-row][data-user-id="${id}"]`)!;
          const start = performance.now();
          row.click();
          const look = () => {
            if (document.querySelector(`[data-testid=direct-message][data-user-id="${id}"] [data-message-id]`)) resolve(performance.now() - start);
            else if (performance.now() - start > limit) reject(new Error(`conversation ${id} showed no message`));
            else requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        }),
      { id, limit: OPEN_LIMIT_MS },
    );
    times.push(ms);
  }

  const sorted = [...times].sort((a, b) => a - b);
  const median = percentile(sorted, 50);
  const p95 = percentile(sorted, 95);
  console.log(
    `[bench] DM open: median ${median.toFixed(0)} ms, p95 ${p95.toFixed(0)} ms over ${times.length} conversations of ` +
      `${CONVERSATION_SIZE.toLocaleString('en')} messages (goal median < ${GOAL_MEDIAN_MS} ms, ${median < GOAL_MEDIAN_MS ? 'met' : 'missed'})`,
  );
  expect(times).toHaveLength(CONVERSATIONS);
}, 300_000);
