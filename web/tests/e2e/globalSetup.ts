// Serves the built client for the end-to-end tests, on free loopback ports:
// - dist/ as `npm run build` made it (the release build), with `vite preview`.
//   Nothing rebuilds it: a missing build fails at once.
// - a test build of the same sources with the page hook compiled in
//   (VITE_TEST_HOOKS=1: `window.__velmorTest`, and the back-end address read
//   from local storage so each test file can start its own back end). It is
//   built here into a temporary folder and removed afterwards.
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { AddressInfo } from 'node:net';
import { build, preview, type PreviewServer } from 'vite';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    baseURL: string;
    distDir: string;
    /** The test build: pages carry `window.__velmorTest`. */
    testBaseURL: string;
  }
}

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const distDir = path.join(root, 'dist');

async function serve(outDir: string): Promise<{ server: PreviewServer; url: string }> {
  const server = await preview({
    root,
    configFile: false,
    logLevel: 'silent',
    build: { outDir },
    preview: { host: '127.0.0.1', port: 0, strictPort: true, open: false },
  });
  const { port } = server.httpServer.address() as AddressInfo;
  return { server, url: `http://127.0.0.1:${port}` };
}

async function buildTestVariant(outDir: string): Promise<void> {
  const previous = process.env.VITE_TEST_HOOKS;
  process.env.VITE_TEST_HOOKS = '1';
  try {
    await build({ root, mode: 'production', logLevel: 'warn', build: { outDir, emptyOutDir: true } });
  } finally {
    if (previous === undefined) delete process.env.VITE_TEST_HOOKS;
    else process.env.VITE_TEST_HOOKS = previous;
  }
}

export default async function setup(project: TestProject) {
  if (!existsSync(path.join(distDir, 'index.html'))) {
    throw new Error(`No web build in ${distDir}: run "npm run build" first (the end-to-end tests do not rebuild it).`);
  }
  const testDir = await mkdtemp(path.join(tmpdir(), 'velmor-e2e-web-'));
  await buildTestVariant(testDir);
  const release = await serve(distDir);
  const test = await serve(testDir);
  project.provide('baseURL', release.url);
  project.provide('distDir', distDir);
  project.provide('testBaseURL', test.url);
  return async () => {
    await Promise.all([release.server.close(), test.server.close()]);
    await rm(testDir, { recursive: true, force: true });
  };
}
