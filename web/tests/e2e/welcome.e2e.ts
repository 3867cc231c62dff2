// The first-run tour against the local back end with its seeded onboarding servers: a newly
// registered user picks English and is joined to the starter server, narrows the suggestions by
// interest and joins one, goes through the six slides and is not asked again; an account whose
// tour was done on this device but is pending again sees nothing while the completion is posted.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { backendApi } from './api.ts';
import { browserFor, FEATURE_TOUR_NAME, registerInPage, requireTestBuild } from './app.ts';
import { startBackend, type TestBackend } from './backend.ts';
import type { TestBrowser } from './browser.ts';
import type {} from '../../src/core/testHooks.types.ts';

requireTestBuild();

const baseURL = inject('baseURL');
const EVENT_TIMEOUT_MS = 15_000;

let backend: TestBackend;
let browser: TestBrowser;
const api = backendApi(() => backend.url);
const seeded: { name: string; id: string }[] = [];

beforeAll(async () => {
  backend = await startBackend(baseURL);
  seeded.push(...(await api.call<{ onboardingServers: { name: string; id: string }[] }>('POST', '/api/dev/seed', {})).onboardingServers);
  browser = await browserFor(backend.url);
});
afterAll(async () => {
  await browser?.close();
  await backend?.stop();
});

const tour = (page: Page) => page.getByRole('dialog', { name: FEATURE_TOUR_NAME });
const railServer = (page: Page, id: string) => page.locator(`[data-testid=rail-server][data-server-id="${id}"]`);
const jwtOf = async (page: Page) => (await page.evaluate(() => window.__velmorTest!.session())).jwt!;
const pending = async (page: Page) => (await api.call<{ featureTourPending: boolean }>('GET', '/api/auth/status', undefined, await jwtOf(page))).featureTourPending;

/** Opens the dashboard and waits until the sign-in status (which says whether the tour is due) has been read. */
async function openDashboard(page: Page): Promise<void> {
  const status = page.waitForResponse((response) => response.url().endsWith('/api/auth/status') && response.ok(), { timeout: EVENT_TIMEOUT_MS });
  await page.goto(`${baseURL}/dashboard`, { waitUntil: 'domcontentloaded' });
  await status;
  await page.getByTestId('server-rail').waitFor({ timeout: EVENT_TIMEOUT_MS });
}

describe('first-run tour', () => {
  it('takes a new user through language, servers and slides once, joining the starter server and a chosen one', async () => {
    const page = await browser.newPage();
    const { userId, name } = await registerInPage(page, baseURL, 'tour', { withTour: true });
    const email = `${name.replace(' ', '')}@example.test`;
    const [commons, studio] = seeded as [{ name: string; id: string }, { name: string; id: string }];
    await openDashboard(page);

    const dialog = tour(page);
    await dialog.getByRole('heading', { name: 'Pick your language' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    // The arrow keys do nothing before the slides.
    await page.keyboard.press('ArrowRight');
    await dialog.getByRole('button', { name: /^English/ }).click();

    await dialog.getByRole('heading', { name: 'Find your people' }).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await railServer(page, commons.id).waitFor({ timeout: EVENT_TIMEOUT_MS });
    const rows = dialog.getByTestId('tour-server');
    await expect.poll(() => rows.count(), { timeout: EVENT_TIMEOUT_MS }).toBe(3);
    await expect.poll(() => rows.filter({ hasText: commons.name }).getByText('Joined').count()).toBe(1);

    await dialog.getByRole('group', { name: 'What are you into?' }).getByRole('button', { name: 'Art' }).click();
    await expect.poll(() => rows.allTextContents(), { timeout: EVENT_TIMEOUT_MS }).toEqual([expect.stringContaining(studio.name)]);
    await rows.getByRole('button', { name: `Join ${studio.name}` }).click();
    await rows.getByText('Joined').waitFor({ timeout: EVENT_TIMEOUT_MS });
    await railServer(page, studio.id).waitFor({ timeout: EVENT_TIMEOUT_MS });
    await dialog.getByRole('button', { name: 'Continue' }).click();

    // Six slides: Back only from the second, the Left arrow keeps the first.
    await dialog.getByText('Welcome aboard · 01/06').waitFor();
    expect(await dialog.getByRole('button', { name: 'Back' }).count()).toBe(0);
    await page.keyboard.press('ArrowLeft');
    await dialog.getByText('Welcome aboard · 01/06').waitFor();
    await page.keyboard.press('ArrowRight');
    await dialog.getByText('Welcome aboard · 02/06').waitFor();
    await dialog.getByRole('button', { name: 'Back' }).click();
    await dialog.getByText('Welcome aboard · 01/06').waitFor();
    for (let slide = 2; slide <= 6; slide++) {
      await dialog.getByRole('button', { name: 'Next' }).click();
      await dialog.getByText(`Welcome aboard · 0${slide}/06`).waitFor();
    }
    await dialog.getByRole('heading', { name: 'Tasks & Calendar' }).waitFor();
    await dialog.getByRole('button', { name: "Let's go" }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => pending(page), { timeout: EVENT_TIMEOUT_MS }).toBe(false);
    expect(await page.evaluate((key) => localStorage.getItem(key), `velmor-feature-tour-seen:${userId}`)).toBe('1');

    // After a reload: no tour.
    await openDashboard(page);
    await railServer(page, studio.id).waitFor({ timeout: EVENT_TIMEOUT_MS });
    expect(await tour(page).count()).toBe(0);

    // Pending again on the back end but seen on this device: nothing shows and the completion is posted.
    await api.call('POST', '/api/dev/accounts/feature-tour', { email });
    expect(await pending(page)).toBe(true);
    const completion = page.waitForRequest((request) => request.url().endsWith('/api/auth/complete-onboarding') && request.method() === 'POST', {
      timeout: EVENT_TIMEOUT_MS,
    });
    await openDashboard(page);
    await completion;
    await expect.poll(() => pending(page), { timeout: EVENT_TIMEOUT_MS }).toBe(false);
    expect(await tour(page).count()).toBe(0);
    await page.close();
  });
});
