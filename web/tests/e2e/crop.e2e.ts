// The crop dialog on its test page (/__test__/crop.html, test builds only): the cut keeps the
// image's own pixel scale, always comes out as a JPEG (a transparent PNG included), and two quick
// presses of Apply give one result.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { requireTestBuild } from './app.ts';
import { launchBrowser, type TestBrowser } from './browser.ts';
import type {} from '../../src/messaging/crop/testPage/cropPage.types.ts';

requireTestBuild();

const baseURL = inject('baseURL');
let browser: TestBrowser;
let page: Page;

beforeAll(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(`${baseURL}/__test__/crop.html`);
  await page.locator('[data-testid="crop-page"]').waitFor({ state: 'attached' });
});

afterAll(async () => {
  await browser?.close();
});

/** Draws a square test image in the page and answers its object URL (PNG, optionally half transparent). */
function makeImage(p: Page, size: number, transparent: boolean): Promise<string> {
  return p.evaluate(
    async ([side, clear]) => {
      const canvas = document.createElement('canvas');
      canvas.width = side;
      canvas.height = side;
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#3a7';
      ctx.fillRect(0, 0, side, side);
      if (clear) ctx.clearRect(0, 0, side / 2, side);
      const blob = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
      return URL.createObjectURL(blob);
    },
    [size, transparent] as const,
  );
}

async function openAndWaitForArea(src: string, shape: 'round' | 'rect'): Promise<void> {
  await page.evaluate(([s, sh]) => window.__cropPage!.open(s, 1, sh), [src, shape] as const);
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  // Apply is enabled once the cropper has reported its first area.
  await expect.poll(() => dialog.getByRole('button', { name: 'Apply' }).isEnabled()).toBe(true);
}

const results = () => page.evaluate(() => window.__cropPage!.results());

describe('image cropping', () => {
  it('cuts at the image scale into a JPEG, transparent PNGs included, and runs one cut for two quick presses', async () => {
    // A 2000 px image framed whole at zoom 1: the JPEG is 2000 px wide. Its cut takes a while, so
    // the second press of a double click lands while the first still runs, and adds nothing.
    await openAndWaitForArea(await makeImage(page, 2000, false), 'rect');
    await expect.poll(() => page.getByRole('dialog').getByText('Crop banner').isVisible()).toBe(true);
    await page.getByRole('button', { name: 'Apply' }).dblclick();
    await expect.poll(async () => (await results()).length).toBe(1);
    expect((await results())[0]).toMatchObject({ type: 'image/jpeg', width: 2000, height: 2000, head: [0xff, 0xd8, 0xff] });
    await expect.poll(() => page.evaluate(() => window.__cropPage!.isOpen())).toBe(false);

    // A transparent PNG comes out as a JPEG too.
    await openAndWaitForArea(await makeImage(page, 300, true), 'round');
    await expect.poll(() => page.getByRole('dialog').getByText('Crop avatar').isVisible()).toBe(true);
    await page.getByRole('button', { name: 'Apply' }).click();
    await expect.poll(async () => (await results()).length).toBe(2);
    await expect.poll(() => page.evaluate(() => window.__cropPage!.isOpen())).toBe(false);
    expect((await results())[1]).toMatchObject({ type: 'image/jpeg', width: 300, height: 300, head: [0xff, 0xd8, 0xff] });
    // Nothing further arrives from the second press.
    await page.waitForTimeout(300);
    expect(await results()).toHaveLength(2);
  });
});
