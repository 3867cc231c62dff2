// Server moderation inside the desktop engine (Qt WebEngine) under Xvfb: the
// members tab (administrators and member rows with their controls) and the
// report queue with a message report, each saved as a screenshot for a
// person to look at in test-results/.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { backendApi, TEST_PASSWORD, type TestAccount } from './api.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { desktopHome, DESKTOP_BINARY, DESKTOP_ORIGIN, HAVE_DESKTOP_BINARY, poll, startDesktop, type DesktopProgram } from './desktop.ts';
import { serverWithMembers } from './messageListPage.ts';

const baseURL = inject('baseURL');
const RESULTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../test-results');
const STEP_MS = 20_000;

if (!HAVE_DESKTOP_BINARY) console.log(`[serverModeration.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

describe.skipIf(!HAVE_DESKTOP_BINARY)('server moderation in the desktop program', () => {
  const home = desktopHome();
  let backend: TestBackend | undefined;
  let program: DesktopProgram | undefined;
  let owner: TestAccount;
  let serverId: string;

  beforeAll(async () => {
    backend = await startBackend(baseURL, { VELMOR_CLIENT_ORIGINS: `${baseURL},${DESKTOP_ORIGIN}` });
    const api = backendApi(() => backend!.url);
    owner = await api.registerAccount('downer');
    const [admin, member, reporter] = await Promise.all(['dadmin', 'dmember', 'dreport'].map((label) => api.registerAccount(label)));
    const made = await serverWithMembers(api, owner, [admin!, member!, reporter!]);
    serverId = made.serverId;
    await api.call('POST', '/make_admin', { server_id: serverId, member_id: admin!.userId }, owner.token);
    const said = await api.call<{ id: string }>('POST', '/send_message', { channelId: made.general, serverId, content: 'Cheap watches, follow my link' }, member!.token);
    await api.call('POST', `/api/servers/${serverId}/reports/message`, { reason: 'spam', description: 'Posts the same advert every day', message_id: said.id, channel_id: made.general }, reporter!.token);
    program = await startDesktop(home.env);
    await poll('the main page', () => program!.evaluate<boolean>('document.readyState === "complete"'), 30_000);
    await program.evaluate(`(localStorage.setItem('velmor-test-backend', ${JSON.stringify(backend.url)}), location.reload(), true)`);
  }, 120_000);

  afterAll(async () => {
    await program?.stop();
    await backend?.stop();
    home.remove();
  }, 30_000);

  const run = <T>(expression: string) => program!.evaluate<T>(expression);
  const until = (what: string, expression: string, timeoutMs = STEP_MS) => poll(what, () => run<unknown>(expression), timeoutMs);
  const shoot = async (name: string) => {
    await until('the boot splash to go', `document.getElementById('boot-splash')?.hidden !== false`, 30_000);
    mkdirSync(RESULTS, { recursive: true });
    const shot = await program!.client.Page.captureScreenshot({ format: 'png' });
    const file = path.join(RESULTS, name);
    writeFileSync(file, Buffer.from(shot.data, 'base64'));
    console.log(`[serverModeration.desktop] screenshot: ${file}`);
  };

  it('draws the members tab and the report queue', { timeout: 180_000 }, async () => {
    await until('the page hook', `document.readyState === 'complete' && !!window.__velmorTest`, 30_000);
    expect(await run(`window.__velmorTest.login(${JSON.stringify(owner.email)}, ${JSON.stringify(TEST_PASSWORD)})`)).toBe(true);

    await run(`(location.assign('/servers/${serverId}/settings?tab=members'), true)`);
    await until('the member rows', `document.querySelectorAll('[data-testid=member-row]').length === 4 && document.querySelectorAll('[data-testid=admin-row]').length === 2 && !document.body.textContent.includes('Loading...')`, 30_000);
    await shoot('desktop-members-tab.png');

    await run(`(location.assign('/servers/${serverId}/settings?tab=reports'), true)`);
    await until('the report card', `!!document.querySelector('[data-testid=report-card]') && !document.querySelector('[data-testid=reported-message]')?.textContent.includes('Loading message')`, 30_000);
    await shoot('desktop-report-queue.png');
  });
});
