// What the benchmarks in headless Chromium share: one test back end per file,
// with the browser a benchmark opens on it closed after all, an account signed
// in on a page, the idle frame time of a page, and the percentiles they print.
import { afterAll, beforeAll, expect, inject } from 'vitest';
import type { Page } from 'playwright-core';
import { TEST_PASSWORD, type TestAccount } from '../e2e/api.ts';
import { startBackend, type TestBackend } from '../e2e/backend.ts';
import { HOOK_PAGE, type TestBrowser } from '../e2e/browser.ts';

export interface BenchRig {
  readonly backend: TestBackend;
  /** The benchmark's browser, closed after all tests before the back end stops. */
  browser?: TestBrowser;
}

/** Starts a test back end before the file's tests and stops it, and the browser, after them. */
export function benchRig(): BenchRig {
  let backend: TestBackend | undefined;
  const rig: BenchRig = {
    get backend() {
      return backend!;
    },
  };
  beforeAll(async () => {
    backend = await startBackend(inject('baseURL'));
  }, 60_000);
  afterAll(async () => {
    await rig.browser?.close();
    await backend?.stop();
  });
  return rig;
}

/** The figure at percentile `p` of figures sorted in ascending order (NaN for none). */
export function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

/** Opens the test build's sign-in page in `page` and signs `account` in there. */
export async function signInBench(page: Page, baseURL: string, account: TestAccount): Promise<void> {
  await page.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  expect(await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: account.email, password: TEST_PASSWORD })).toBe(true);
}

/** The median gap between the page's next `count` frames: what the machine gives the page while it sits idle. */
export async function idleFrameMedian(page: Page, count: number): Promise<number> {
  const gaps = await page.evaluate(
    (count) =>
      new Promise<number[]>((resolve) => {
        const gaps: number[] = [];
        let last = performance.now();
        const tick = (now: number) => {
          gaps.push(now - last);
          last = now;
          if (gaps.length >= count) resolve(gaps);
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    count,
  );
  return percentile(gaps.sort((a, b) => a - b), 50);
}
