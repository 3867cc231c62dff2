// Benchmark: the call view of a voice channel with 25 tiles (this page and 24 remote participants
// of the test room, in the grid the user chose over the automatic focus view) while the speaker
// changes every 100 ms, in headless Chromium with the frame
// rate cap lifted. Prints the median and 95th-percentile frame time beside the median of idle
// frames of the same page, of the frames that draw a speaker change and of a blank page under the
// same flags (the frame pacing the figures cannot go below), and the main thread's time per
// speaker change. It checks that the 25 tiles are drawn, never the figures.
import { expect, inject, it } from 'vitest';
import { backendApi } from '../e2e/api.ts';
import { browserFor, requireTestBuild } from '../e2e/app.ts';
import { benchRig, idleFrameMedian, percentile, signInBench } from './bench.ts';

requireTestBuild();

const TILES = 25;
const SPEAKER_EVERY_MS = 100;
const RUN_MS = 5_000;
const IDLE_FRAMES = 60;
const GOAL_MEDIAN_MS = 16.7;
const FLAGS = ['--disable-frame-rate-limit', '--disable-gpu-vsync', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'];

const bench = benchRig();

it('draws 25 call tiles while the speaker changes every 100 ms', async () => {
  const baseURL = inject('baseURL');
  const api = backendApi(() => bench.backend.url);
  const owner = await api.registerAccount('host');
  const created = await api.call<{ server_id: string }>('POST', '/create_server', { name: 'Crowd' }, owner.token);
  const serverId = created.server_id;
  const stage = (await api.call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'Crowd', type: 'voice' }, owner.token)).channel.id;

  const browser = (bench.browser = await browserFor(bench.backend.url, FLAGS));
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1600, height: 900 });
  await page.addInitScript(() => localStorage.setItem('velmor-open-in-app-dismissed', String(Date.now())));
  await signInBench(page, baseURL, owner);
  await page.goto(`${baseURL}/servers/${serverId}/channels/${stage}`);
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  expect(await page.evaluate(({ serverId, stage }) => window.__velmorTest!.voice.join(serverId, stage), { serverId, stage })).toBe(true);
  await page.getByTestId('call-view').waitFor({ timeout: 30_000 });
  const identities = Array.from({ length: TILES - 1 }, (_, i) => `guest-${i + 1}`);
  expect(await page.evaluate((ids) => window.__velmorTest!.voice.addRemoteParticipants(ids), identities)).toBe(TILES - 1);
  // More than twelve people bring the focus view; unpinning its tile by hand holds the grid.
  await page.locator('.call-focus__main [data-testid="call-tile"]').click({ timeout: 30_000 });
  await expect.poll(() => page.getByTestId('call-tile').count(), { timeout: 30_000 }).toBe(TILES);

  const idleMedian = await idleFrameMedian(page, IDLE_FRAMES);
  // The main thread's busy time over the run, from the browser's own counters, beside that of
  // as long a run of the same frames without speaker changes.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration')?.value ?? NaN;
  const run = (changes: boolean) =>
    page.evaluate(
      ({ ids, every, ms, changes }) => {
        let turn = 0;
        let changed = false;
        const timer = setInterval(() => {
          if (!changes) return;
          window.__velmorTest!.voice.setSpeakers([ids[turn++ % ids.length]]);
          changed = true;
        }, every);
        return new Promise<{ gaps: number[]; changeGaps: number[] }>((resolve) => {
          const gaps: number[] = [];
          // The frames after a speaker change: the change's work lands in them.
          const changeGaps: number[] = [];
          const started = performance.now();
          let last = started;
          const tick = (now: number) => {
            gaps.push(now - last);
            if (changed) changeGaps.push(now - last);
            changed = false;
            last = now;
            if (now - started >= ms) {
              clearInterval(timer);
              resolve({ gaps, changeGaps });
            } else requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        });
      },
      { ids: identities, every: SPEAKER_EVERY_MS, ms: RUN_MS, changes },
    );
  const idleStart = await taskSeconds();
  await run(false);
  const idleBusyMs = ((await taskSeconds()) - idleStart) * 1000;
  const busyBefore = await taskSeconds();
  const frames = await run(true);
  const busyMs = ((await taskSeconds()) - busyBefore) * 1000;
  expect(await page.locator('.call-tile--speaking').count()).toBeLessThanOrEqual(1);
  const blank = await browser.newPage();
  await blank.setContent('<div style="width:100px;height:100px;background:#333"></div>');
  const blankMedian = await idleFrameMedian(blank, IDLE_FRAMES);
  await blank.close();

  const sorted = [...frames.gaps].sort((a, b) => a - b);
  const median = percentile(sorted, 50);
  const p95 = percentile(sorted, 95);
  const changeSorted = [...frames.changeGaps].sort((a, b) => a - b);
  const changes = Math.floor(RUN_MS / SPEAKER_EVERY_MS);
  const verdict = median < GOAL_MEDIAN_MS ? 'met' : 'not met';
  console.log(
    `[bench] call tiles: ${TILES} tiles, speaker change every ${SPEAKER_EVERY_MS} ms: median frame ${median.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms ` +
      `(goal: median under ${GOAL_MEDIAN_MS} ms, ${verdict}); ${sorted.length} frames in ${RUN_MS / 1000} s; idle frames ${idleMedian.toFixed(2)} ms; ` +
      `frames drawing a speaker change: median ${percentile(changeSorted, 50).toFixed(2)} ms over ${changeSorted.length}; blank page ${blankMedian.toFixed(2)} ms; ` +
      `main thread busy ${busyMs.toFixed(0)} ms in the run (${idleBusyMs.toFixed(0)} ms without changes): ${((busyMs - idleBusyMs) / changes).toFixed(2)} ms per speaker change`,
  );
  await page.evaluate(() => window.__velmorTest!.voice.leave());
}, 180_000);
