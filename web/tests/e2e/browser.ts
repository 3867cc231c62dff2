// Headless Chromium for the end-to-end tests: Debian's chromium through
// playwright-core, a new empty profile per launch, no traffic beyond loopback.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

export const CHROMIUM = process.env.VELMOR_CHROMIUM ?? '/usr/bin/chromium';

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Every wait in the suite is bounded by these. */
const ACTION_TIMEOUT_MS = 10_000;
const NAVIGATION_TIMEOUT_MS = 15_000;
/** Starting Chromium on a busy machine can take a while; one retry after that. */
const LAUNCH_TIMEOUT_MS = 30_000;

export interface TestBrowser {
  context: BrowserContext;
  /** A new page; uncaught page errors are collected in `errors`. */
  newPage(): Promise<Page & { errors: Error[] }>;
  close(): Promise<void>;
}

/** The pacing record of the soft push prompt. */
export const PUSH_PROMPT_KEY = 'velmor-push-prompt';

/** `extraFlags` add to the usual flags (the benchmarks lift the frame-rate cap). */
export async function launchBrowser(extraFlags: readonly string[] = []): Promise<TestBrowser> {
  const profile = await mkdtemp(path.join(tmpdir(), 'velmor-e2e-'));
  const launch = () =>
    chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [...FLAGS, ...extraFlags],
      viewport: { width: 1280, height: 720 },
      timeout: LAUNCH_TIMEOUT_MS,
    });
  const context = await launch().catch(() => launch());
  // The soft push prompt asks after the first notification-worthy event and would cover the page
  // of tests about something else: their user has answered it already. A test about the prompt
  // writes its own record first.
  await context.addInitScript((key) => {
    try {
      if (localStorage.getItem(key) === null) localStorage.setItem(key, JSON.stringify({ settled: true }));
    } catch {
      // A page without storage of its own.
    }
  }, PUSH_PROMPT_KEY);
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  context.setDefaultNavigationTimeout(NAVIGATION_TIMEOUT_MS);
  return {
    context,
    async newPage() {
      const page = Object.assign(await context.newPage(), { errors: [] as Error[] });
      page.on('pageerror', (error) => page.errors.push(error));
      return page;
    },
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * The address tests open to drive the session through the page hook of a test
 * build: the separate sign-in page showing e-mail verification without a link,
 * which shows its error and stays put whatever the session does (the other
 * sign-in pages move on once someone signs in). Like every sign-in page it
 * starts no realtime connection: a test that wants one turns the client boot
 * back on through the hook first.
 */
export const HOOK_PAGE = '/auth.html?__p=%2Fverify-email';
