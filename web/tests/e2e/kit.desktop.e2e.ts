// The interface kit's test page inside the desktop engine (Qt WebEngine,
// Chromium 102) under Xvfb: the real program serves the page from its asset
// table, and the colours the build mixed for every palette are the colours
// that a current browser mixes (checked against Chromium in kit.e2e.ts). A
// quit by signal keeps the page's local storage, and nothing writes into the
// profile once the program has ended.
//
// Needs the native program built over a web build with the test pages
// (npm run build:test, then the host): VELMOR_DESKTOP_BIN, else
// ../host/build/velmor. Without it the suite is skipped with a note.
import { rmSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { evaluateColor, type Rgba } from '../../src/shell/styles/color.ts';
import { computeInlineTokens } from '../../src/shell/styles/tokenResolve.ts';
import { effectiveTokens, PALETTE_IDS } from '../../src/shell/styles/tokens.ts';
import { DESKTOP_BINARY, desktopSuite, HAVE_DESKTOP_BINARY } from './desktop.ts';

/** Derived tokens read back in every palette: surfaces, tints, status inks, control mixes. */
const PROBED = ['--bg-plate', '--bg-plate-hi', '--text-faint-plate', '--mention-bg', '--info-tint', '--online-ink', '--color-danger-hover', '--color-success-muted', '--field-error', '--modal-btn-h', '--bg-strip', '--role-owner'];

if (!HAVE_DESKTOP_BINARY) console.log(`[kit.desktop] skipped: no desktop program at ${DESKTOP_BINARY}`);

/** Expected channels of a token under a palette (and custom tokens), as the build computes them. */
function expected(palette: string, name: string, custom: Record<string, string> = {}): Rgba {
  const decl = effectiveTokens(palette);
  for (const [k, v] of Object.entries(custom)) decl.set(k, v);
  return evaluateColor(`var(${name})`, (ref) => decl.get(ref));
}

function parseComputed(text: string): Rgba {
  const m = /^rgba?\(([\d.]+), ([\d.]+), ([\d.]+)(?:, ([\d.]+))?\)$/.exec(text);
  if (!m) throw new Error(`Unexpected computed colour ${text}`);
  return { r: +m[1] / 255, g: +m[2] / 255, b: +m[3] / 255, a: m[4] === undefined ? 1 : +m[4] };
}

function expectSame(actual: Rgba, want: Rgba, label: string) {
  const off = Math.max(Math.abs(actual.r - want.r), Math.abs(actual.g - want.g), Math.abs(actual.b - want.b)) * 255;
  // Translucent colours pass through 8-bit alpha, so their channels carry its rounding.
  expect(off, `${label} channels`).toBeLessThanOrEqual(want.a < 1 ? 2 : 1);
  expect(Math.abs(actual.a - want.a), `${label} alpha`).toBeLessThanOrEqual(0.01);
}

describe.skipIf(!HAVE_DESKTOP_BINARY)('interface kit in the desktop engine', () => {
  const desktop = desktopSuite('kit.desktop', { backend: false, page: { path: '/__test__/kit.html', ready: 'window.__kit' } });
  const evaluate = desktop.run;

  /** Computed background colours of probes painted with var(name), under a palette. */
  const readTokens = (palette: string, names: string[]) =>
    evaluate<string[]>(`(() => {
      const root = document.documentElement;
      ${palette === 'base' ? "root.removeAttribute('data-theme');" : `root.setAttribute('data-theme', ${JSON.stringify(palette)});`}
      return ${JSON.stringify(names)}.map((name) => {
        const probe = document.createElement('div');
        probe.style.transition = 'none';
        probe.style.backgroundColor = 'var(' + name + ')';
        document.body.append(probe);
        const value = getComputedStyle(probe).backgroundColor;
        probe.remove();
        return value;
      });
    })()`);

  it('runs in the desktop engine, which cannot mix colours itself', async () => {
    const engine = await evaluate<{ mix: boolean; oklch: boolean; ua: string }>(
      `({ mix: CSS.supports('color', 'color-mix(in srgb, red, blue)'), oklch: CSS.supports('color', 'oklch(0.5 0.1 10)'), ua: navigator.userAgent })`,
    );
    expect(engine.ua).toMatch(/QtWebEngine/);
    expect(engine).toMatchObject({ mix: false, oklch: false });
  });

  it('shows every palette with the derived colours a current browser mixes', async () => {
    for (const palette of ['base', ...PALETTE_IDS]) {
      const values = await readTokens(palette, PROBED);
      values.forEach((value, i) => expectSame(parseComputed(value), expected(palette, PROBED[i]), `${palette} ${PROBED[i]}`));
    }
  });

  it('repaints at once from "velmor" to "light", and lets an inline token win with its mixes following', async () => {
    const switched = await evaluate<{ before: string; after: string }>(`(() => {
      __kit.setPalette('velmor');
      const before = getComputedStyle(document.body).backgroundColor;
      __kit.setMode('light');
      return { before, after: getComputedStyle(document.body).backgroundColor };
    })()`);
    expect(switched).toEqual({ before: 'rgb(15, 17, 20)', after: 'rgb(255, 255, 255)' });

    const custom = { '--bg-chat': '#224466' };
    await evaluate(`(__kit.setPalette('velmor'), __kit.applyThemeTokens(${JSON.stringify(custom)}), true)`);
    const [chat, mention] = await readTokens('velmor', ['--theme-bg-base', '--mention-bg']);
    expectSame(parseComputed(chat), evaluateColor('#224466'), 'inline --bg-chat through its alias');
    expectSame(parseComputed(mention), evaluateColor(computeInlineTokens('velmor', custom)['--mention-bg']), '--mention-bg');
    expectSame(parseComputed(mention), expected('velmor', '--mention-bg', custom), '--mention-bg mixed');
    await evaluate(`(__kit.clearTheme(), true)`);
  });

  // Last: it ends the program.
  it('keeps its local storage through a quit by signal, and nothing writes into its profile after it ended', async () => {
    await evaluate(`(localStorage.setItem('kit-probe', 'kept'), true)`);
    await desktop.restart();
    expect(await evaluate<string | null>(`localStorage.getItem('kit-probe')`)).toBe('kept');
    await desktop.stop();
    expect(() => rmSync(desktop.home.root, { recursive: true })).not.toThrow();
  });
});
