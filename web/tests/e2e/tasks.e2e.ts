// Task channels end to end, through the pages users see: two editors (A, the
// owner, and B, whose role manages channels) and a reader (C) on one task
// channel of the local back end. Typing at once converges and every update
// reaches the others once and never its author; a page closed right after the
// last key keeps its text; a forced disconnect loses nothing; a fresh task
// opens empty and ready; a custom property shows for B; the reader sees edits
// live, gets a read-only page and cannot slip an update in; a planted
// "javascript:" attachment is plain text; a board move and a table reorder
// reach the others and hold.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import * as Y from 'yjs';
import { testAccounts, type Account } from './accounts.ts';
import { browserFor, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import { HOOK_PAGE } from './browser.ts';
import { TEST_PASSWORD } from './api.ts';

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;
const MANAGE_CHANNELS = 2;

requireTestBuild();

let backend: TestBackend;
const { call, registerAccount } = testAccounts(() => backend);
const browsers: TestBrowser[] = [];
let a: Account;
let b: Account;
let c: Account;
let serverId: string;
let channelId: string;

beforeAll(async () => {
  backend = await startBackend(baseURL, { VELMOR_TASK_DOC_STORE_DELAY: '200ms' });
  [a, b, c] = [await registerAccount('ann'), await registerAccount('ben'), await registerAccount('cat')];
  const created = await call<{ server_id: string; invite_code: string }>('POST', '/create_server', { name: 'Workshop' }, a.token);
  serverId = created.server_id;
  for (const member of [b, c]) await call('POST', '/join_server_by_invite', { invite_code: created.invite_code }, member.token);
  const role = await call<{ role: { id: string } }>('POST', `/servers/${serverId}/roles`, { name: 'Editors', permissions: MANAGE_CHANNELS }, a.token);
  await call('PUT', `/servers/${serverId}/members/${b.userId}/roles`, { roles: [role.role.id] }, a.token);
  channelId = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'roadmap', type: 'tasks' }, a.token)).channel.id;
}, 120_000);

afterAll(async () => {
  await Promise.all(browsers.splice(0).map((browser) => browser.close()));
  await backend?.stop();
});

const newTask = async (title: string, fields: Record<string, unknown> = {}) =>
  (await call<{ task: { id: string } }>('POST', '/tasks/create', { title, serverId, channelId, ...fields }, a.token)).task.id;

/** A browser of its own, signed in as `account`, showing the task channel. */
async function openChannel(account: Account): Promise<Page> {
  const browser = await browserFor(backend.url);
  browsers.push(browser);
  const page = await browser.newPage();
  await page.goto(`${baseURL}${HOOK_PAGE}`, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__velmorTest !== undefined);
  expect(await page.evaluate(({ email, password }) => window.__velmorTest!.login(email, password), { email: account.email, password: TEST_PASSWORD })).toBe(true);
  await showChannel(page);
  return page;
}

/** Shows the task channel; `editor`: waits until the page knows the user may edit (its permissions loaded). */
async function showChannel(page: Page, editor = false): Promise<void> {
  await page.goto(`${baseURL}/servers/${serverId}/channels/${channelId}`);
  await page.locator(editor ? '[data-testid=task-channel][data-can-edit=true]' : '[data-testid=task-channel]').waitFor({ timeout: EVENT_TIMEOUT_MS });
  await page.waitForFunction(() => window.__velmorTest?.realtime.state().connected === true, undefined, { timeout: EVENT_TIMEOUT_MS });
  // Raw pointer drags are not held back by the boot splash the way locator clicks are: wait until it has gone.
  await page.locator('#boot-splash').waitFor({ state: 'hidden', timeout: EVENT_TIMEOUT_MS });
}

/** Opens a task's page from the table and waits for its document. */
async function openTask(page: Page, taskId: string): Promise<void> {
  await page.locator(`[data-testid=task-table] [data-task-id="${taskId}"]`).first().click();
  await page.locator(`[data-testid=task-page][data-task-id="${taskId}"][data-doc-status=ready]`).waitFor({ timeout: EVENT_TIMEOUT_MS });
}

