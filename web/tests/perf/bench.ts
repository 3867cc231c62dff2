// What the benchmarks in headless Chromium share: one test back end per file,
// with the browser a benchmark opens on it closed after all, and the
// percentiles they print.
import { afterAll, beforeAll, inject } from 'vitest';
import { startBackend, type TestBackend } from '../e2e/backend.ts';
import type { TestBrowser } from '../e2e/browser.ts';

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
