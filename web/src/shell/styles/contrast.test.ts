import { describe, expect, it } from 'vitest';
import { evaluateColor } from './color.ts';
import { CONTRAST_PALETTES, contrastFigure, contrastRatio, contrastShortfalls, paletteContrast, TEXT_SURFACES } from './contrast.ts';
import { effectiveTokens } from './tokens.ts';

const c = (text: string) => evaluateColor(text);

describe('the contrast ratio', () => {
  it.each([
    ['#ffffff', '#000000', 21],
    ['#000000', '#ffffff', 21],
    ['#777777', '#ffffff', 4.48],
    ['#d63f45', '#d63f45', 1],
    // Translucent text is laid over its surface first: half black on white is a mid grey.
    ['rgba(0,0,0,.5)', '#ffffff', 3.95],
    // A translucent surface lies over black when nothing else is named.
    ['#ffffff', 'rgba(255,255,255,0)', 21],
  ])('of %s on %s is %s', (text, surface, ratio) => {
    expect(contrastRatio(c(text), c(surface))).toBeCloseTo(ratio, 1);
  });
});

describe('the palettes', () => {
  it.each(CONTRAST_PALETTES)('%s: every text token and surface of the table exists and every pair has a ratio', (palette) => {
    const tokens = effectiveTokens(palette);
    for (const { surface, beneath, texts } of TEXT_SURFACES) {
      for (const name of [surface, ...(beneath ? [beneath] : []), ...texts]) expect(tokens.has(name), `${palette} ${name}`).toBe(true);
    }
    const pairs = paletteContrast(palette);
    expect(pairs).toHaveLength(TEXT_SURFACES.reduce((sum, entry) => sum + entry.texts.length, 0));
    for (const pair of pairs) {
      expect(pair.ratio, `${palette} ${pair.text} on ${pair.surface}`).toBeGreaterThanOrEqual(1);
      expect(pair.ratio).toBeLessThanOrEqual(21);
    }
  });

  it('reads the light palette as light: dark body text on its message column', () => {
    const body = paletteContrast('light').find((pair) => pair.text === '--text-normal' && pair.surface === '--bg-chat')!;
    const tokens = effectiveTokens('light');
    expect(evaluateColor('var(--bg-chat)', (name) => tokens.get(name)).r).toBeGreaterThan(0.8);
    expect(body.ratio).toBeGreaterThan(7);
  });

  it('states the figure with each short pair', () => {
    const shortfalls = contrastShortfalls();
    const line = contrastFigure(shortfalls);
    expect(line).toMatch(new RegExp(`^\\[bench\\] contrast: ${shortfalls.length} pairs under 4\\.5:1 \\(`));
    for (const pair of shortfalls) expect(line).toContain(`${pair.palette} ${pair.text} on ${pair.surface} ${pair.ratio.toFixed(2)}`);
    expect(contrastFigure([])).toBe('[bench] contrast: 0 pairs under 4.5:1 (none)');
  });
});
