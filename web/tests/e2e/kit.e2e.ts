// The interface kit's test page (/__test__/kit.html, built with
// VELMOR_TEST_PAGES=1) in a current Chromium: palette switches repaint at once,
// custom theme tokens win over the palette, and every colour the build mixed
// for the desktop engine equals what this browser's own color-mix() gives.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, type TestBrowser } from './browser.ts';
import { needsResolving } from '../../src/shell/styles/color.ts';
import { effectiveTokens, PALETTE_IDS } from '../../src/shell/styles/tokens.ts';

const baseURL = inject('baseURL');
const distDir = inject('distDir');
const KIT = `${baseURL}/__test__/kit.html`;

let browser: TestBrowser;
let page: Page & { errors: Error[] };

beforeAll(async () => {
  if (!existsSync(path.join(distDir, '__test__/kit.html'))) {
    throw new Error('The kit test page is not in dist/: build with "npm run build:test" (VELMOR_TEST_PAGES=1).');
  }
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(KIT);
  await page.locator('[data-testid="kit"]').waitFor();
});

afterAll(async () => {
  await browser?.close();
});

type Kit = {
  setMode(mode: string): void;
  setPalette(id: string): void;
  clearTheme(): void;
  applyThemeTokens(tokens: Record<string, string>): void;
};

/** Paints colours on a grey canvas and reads the pixels back: one comparable form for every colour syntax. */
function pixels(p: Page, colours: string[]): Promise<number[][]> {
  return p.evaluate((list) => {
    const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true })!;
    return list.map((colour) => {
      ctx.fillStyle = '#808080';
      ctx.fillRect(0, 0, 1, 1);
      ctx.fillStyle = colour;
      ctx.fillRect(0, 0, 1, 1);
      return Array.from(ctx.getImageData(0, 0, 1, 1).data.slice(0, 3));
    });
  }, colours);
}

/** Computed background colours of probes painted with each expression under the current root. */
function computed(p: Page, expressions: string[]): Promise<string[]> {
  return p.evaluate((list) => {
    const host = document.createElement('div');
    document.body.append(host);
    const out = list.map((expression) => {
      const probe = document.createElement('div');
      probe.style.transition = 'none';
      probe.style.backgroundColor = expression;
      host.append(probe);
      return getComputedStyle(probe).backgroundColor;
    });
    host.remove();
    return out;
  }, expressions);
}

function expectClose(actual: number[][], expected: number[][], names: string[]) {
  actual.forEach((px, i) => {
    const off = Math.max(...px.map((v, c) => Math.abs(v - expected[i][c])));
    expect(off, `${names[i]}: ${px} vs ${expected[i]}`).toBeLessThanOrEqual(2);
  });
}

describe('interface kit page', () => {
  it('renders without page errors', () => {
    expect(page.errors).toEqual([]);
  });

  it('repaints at once when the palette switches from "velmor" to "light"', async () => {
    const result = await page.evaluate(() => {
      const kit = (window as unknown as { __kit: Kit }).__kit;
      kit.setPalette('velmor');
      const before = getComputedStyle(document.body).backgroundColor;
      kit.setMode('light');
      // Same task, no frame in between: the new colour must already be there.
      return {
        before,
        after: getComputedStyle(document.body).backgroundColor,
        theme: document.documentElement.getAttribute('data-theme'),
        switching: document.documentElement.classList.contains('theme-switching'),
        scheme: getComputedStyle(document.documentElement).colorScheme,
      };
    });
    expect(result).toEqual({ before: 'rgb(15, 17, 20)', after: 'rgb(255, 255, 255)', theme: 'light', switching: true, scheme: 'light' });
    await page.waitForFunction(() => !document.documentElement.classList.contains('theme-switching'));
    // Once the switch is over, hovers fade again.
    const fade = await page.evaluate(() => getComputedStyle(document.querySelector('.k-btn-ghost')!).transitionDuration);
    expect(fade).toContain('0.1s');
    await page.evaluate(() => (window as unknown as { __kit: Kit }).__kit.setMode('dark'));
  });

  it('lets an inline token of a custom theme win over the palette, with aliases and mixes following', async () => {
    const state = await page.evaluate(() => {
      const kit = (window as unknown as { __kit: Kit }).__kit;
      kit.setPalette('velmor');
      kit.applyThemeTokens({ '--bg-chat': '#224466' });
      const root = getComputedStyle(document.documentElement);
      return {
        body: getComputedStyle(document.body).backgroundColor,
        alias: root.getPropertyValue('--theme-bg-base').trim(),
        mention: root.getPropertyValue('--mention-bg').trim(),
      };
    });
    expect(state.body).toBe('rgb(34, 68, 102)');
    const [mixedByBrowser] = await computed(page, ['color-mix(in srgb, var(--amber) 9%, var(--bg-chat))']);
    expectClose(await pixels(page, [state.mention]), await pixels(page, [mixedByBrowser]), ['--mention-bg']);
    expectClose(await pixels(page, [state.alias]), [[34, 68, 102]], ['--theme-bg-base']);
    // Dropping the theme fades back to the palette's colour.
    await page.evaluate(() => (window as unknown as { __kit: Kit }).__kit.clearTheme());
    await page.waitForFunction(() => getComputedStyle(document.body).backgroundColor === 'rgb(15, 17, 20)');
  });

  it('mixes every derived colour of every palette as this browser does', async () => {
    for (const palette of ['base', ...PALETTE_IDS]) {
      await page.evaluate((id) => {
        if (id === 'base') document.documentElement.removeAttribute('data-theme');
        else document.documentElement.setAttribute('data-theme', id);
      }, palette);
      const formulas = [...effectiveTokens(palette)].filter(([, raw]) => needsResolving(raw));
      const names = formulas.map(([name]) => `${palette} ${name}`);
      const ours = await computed(page, formulas.map(([name]) => `var(${name})`));
      const theirs = await computed(page, formulas.map(([, raw]) => raw));
      expectClose(await pixels(page, ours), await pixels(page, theirs), names);
    }
    await page.evaluate(() => (window as unknown as { __kit: Kit }).__kit.setPalette('velmor'));
  });

  it('outlines keyboard focus only, and honours reduced motion', async () => {
    const ghost = page.locator('.k-btn-ghost');
    await ghost.click();
    expect(await ghost.evaluate((el) => getComputedStyle(el).outlineStyle)).toBe('none');
    await ghost.evaluate((el) => (el as HTMLElement).blur());
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const el = document.activeElement as HTMLElement;
      return { tag: el.tagName, outline: getComputedStyle(el).outlineStyle, width: getComputedStyle(el).outlineWidth };
    });
    expect(focused).toEqual({ tag: 'BUTTON', outline: 'solid', width: '2px' });

    const duration = () => page.getByTestId('new-message').evaluate((el) => getComputedStyle(el).animationDuration);
    expect(await duration()).toBe('0.2s');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    expect(parseFloat(await duration())).toBeLessThan(0.001);
    await page.emulateMedia({ reducedMotion: null });
  });

  it('closes stacked modals one per Escape', async () => {
    await page.getByTestId('open-modal').click();
    await page.getByRole('button', { name: 'Open another' }).click();
    await expect.poll(() => page.getByRole('dialog').count()).toBe(2);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(1);
    expect(await page.evaluate(() => document.body.style.overflow)).toBe('hidden');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByRole('dialog').count()).toBe(0);
    expect(await page.evaluate(() => document.body.style.overflow)).toBe('');
  });
});
