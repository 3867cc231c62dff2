// Benchmarks in headless Chromium against the built client and the local back
// end (`npm run bench:scroll`, also part of `npm run bench`). They print their
// figures and fail only when they cannot run.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/perf/**/*.perf.ts'],
    environment: 'node',
    globalSetup: ['tests/e2e/globalSetup.ts'],
    testTimeout: 400_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
