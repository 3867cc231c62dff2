// A calendar channel end to end with two members of one server: the owner (A)
// creates an event from the month grid and B sees it appear; B joins and both
// see the count change; B, without the right to create events, gets the
// permission error instead of an editor; the back end refuses B's raw update
// of A's event and ignores a forged creator.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { testAccounts, type Account, type Client } from './accounts.ts';
import { requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import { serverWithMembers } from './messageListPage.ts';

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;

requireTestBuild();

let backend: TestBackend;
const accounts = testAccounts(() => backend);
const { call, registerAccount, signIn, closeAll } = accounts;
let a: Account;
let b: Account;
let serverId: string;
let channelId: string;

beforeAll(async () => {
  backend = await startBackend(baseURL);
  [a, b] = [await registerAccount('ann'), await registerAccount('ben')];
  ({ serverId } = await serverWithMembers(accounts, a, [b]));
  channelId = (await call<{ channel: { id: string } }>('POST', '/create_channel', { serverId, name: 'events', type: 'calendar' }, a.token)).channel.id;
}, 120_000);

afterAll(async () => {
  await closeAll();
  await backend?.stop();
});

async function openCalendar(account: Account): Promise<Client> {
  const page = await signIn(account, baseURL);
  await page.goto(`${baseURL}/servers/${serverId}/channels/${channelId}`);
  await page.locator('[data-testid=calendar-month]').waitFor({ timeout: EVENT_TIMEOUT_MS });
  await page.waitForFunction(() => window.__velmorTest?.realtime.state().connected === true, undefined, { timeout: EVENT_TIMEOUT_MS });
  return page;
}

const today = (page: Client) => page.locator('[data-testid=calendar-month] .cal-month__cell--today');
const count = (page: Client) => page.locator('[data-testid=event-details] [data-testid=participant-count]');

describe('a calendar channel', () => {
  it('shows a new event live, counts a join on both pages and refuses creation without the right', { timeout: 120_000 }, async () => {
    const pageA = await openCalendar(a);
    const pageB = await openCalendar(b);

    // The owner may create once the permissions are known.
    await pageA.getByRole('button', { name: 'New' }).and(pageA.locator(':enabled')).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await today(pageA).click();
    const editor = pageA.locator('[data-testid=event-editor]');
    await editor.getByPlaceholder('Event title').fill('Raid night');
    await editor.getByPlaceholder('Where?').fill('The keep');
    await pageA.getByRole('button', { name: 'Create event' }).click();
    await editor.waitFor({ state: 'detached', timeout: EVENT_TIMEOUT_MS });

    const eventB = today(pageB).locator('[data-testid=calendar-event]', { hasText: 'Raid night' });
    await eventB.waitFor({ timeout: EVENT_TIMEOUT_MS });
    await expect.poll(() => today(pageA).locator('[data-testid=calendar-event]').count()).toBe(1);

    // B joins: the count moves at once on B's page and arrives on A's open details.
    await today(pageA).locator('[data-testid=calendar-event]').click();
    await expect.poll(() => count(pageA).textContent()).toBe('1 person');
    await eventB.click();
    await expect.poll(() => count(pageB).textContent()).toBe('1 person');
    await pageB.getByRole('button', { name: 'Join event' }).click();
    await expect.poll(() => count(pageB).textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('2 people');
    await expect.poll(() => count(pageA).textContent(), { timeout: EVENT_TIMEOUT_MS }).toBe('2 people');
    await pageB.getByRole('button', { name: 'Leave event' }).waitFor();
    await pageB.keyboard.press('Escape');
    await pageB.locator('[data-testid=event-details]').waitFor({ state: 'detached' });

    // B may not create: pressing a day shows the error and no editor.
    await today(pageB).click({ position: { x: 4, y: 60 } });
    await pageB.getByText("You don't have permission to create events. Ask an admin for access.").waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await pageB.locator('[data-testid=event-editor]').count()).toBe(0);
  });

  it('refuses a raw update by another member and ignores a forged creator', async () => {
    const start = new Date(Date.now() + 86_400_000);
    const end = new Date(start.getTime() + 3_600_000);
    const made = await call<{ event: { id: string; creatorId: string; participants: { userId: string; role: string }[] } }>(
      'POST',
      '/calendar/create',
      { serverId, channelId, title: 'Briefing', startTime: start.toISOString(), endTime: end.toISOString(), creatorId: b.userId },
      a.token,
    );
    expect(made.event.creatorId).toBe(a.userId);
    expect(made.event.participants).toEqual([expect.objectContaining({ userId: a.userId, role: 'creator' })]);
    await expect(call('POST', '/calendar/update', { eventId: made.event.id, title: 'Hijacked', creatorId: b.userId }, b.token)).rejects.toThrow(/: 403 /);
    const listed = await call<{ documents: { id: string; title: string; creatorId: string }[] }>(
      'GET',
      `/calendar/list?serverId=${serverId}&channelId=${channelId}`,
      undefined,
      a.token,
    );
    expect(listed.documents.find((event) => event.id === made.event.id)).toMatchObject({ title: 'Briefing', creatorId: a.userId });
  });
});
