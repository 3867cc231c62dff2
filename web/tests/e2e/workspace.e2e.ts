// The split-view workspace in a wide window: a Ctrl-click keeps a channel in a
// pane 40 % wide on the right (once); a conversation or the notes block
// dropped on the right edge of the home page opens there (the drag data as
// their drag sources hand it over; the layout editor's own block is dragged in
// the desktop test, where its title-bar button lives); the layout survives a
// reload; an unreadable stored layout leaves the main pane only; a narrow
// window shows the routed page; notes typed in one page reach the notes pane
// of another after the save.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { serverWithMembers } from './messageListPage.ts';

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;
const WIDE = { width: 1920, height: 1000 };

requireTestBuild();

let backend: TestBackend;
const accounts = testAccounts(() => backend);
const { call, registerAccount, signIn, closeAll } = accounts;
let a: Account;
let b: Account;
let serverId: string;
let general: string;
let side: string;

beforeAll(async () => {
  backend = await startBackend(baseURL);
  [a, b] = [await registerAccount('ann'), await registerAccount('ben')];
  ({ serverId, general } = await serverWithMembers(accounts, a, [b]));
  side = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'side', type: 'text' }, a.token)).channel.id;
}, 120_000);

afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

async function wideClient(): Promise<Client> {
  const page = await signIn(a, baseURL);
  await page.setViewportSize(WIDE);
  return page;
}

const pane = (page: Page, id: string) => page.locator(`[data-testid=workspace-pane][data-pane-id="${id}"]`);

/** The pane's width as a share of the workspace, and whether it lies on the right half. */
async function placeOf(page: Page, id: string): Promise<{ share: number; right: boolean }> {
  return page.evaluate((paneId) => {
    const workspace = document.querySelector('[data-testid=workspace]')!.getBoundingClientRect();
    const box = document.querySelector(`[data-testid=workspace-pane][data-pane-id="${paneId}"]`)!.getBoundingClientRect();
    return { share: box.width / workspace.width, right: box.left > workspace.left + workspace.width / 2 };
  }, id);
}

/** A pane drag released near the right edge of the main area, as a drag source would hand it over. */
async function dropOnRightEdge(page: Page, type: string, data: unknown): Promise<void> {
  await page.evaluate(
    ({ type, data }) => {
      const area = document.querySelector('[data-testid=split-main]')!;
      const box = area.getBoundingClientRect();
      const transfer = new DataTransfer();
      transfer.setData(type, JSON.stringify(data));
      const at = { clientX: box.right - 20, clientY: box.top + box.height / 2 };
      for (const name of ['dragenter', 'dragover', 'drop']) {
        area.dispatchEvent(new DragEvent(name, { bubbles: true, cancelable: true, dataTransfer: transfer, ...at }));
      }
    },
    { type, data },
  );
}

