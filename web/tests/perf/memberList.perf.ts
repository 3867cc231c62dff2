// Benchmark: scrolling the member panel of a 2,000-member server from the
// first row to the last (the app of a test build in headless Chromium with
// the frame-rate cap lifted, against the local back end). The list asks for
// its rows in a window that grows by 50 near its end, so the scroll waits at
// the end of the rows held until the next rows arrive. Prints the median and
// 95th-percentile frame time of the frames in which the view moved or the
// rows changed, beside the median of idle frames on the same page (what the
// machine gives any page at the time). It checks that the list grew past the
// 1,000 rows one request may cover, never the figures nor the time the scroll
// took, so a slow or busy machine does not fail it.
import { expect, inject, it } from 'vitest';
import { backendApi } from '../e2e/api.ts';
import { browserFor, requireTestBuild } from '../e2e/app.ts';
import { serverWithMembers } from '../e2e/messageListPage.ts';
import { benchRig, idleFrameMedian, percentile, signInBench } from './bench.ts';

requireTestBuild();

const MEMBERS = 2_000;
/** Pixels scrolled per frame: a brisk flick downwards. */
const STEP_PX = 160;
/** The scroll gives up after this long (the figures are printed either way). */
const SCROLL_LIMIT_MS = 120_000;
/** Idle frames measured before the scroll. */
const IDLE_FRAMES = 60;
const GOAL_MEDIAN_MS = 16.7;
const UNCAPPED = ['--disable-frame-rate-limit', '--disable-gpu-vsync'];

const bench = benchRig();

interface ScrollRun {
  frames: number[];
  reachedEnd: boolean;
  ms: number;
  rows: number;
  total: number;
  maxDrawn: number;
}

it('scrolls the member list of a 2,000-member server from top to bottom', async () => {
  const baseURL = inject('baseURL');
  const api = backendApi(() => bench.backend.url);
  const owner = await api.registerAccount('host');
  const { serverId, general } = await serverWithMembers(api, owner, []);
  await api.call('POST', '/api/dev/seed-members', { serverId, count: MEMBERS - 1 }, owner.token);

  const browser = (bench.browser = await browserFor(bench.backend.url, UNCAPPED));
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await signInBench(page, baseURL, owner);
  await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
  await page.locator('[data-member-row]').first().waitFor({ timeout: 30_000 });

  const idleMedian = await idleFrameMedian(page, IDLE_FRAMES);

  // Every member, under "Online" (the owner) and "Offline" (the seeded ones).
  const totalRows = MEMBERS + 2;
  const run = await page.evaluate(
    ({ step, limit, totalRows }) =>
      new Promise<ScrollRun>((resolve) => {
        const scroller = document.querySelector<HTMLElement>('[data-testid="member-list-scroller"]')!;
        const lastDrawn = () => {
          let most = -1;
          scroller.querySelectorAll('[data-index]').forEach((item) => (most = Math.max(most, Number(item.getAttribute('data-index')))));
          return most;
        };
        const frames: number[] = [];
        const started = performance.now();
        let last = started;
        let lastTop = scroller.scrollTop;
        let lastHeight = scroller.scrollHeight;
        let maxDrawn = 0;
        const tick = (now: number) => {
          maxDrawn = Math.max(maxDrawn, scroller.querySelectorAll('[data-member-row], [data-member-group]').length);
          // A frame counts when the view moved or newly arrived rows grew the list.
          if (scroller.scrollTop !== lastTop || scroller.scrollHeight !== lastHeight) frames.push(now - last);
          last = now;
          lastTop = scroller.scrollTop;
          lastHeight = scroller.scrollHeight;
          const atBottom = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
          const drawn = lastDrawn();
          const reachedEnd = atBottom && drawn >= totalRows - 1;
          if (reachedEnd || now - started > limit) {
            resolve({ frames, reachedEnd, ms: now - started, rows: drawn + 1, total: totalRows, maxDrawn });
            return;
          }
          scroller.scrollTop += step;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    { step: STEP_PX, limit: SCROLL_LIMIT_MS, totalRows },
  );

  const sorted = [...run.frames].sort((a, b) => a - b);
  const median = percentile(sorted, 50);
  const p95 = percentile(sorted, 95);
  const verdict = median < GOAL_MEDIAN_MS ? 'met' : 'missed';
  console.log(
    `[bench] member list: median ${median.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms (goal median < ${GOAL_MEDIAN_MS} ms) ${verdict}; ` +
      `${MEMBERS.toLocaleString('en')} members, reached row ${run.rows} of ${run.total}${run.reachedEnd ? ' (the end)' : ' (time ran out)'}, ` +
      `${sorted.length} frames in ${(run.ms / 1000).toFixed(1)} s, at most ${run.maxDrawn} rows drawn; idle frames ${idleMedian.toFixed(2)} ms`,
  );
  expect(run.rows, 'the list grew past the rows of one request').toBeGreaterThan(1000);
  expect(run.maxDrawn, 'the list stays virtualised').toBeLessThanOrEqual(100);
}, SCROLL_LIMIT_MS + 120_000);