const editor = (page: Page) => page.locator('.tk-editor__content');
const text = (page: Page) => editor(page).innerText();
const docEvents = (page: Page) => page.evaluate(() => ({ received: window.__velmorTest!.tasks.received(), sent: window.__velmorTest!.tasks.sent() }));

/** The stored document's text, as the back end answers it. */
async function storedText(taskId: string): Promise<string> {
  const answer = await call<{ ydoc: string | null }>('GET', `/api/v2/tasks/${taskId}/doc`, undefined, a.token);
  const doc = new Y.Doc();
  if (answer.ydoc) Y.applyUpdate(doc, Buffer.from(answer.ydoc, 'base64'));
  return doc.getXmlFragment('default').toString();
}

/** Types at the end of a block of the document (the last one unless told). */
async function typeAtEnd(page: Page, words: string, delay = 20, block = -1): Promise<void> {
  const blocks = editor(page).locator(':scope > *');
  await (block < 0 ? blocks.last() : blocks.nth(block)).click();
  // End of the document, or of the block's line (the first block holds one line).
  await page.keyboard.press(block < 0 ? 'Control+End' : 'End');
  await page.keyboard.type(words, { delay });
}

let pageA: Page;
let pageB: Page;
let pageC: Page;

describe('a task page edited together', () => {
  let shared: string;

  beforeAll(async () => {
    shared = await newTask('Plan the launch');
    [pageA, pageB, pageC] = await Promise.all([openChannel(a), openChannel(b), openChannel(c)]);
  }, 120_000);

  it('converges when both type at once; each update reaches the other once and never returns to its author', { timeout: 90_000 }, async () => {
    await Promise.all([openTask(pageA, shared), openTask(pageB, shared)]);
    // A writes the first block; B opens a second one; then both type at once.
    await typeAtEnd(pageA, 'Intro ');
    await expect.poll(() => text(pageB), { timeout: EVENT_TIMEOUT_MS }).toContain('Intro');
    await editor(pageB).click();
    await pageB.keyboard.press('Control+End');
    await pageB.keyboard.press('Enter');
    await expect.poll(() => editor(pageA).locator(':scope > *').count(), { timeout: EVENT_TIMEOUT_MS }).toBe(2);
    // From here on both have joined: every update either sends is relayed as it is.
    const [baseA, baseB] = [(await docEvents(pageA)).sent.length, (await docEvents(pageB)).sent.length];
    await Promise.all([typeAtEnd(pageA, 'alpha bravo charlie', 20, 0), pageB.keyboard.type('delta echo foxtrot', { delay: 20 })]);
    await expect.poll(async () => (await text(pageA)) === (await text(pageB)), { timeout: EVENT_TIMEOUT_MS }).toBe(true);
    const final = await text(pageA);
    expect(final.split(/\n+/)).toEqual(['Intro alpha bravo charlie', 'delta echo foxtrot']);

    const updates = (list: { event: string; taskId: string; update: string | null }[]) =>
      list.filter((e) => e.event === 'TASK_DOC_UPDATE' && e.taskId === shared).map((e) => e.update);
    const received = (from: (string | null)[], update: string | null) => from.filter((u) => u === update).length;
    // Every update one sent while both were there arrived at the other exactly once.
    await expect
      .poll(async () => {
        const [ea, eb] = [await docEvents(pageA), await docEvents(pageB)];
        const toB = updates(ea.sent.slice(baseA)).map((u) => received(updates(eb.received), u));
        const toA = updates(eb.sent.slice(baseB)).map((u) => received(updates(ea.received), u));
        return [...toB, ...toA].every((n) => n === 1) && toB.length > 0 && toA.length > 0;
      }, { timeout: EVENT_TIMEOUT_MS })
      .toBe(true);
    // And none ever came back to its author.
    const [ea, eb] = [await docEvents(pageA), await docEvents(pageB)];
    const sentByA = new Set(updates(ea.sent));
    const sentByB = new Set(updates(eb.sent));
    expect(updates(ea.received).some((update) => sentByA.has(update))).toBe(false);
    expect(updates(eb.received).some((update) => sentByB.has(update))).toBe(false);
  });

  it('shows the reader every edit live on a read-only page, and relays nothing the reader sends', { timeout: 60_000 }, async () => {
    await openTask(pageC, shared);
    expect(await editor(pageC).getAttribute('contenteditable')).toBe('false');
    expect(await pageC.getByLabel('Task title').getAttribute('readonly')).not.toBeNull();
    await typeAtEnd(pageA, 'golf ');
    await expect.poll(() => text(pageC), { timeout: EVENT_TIMEOUT_MS }).toContain('golf');

    const before = (await docEvents(pageA)).received.length;
    // A hand-made update from the reader: a paragraph in the shared fragment.
    const forged = new Y.Doc();
    const paragraph = new Y.XmlElement('paragraph');
    paragraph.insert(0, [new Y.XmlText('planted by the reader')]);
    forged.getXmlFragment('default').insert(0, [paragraph]);
    const update = Buffer.from(Y.encodeStateAsUpdate(forged)).toString('base64');
    expect(await pageC.evaluate(({ taskId, update }) => window.__velmorTest!.tasks.emitRaw('TASK_DOC_UPDATE', { taskId, update }), { taskId: shared, update })).toBe(true);
    await typeAtEnd(pageB, 'hotel ');
    await expect.poll(() => text(pageA), { timeout: EVENT_TIMEOUT_MS }).toContain('hotel');
    const after = (await docEvents(pageA)).received.filter((e) => e.event === 'TASK_DOC_UPDATE').slice(before);
    expect(await text(pageA)).not.toContain('planted');
    expect(await storedText(shared)).not.toContain('planted');
    expect(after.length).toBeGreaterThan(0);
  });

  it('keeps text typed just before the page closes', { timeout: 60_000 }, async () => {
    await typeAtEnd(pageA, 'last words', 0);
    await pageA.getByRole('button', { name: 'Back' }).click();
    await pageA.getByTestId('task-table').waitFor();
    await expect.poll(() => storedText(shared), { timeout: EVENT_TIMEOUT_MS }).toContain('last words');
  });

  it('loses nothing when the socket drops while A types', { timeout: 90_000 }, async () => {
    await openTask(pageA, shared);
    await typeAtEnd(pageA, 'before ');
    await call('POST', '/api/dev/realtime/drop', { userId: a.userId, refuseForMs: 1500 });
    await typeAtEnd(pageA, 'during ');
    await pageA.waitForFunction(() => window.__velmorTest!.realtime.state().connected === true, undefined, { timeout: EVENT_TIMEOUT_MS });
    await typeAtEnd(pageA, 'after');
    await expect.poll(async () => (await text(pageA)) === (await text(pageB)), { timeout: EVENT_TIMEOUT_MS }).toBe(true);
    const final = await text(pageB);
    for (const word of ['before', 'during', 'after', 'last words', 'hotel']) expect(final).toContain(word);
    await expect.poll(() => storedText(shared), { timeout: EVENT_TIMEOUT_MS }).toContain('during');
  });
});