describe('the workspace in a wide window', () => {
  it('opens a Ctrl-clicked channel once in a pane 40 % wide on the right and restores it after a reload', { timeout: 120_000 }, async () => {
    const page = await wideClient();
    await page.goto(`${baseURL}/servers/${serverId}/channels/${general}`);
    const row = page.locator(`[data-testid=channel-row][data-channel-id="${side}"]`);
    await row.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await page.locator('#boot-splash').waitFor({ state: 'hidden', timeout: EVENT_TIMEOUT_MS });
    await row.click({ modifiers: ['Control'] });
    await pane(page, `channel:${side}`).waitFor({ timeout: EVENT_TIMEOUT_MS });
    const place = await placeOf(page, `channel:${side}`);
    expect(place.right).toBe(true);
    expect(place.share).toBeGreaterThan(0.37);
    expect(place.share).toBeLessThan(0.43);
    // The page itself stays on the route, in the main pane.
    expect(new URL(page.url()).pathname).toBe(`/servers/${serverId}/channels/${general}`);
    await expect.poll(() => pane(page, 'main').locator('[data-testid=channel-list]').count()).toBe(1);

    // Again: the same pane is activated, not a second one.
    await page.locator(`[data-testid=channel-row][data-channel-id="${side}"]`).first().click({ modifiers: ['Control'] });
    await page.waitForTimeout(100);
    expect(await pane(page, `channel:${side}`).count()).toBe(1);
    expect(await page.locator('[data-testid=workspace-pane]').count()).toBe(2);

    // The layout is saved 300 ms after the last change and restored after a reload.
    await page.waitForFunction(() => (localStorage.getItem('velmor-workspace-v1') ?? '').includes('channel:'), undefined, { timeout: EVENT_TIMEOUT_MS });
    await page.reload();
    await pane(page, `channel:${side}`).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await pane(page, 'main').waitFor();
    expect((await placeOf(page, `channel:${side}`)).right).toBe(true);
  });

  it('opens a conversation dragged onto the right edge of the home page in a pane 40 % wide', { timeout: 120_000 }, async () => {
    const page = await wideClient();
    await page.goto(`${baseURL}/dashboard`);
    await page.locator('[data-testid=split-main]').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await page.locator('#boot-splash').waitFor({ state: 'hidden', timeout: EVENT_TIMEOUT_MS });
    expect(await page.locator('[data-testid=workspace]').count()).toBe(0);

    await dropOnRightEdge(page, 'application/x-velmor-dm', { userId: b.userId });
    await pane(page, `dm:${b.userId}`).waitFor({ timeout: EVENT_TIMEOUT_MS });
    const place = await placeOf(page, `dm:${b.userId}`);
    expect(place.right).toBe(true);
    expect(place.share).toBeGreaterThan(0.37);
    expect(place.share).toBeLessThan(0.43);
  });

  it('hands notes to another page, survives an unreadable layout and steps aside below 768 px', { timeout: 120_000 }, async () => {
    const page = await wideClient();
    await page.goto(`${baseURL}/dashboard`);
    await page.locator('[data-testid=split-main]').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await dropOnRightEdge(page, 'application/x-velmor-widget', { kind: 'notes' });
    const notes = pane(page, 'notes').locator('textarea');
    await notes.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await page.waitForFunction(() => (localStorage.getItem('velmor-workspace-v1') ?? '').includes('"notes"'), undefined, { timeout: EVENT_TIMEOUT_MS });

    // A second page of the same profile opens with the stored layout and follows the first one's notes.
    const other = await page.context().newPage();
    await other.setViewportSize(WIDE);
    await other.goto(`${baseURL}/dashboard`);
    const otherNotes = pane(other, 'notes').locator('textarea');
    await otherNotes.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await notes.click();
    await page.keyboard.type('Buy rope');
    await expect.poll(() => otherNotes.inputValue(), { timeout: EVENT_TIMEOUT_MS }).toBe('Buy rope');
    await other.close();

    // Keys typed just before the page goes are kept.
    await page.keyboard.type('!');
    await page.reload();
    await notes.waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await notes.inputValue()).toBe('Buy rope!');

    // A stored layout that cannot be restored leaves the main pane alone.
    await page.evaluate(() =>
      localStorage.setItem(
        'velmor-workspace-v1',
        JSON.stringify({ state: { active: true, layout: { grid: { root: 'broken' }, panels: { main: {}, notes: {} } }, paneSettings: {} }, version: 1 }),
      ),
    );
    await page.reload();
    await pane(page, 'main').waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await page.locator('[data-testid=workspace-pane]').count()).toBe(1);

    // Below 768 px the routed page shows normally, though the workspace stays on.
    await page.setViewportSize({ width: 700, height: 900 });
    await expect.poll(() => page.locator('[data-testid=workspace]').count()).toBe(0);
    await page.locator('[data-testid=split-main] .content-host').waitFor();
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('velmor-workspace-v1')!).state.active)).toBe(true);
  });
});
