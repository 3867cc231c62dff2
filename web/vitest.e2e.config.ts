// End-to-end tests: headless Chromium against the built client served by
// `vite preview`. They build nothing themselves (see tests/e2e/globalSetup.ts).
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['tests/e2e/globalSetup.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // One more try for a test that failed: a browser or desktop program
    // starved by the suites running beside it can miss a bound. A test that
    // fails twice fails the run.
    retry: 1,
  },
});
