// Custom notification sounds on their test page (/__test__/sounds.html, test builds only), with
// Chromium reading the generated files' media metadata: a short sound is kept in the browser's
// database under its kind, while a file that is no audio, one over 1 MiB, one longer than six
// seconds and one the browser cannot play are each refused with their reason and store nothing.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { requireTestBuild } from './app.ts';
import { launchBrowser, type TestBrowser } from './browser.ts';
import type {} from '../../src/notifications/testPage/soundsPage.types.ts';
import { wav } from './wav.ts';

requireTestBuild();

const baseURL = inject('baseURL');
let browser: TestBrowser;
let page: Page;

beforeAll(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(`${baseURL}/__test__/sounds.html`);
  await page.waitForFunction(() => window.__soundsPage !== undefined);
});

afterAll(async () => {
  await browser?.close();
});

const offer = (kind: 'dm' | 'channel', bytes: number[], type: string, name: string) =>
  page.evaluate(([k, b, t, n]) => window.__soundsPage!.setCustomSound(k, b, t, n), [kind, bytes, type, name] as const);
const stored = (kind: 'dm' | 'channel') => page.evaluate((k) => window.__soundsPage!.storedSize(k), kind);

describe('custom notification sounds in Chromium', () => {
  it('refuses each file over a limit with its reason and keeps nothing of it', { timeout: 60_000 }, async () => {
    const cases: [string, number[], string, string][] = [
      ['not-audio', wav(1), 'text/plain', 'notes.txt'],
      // Three seconds, but 96 kHz stereo 16-bit: over 1 MiB.
      ['too-big', wav(3, 96_000, 2, 16), 'audio/wav', 'big.wav'],
      ['too-long', wav(7), 'audio/wav', 'long.wav'],
      ['unplayable', Array.from({ length: 4096 }, (_, i) => (i * 37) % 256), 'audio/wav', 'noise.wav'],
    ];
    for (const [reason, bytes, type, name] of cases) {
      expect(await offer('channel', bytes, type, name), name).toBe(reason);
    }
    expect(await stored('channel')).toBeNull();
    expect((await page.evaluate(() => window.__soundsPage!.prefs())).channel.fileName).toBeNull();
  });

  it('keeps a short sound in the database under its kind and names it in the settings', { timeout: 60_000 }, async () => {
    const bytes = wav(2);
    expect(await offer('dm', bytes, 'audio/wav', 'chime.wav')).toBeNull();
    expect(await stored('dm')).toBe(bytes.length);
    expect(await stored('channel')).toBeNull();
    expect((await page.evaluate(() => window.__soundsPage!.prefs())).dm.fileName).toBe('chime.wav');
  });
});