describe('task pages and views', () => {
  it('opens a task without a stored document empty and ready', async () => {
    const fresh = await newTask('Nothing written');
    expect((await call<{ exists: boolean }>('GET', `/api/v2/tasks/${fresh}/doc`, undefined, a.token)).exists).toBe(false);
    await showChannel(pageB);
    await openTask(pageB, fresh);
    expect((await text(pageB)).trim()).toBe('');
    expect(await editor(pageB).getAttribute('contenteditable')).toBe('true');
  });

  it('shows a custom property and its value to B', async () => {
    const task = await newTask('With a budget');
    const property = (await call<{ property: { id: string } }>('POST', `/api/v2/channels/${channelId}/task-properties`, { type: 'text', name: 'Budget' }, a.token)).property;
    await call('PUT', `/api/v2/tasks/${task}/values/${property.id}`, { value: 'forty coins' }, a.token);
    await showChannel(pageB);
    await openTask(pageB, task);
    const row = pageB.locator(`.tk-props__row[data-property="${property.id}"]`);
    await expect.poll(() => row.innerText(), { timeout: EVENT_TIMEOUT_MS }).toContain('forty coins');
    expect(await row.innerText()).toContain('Budget');
  });

  it('shows a planted "javascript:" attachment as plain text', async () => {
    const task = await newTask('Planted');
    const doc = new Y.Doc();
    const attachment = new Y.XmlElement('attachment');
    attachment.setAttribute('src', 'javascript:alert(document.domain)');
    attachment.setAttribute('name', 'harmless.pdf');
    doc.getXmlFragment('default').insert(0, [attachment]);
    await call('PUT', `/api/v2/tasks/${task}/doc`, { ydoc: Buffer.from(Y.encodeStateAsUpdate(doc)).toString('base64'), snapshot: {} }, a.token);
    await showChannel(pageA);
    await openTask(pageA, task);
    await pageA.locator('.dv-attachment__text', { hasText: 'harmless.pdf' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await pageA.locator('.tk-editor a[href^="javascript"], .tk-editor [src^="javascript"]').count()).toBe(0);
  });

  it('moves a card to another column on the board, and B\'s board follows', { timeout: 60_000 }, async () => {
    const task = await newTask('Card to move');
    await Promise.all([showChannel(pageA, true), showChannel(pageB, true)]);
    for (const page of [pageA, pageB]) await page.getByRole('button', { name: 'Board' }).click();
    const card = pageA.locator(`[data-testid=task-board] [data-task-id="${task}"]`);
    const target = pageA.locator('[data-testid=task-board] [data-column="done"]');
    const from = (await card.boundingBox())!;
    const to = (await target.boundingBox())!;
    await pageA.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await pageA.mouse.down();
    for (let step = 1; step <= 8; step++) {
      await pageA.mouse.move(from.x + ((to.x + to.width / 2 - from.x) * step) / 8, from.y + ((to.y + 40 - from.y) * step) / 8);
    }
    await pageA.mouse.up();
    // The click ending the drag opened nothing.
    expect(await pageA.getByTestId('task-page').count()).toBe(0);
    await pageB.locator(`[data-column="done"] [data-task-id="${task}"]`).waitFor({ timeout: EVENT_TIMEOUT_MS });
  });

  it('keeps a table reorder after a reload', { timeout: 60_000 }, async () => {
    await showChannel(pageA, true);
    const rows = pageA.locator('[data-testid=task-table] [data-task-id]');
    const order = () => rows.evaluateAll((list) => list.map((row) => row.getAttribute('data-task-id')));
    const before = await order();
    const last = before.at(-1)!;
    const lastBox = (await rows.last().boundingBox())!;
    const firstBox = (await rows.first().boundingBox())!;
    await pageA.mouse.move(lastBox.x + 300, lastBox.y + lastBox.height / 2);
    await pageA.mouse.down();
    for (let step = 1; step <= 8; step++) {
      await pageA.mouse.move(lastBox.x + 300, lastBox.y + lastBox.height / 2 - ((lastBox.y - firstBox.y) * step) / 8 - (step === 8 ? firstBox.height / 3 : 0));
    }
    await pageA.mouse.up();
    const expected = [last, ...before.slice(0, -1)];
    await expect.poll(order, { timeout: EVENT_TIMEOUT_MS }).toEqual(expected);
    await pageA.reload();
    await pageA.getByTestId('task-table').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(order, { timeout: EVENT_TIMEOUT_MS }).toEqual(expected);
  });
});
