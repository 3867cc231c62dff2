// The soft push prompt in the browser: a message that pops up for the user gives the prompt its
// chance; "Turn them on" asks the browser (headless Chromium answers at once) and settles the
// pacing record whatever it answered but "default", so the prompt never asks again.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { PUSH_PROMPT_KEY } from './browser.ts';

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 20_000;

requireTestBuild();

let backend: TestBackend;
const { call, registerAccount, signIn, closeAll } = testAccounts(() => backend);

beforeAll(async () => {
  backend = await startBackend(baseURL);
});
afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

describe('the soft push prompt', () => {
  it('shows after a pushed message and settles on "Turn them on"', { timeout: 90_000 }, async () => {
    const [a, b] = [await registerAccount('pia'), await registerAccount('rob')];
    const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Porch' }, a.token);
    await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, b.token);
    const channels = await call<{ channels: { id: string; type: string }[] }>('GET', `/servers/${created.server_id}/channels`, undefined, a.token);
    const general = channels.channels.find((channel) => channel.type === 'text')!.id;

    const page = await signIn(a, baseURL);
    // This user has never been asked (the harness settles the record for other tests).
    await page.evaluate((key) => localStorage.setItem(key, '{}'), PUSH_PROMPT_KEY);
    await page.goto(`${baseURL}/dashboard`);
    await page.waitForFunction(() => window.__velmorTest?.realtime.state().authenticated === true, undefined, { timeout: EVENT_TIMEOUT_MS }).catch(() => {});
    const dialog = page.getByRole('dialog', { name: 'Get notified when someone replies?' });

    await expect
      .poll(
        async () => {
          await call('POST', '/send_message', { channelId: general, serverId: created.server_id, content: 'knock knock' }, b.token);
          return dialog.isVisible();
        },
        { timeout: EVENT_TIMEOUT_MS, interval: 1000 },
      )
      .toBe(true);
    const shown = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), PUSH_PROMPT_KEY)) ?? '{}');
    expect(shown).toMatchObject({ askCount: 1, lastAskedAt: expect.any(Number) });

    await dialog.getByRole('button', { name: 'Turn them on' }).click();
    await expect.poll(async () => JSON.parse((await page.evaluate((key) => localStorage.getItem(key), PUSH_PROMPT_KEY)) ?? '{}').settled, { timeout: EVENT_TIMEOUT_MS }).toBe(true);
    await expect.poll(() => dialog.isVisible()).toBe(false);
  });
});
