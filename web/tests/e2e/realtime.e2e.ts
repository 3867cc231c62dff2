// The realtime connection in a real browser against the local back end: the
// client's connection is cut while another user changes a server it belongs
// to, and later the whole back end is restarted with events waiting for it.
// The page's hook (test builds) reads the socket's state and every event the
// router dispatched; the frames the page sends show the resume it asked for.
// In the application page a cut shows the connection banner until the socket
// is back.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserFor, registerInPage } from './app.ts';
import { HOOK_PAGE, launchBrowser, type TestBrowser } from './browser.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { DispatchedEvent } from '../../src/core/testHooks.types.ts';

const testBaseURL = inject('baseURL');
const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';
/** Reconnection waits at most 10 s between attempts; a gap closes well within this. */
const RECONNECT_TIMEOUT_MS = 30_000;

beforeAll(() => {
  if (!existsSync(path.join(inject('distDir'), '__test__'))) {
    throw new Error('dist/ is not a test build: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
});

let backend: TestBackend;
let browser: TestBrowser | undefined;

beforeAll(async () => {
  backend = await startBackend(testBaseURL);
});
afterEach(async () => {
  await browser?.close();
  browser = undefined;
});
afterAll(async () => {
  await backend?.stop();
});

/** A REST call of another user (or a dev knob), from the test process. */
async function call<T = Record<string, unknown>>(method: string, route: string, body?: unknown, token?: string): Promise<T> {
  const response = await fetch(`${backend.url}${route}`, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await response.json()) as T;
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${JSON.stringify(answer)}`);
  return answer;
}

const unique = () => `${Date.now().toString(36)}${Math.floor(Math.random() * 1e6).toString(36)}`;

async function registerElsewhere(): Promise<string> {
  const id = unique();
  const answer = await call<{ accessToken: string }>('POST', '/api/auth/register', {
    email: `other${id}@example.test`,
    username: `other${id}`,
    password: 'correct horse battery',
    name: `Other ${id}`,
    birthYear: 1990,
  });
  return answer.accessToken;
}

const realtime = (page: Page) => page.evaluate(() => window.__velmorTest!.realtime.state());
const dispatched = (page: Page) => page.evaluate(() => window.__velmorTest!.realtime.events());

function createdChannelIds(events: DispatchedEvent[]): string[] {
  return events.filter((entry) => entry.event === 'CHANNEL_CREATE').map((entry) => (entry.payload as { id: string }).id);
}

async function waitForChannels(page: Page, ids: string[]): Promise<void> {
  await page.waitForFunction(
    (wanted) => {
      const seen = window.__velmorTest!.realtime
        .events()
        .filter((entry) => entry.event === 'CHANNEL_CREATE')
        .map((entry) => (entry.payload as { id: string }).id);
      return window.__velmorTest!.realtime.state().authenticated && wanted.every((id) => seen.includes(id));
    },
    ids,
    { timeout: RECONNECT_TIMEOUT_MS, polling: 50 },
  );
}

describe('the realtime connection', () => {
  it('resumes after a cut and after a restart of the back end, with every event of the gaps once and in order', async () => {
    browser = await launchBrowser();
    await browser.context.addInitScript(({ key, url }) => localStorage.setItem(key, url), {
      key: TEST_BACKEND_STORAGE_KEY,
      url: backend.url,
    });
    const page = await browser.newPage();
    const resumes: { sessionId: string; lastSeq: number }[] = [];
    let heartbeats = 0;
    page.on('websocket', (socket) =>
      socket.on('framesent', ({ payload }) => {
        const text = String(payload);
        if (!text.startsWith('42')) return;
        const [event, body] = JSON.parse(text.slice(2)) as [string, { sessionId: string; lastSeq: number }];
        if (event === 'resume') resumes.push({ sessionId: body.sessionId, lastSeq: body.lastSeq });
        if (event === 'heartbeat') heartbeats += 1;
      }),
    );
    await page.goto(`${testBaseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.__velmorTest !== undefined);

    // Signed in, the socket connects and authenticates on its own.
    // The sign-in page connects no socket of its own accord; this test wants the connection.
    await page.evaluate(() => (window.__velmorTest!.setClientBoot(true), window.__velmorTest!.realtime.start()));
    const id = unique();
    const registered = await page.evaluate(
      ({ id }) => window.__velmorTest!.register(`user${id}@example.test`, 'correct horse battery', `User ${id}`, `user${id}`, null, 1990),
      { id },
    );
    expect(registered).toEqual({ success: true, autoLoggedIn: true });
    await page.waitForFunction(() => window.__velmorTest!.realtime.state().authenticated);
    const { userId } = await page.evaluate(() => window.__velmorTest!.session());
    // The heartbeat comes from its worker, at once after authentication.
    await expect.poll(() => page.workers().some((worker) => worker.url().includes('heartbeat.worker')), { timeout: 5000 }).toBe(true);
    await expect.poll(() => heartbeats, { timeout: 5000 }).toBeGreaterThan(0);
    expect((await dispatched(page)).map((entry) => entry.event)).toContain('SESSION_READY');

    // Another user's server, which the client joins through its own REST client.
    const owner = await registerElsewhere();
    const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Gaps' }, owner);
    const serverId = created.server_id;
    const joined = await page.evaluate(
      (code) => window.__velmorTest!.request('JOIN_SERVER_BY_INVITE', [], { method: 'POST', body: { invite_code: code } }),
      created.invite_code,
    );
    expect(joined).toMatchObject({ ok: true });
    const createChannel = async (name: string) =>
      (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name }, owner)).channel.id;

    const live = await createChannel('live');
    await waitForChannels(page, [live]);
    const beforeCut = await realtime(page);
    expect(beforeCut).toMatchObject({ status: 'connected', authenticated: true });
    const countBeforeCut = (await dispatched(page)).length;

    // 1. The connection is cut for 3 s while the owner adds channels.
    await call('POST', '/api/dev/realtime/drop', { userId, refuseForMs: 3000 });
    await page.waitForFunction(() => window.__velmorTest!.realtime.state().status === 'reconnecting');
    const firstGap = [await createChannel('gap-1'), await createChannel('gap-2'), await createChannel('gap-3')];
    await waitForChannels(page, firstGap);

    expect(resumes).toEqual([{ sessionId: beforeCut.sessionId, lastSeq: beforeCut.lastSeq }]);
    const afterCut = (await dispatched(page)).slice(countBeforeCut);
    expect(createdChannelIds(afterCut)).toEqual(firstGap);
    const gapSeqs = afterCut.filter((entry) => entry.event === 'CHANNEL_CREATE').map((entry) => entry.seq!);
    expect(gapSeqs.every((seq, index) => seq > beforeCut.lastSeq && (index === 0 || seq > gapSeqs[index - 1]))).toBe(true);
    expect(afterCut.map((entry) => entry.event)).not.toContain('SESSION_FULL_SYNC');
    expect(await realtime(page)).toMatchObject({ status: 'connected', sessionId: beforeCut.sessionId, attempt: expect.any(Number) });

    // 2. Away again, the owner adds channels, and the whole back end restarts:
    // the events wait in its database and come with the resume.
    await call('POST', '/api/dev/realtime/drop', { userId, refuseForMs: 60_000 });
    await page.waitForFunction(() => window.__velmorTest!.realtime.state().status === 'reconnecting');
    const beforeRestart = await realtime(page);
    const countBeforeRestart = (await dispatched(page)).length;
    const secondGap = [await createChannel('gap-4'), await createChannel('gap-5')];
    await backend.restart();
    await waitForChannels(page, secondGap);

    expect(resumes.at(-1)).toEqual({ sessionId: beforeCut.sessionId, lastSeq: beforeRestart.lastSeq });
    const afterRestart = (await dispatched(page)).slice(countBeforeRestart);
    expect(createdChannelIds(afterRestart)).toEqual(secondGap);
    expect(afterRestart.map((entry) => entry.event)).not.toContain('SESSION_FULL_SYNC');

    // The client ends knowing exactly the channels the back end has for it.
    const all = await dispatched(page);
    const known = new Set(createdChannelIds(all));
    for (const entry of all.filter((each) => each.event === 'SERVER_READY')) {
      for (const channel of (entry.payload as { serverEntry: { channels: { id: string }[] } }).serverEntry.channels) known.add(channel.id);
    }
    const { jwt } = await page.evaluate(() => window.__velmorTest!.session());
    const { channels } = await call<{ channels: { id: string }[] }>('GET', `/servers/${serverId}/channels`, undefined, jwt!);
    expect([...known].sort()).toEqual(channels.map((channel) => channel.id).sort());
    expect(createdChannelIds(all)).toHaveLength(new Set(createdChannelIds(all)).size);
    expect(page.errors).toEqual([]);
  }, 120_000);

  it('shows the connection banner in the application while the socket is cut, and clears it when it is back', async () => {
    browser = await browserFor(backend.url);
    const page = await browser.newPage();
    const { userId } = await registerInPage(page, testBaseURL, 'banner');

    // The application restores the session and connects on its own; a normal start shows no banner.
    await page.goto(`${testBaseURL}/dashboard`);
    await page.getByTestId('layout').waitFor();
    await page.waitForFunction(() => window.__velmorTest?.realtime.state().authenticated === true, undefined, { timeout: RECONNECT_TIMEOUT_MS });
    expect(await page.getByTestId('connection-banner').count()).toBe(0);

    await call('POST', '/api/dev/realtime/drop', { userId, refuseForMs: 2000 });
    await page.getByTestId('connection-banner').waitFor({ timeout: 5000 });
    expect(await page.getByTestId('connection-banner').textContent()).toContain('Reconnecting to Velmor...');

    await page.waitForFunction(
      () =>
        window.__velmorTest!.realtime.state().authenticated &&
        !document.querySelector('[data-testid=connection-banner]') &&
        !document.querySelector('[data-testid=reconnect-screen]'),
      undefined,
      { timeout: RECONNECT_TIMEOUT_MS, polling: 100 },
    );
    expect(page.errors).toEqual([]);
  }, 60_000);
});
