import { describe, expect, it } from 'vitest';
import { evaluateColor, formatColor, mix } from './color.ts';
import { computeInlineTokens, resolvedPaletteTokens, tokensStylesheet } from './tokenResolve.ts';
import { effectiveTokens, PALETTE_IDS, ROOT_TOKENS, THEME_ALIAS_TOKENS } from './tokens.ts';

const hex = (text: string, lookup?: (n: string) => string | undefined) => formatColor(evaluateColor(text, lookup));

describe('colour arithmetic', () => {
  it.each([
    // Weights: one omitted takes the rest; both omitted are halves.
    ['color-mix(in srgb, #000000, #ffffff)', '#808080'],
    ['color-mix(in srgb, #2a2a2e, #f4f6fb 6%)', '#36363a'],
    ['color-mix(in srgb, #d63f45 9%, #2a2a2e)', '#392c30'],
    // Mixing with transparent keeps the colour and scales the alpha (premultiplied).
    ['color-mix(in srgb, #8ab9e6 14%, transparent)', 'rgba(138,185,230,0.14)'],
    ['color-mix(in oklab, #d95a5c 15%, transparent)', 'rgba(217,90,92,0.15)'],
    // Percentages summing below 100 scale the alpha.
    ['color-mix(in srgb, #ff0000 20%, #0000ff 30%)', 'rgba(102,0,153,0.5)'],
    ['oklch(0.62796 0.25768 29.234)', '#ff0000'],
    ['oklch(1 0 0)', '#ffffff'],
    ['rgb(10 20 30 / 50%)', 'rgba(10,20,30,0.5)'],
    ['color(srgb 1 0.5 0)', '#ff8000'],
  ])('%s is %s', (expression, expected) => {
    expect(hex(expression)).toBe(expected);
  });

  it('follows var() references and refuses loops and unknown syntax', () => {
    const tokens: Record<string, string> = { '--a': '#102030', '--b': 'var(--a)', '--loop': 'var(--loop)' };
    expect(hex('color-mix(in srgb, var(--b), white 50%)', (n) => tokens[n])).toBe('#889098');
    expect(() => hex('var(--loop)', (n) => tokens[n])).toThrow();
    expect(() => hex('hsl(10 20% 30%)')).toThrow();
    expect(() => hex('var(--missing)')).toThrow();
    expect(hex('var(--missing, #fff)')).toBe('#ffffff');
  });

  it('mixes in oklab differently from srgb', () => {
    const red = evaluateColor('#ff0000');
    const blue = evaluateColor('#0000ff');
    expect(formatColor(mix('srgb', red, null, blue, null))).toBe('#800080');
    expect(formatColor(mix('oklab', red, null, blue, null))).toBe('#8c53a2');
  });
});

describe('tokens stylesheet', () => {
  const css = tokensStylesheet();

  it('has a root rule and one rule per palette, and nothing the desktop engine cannot read', () => {
    expect(css).toMatch(/^:root \{/m);
    for (const id of PALETTE_IDS) expect(css).toContain(`:root[data-theme="${id}"] {`);
    expect(PALETTE_IDS).toHaveLength(16);
    expect(css).not.toMatch(/color-mix\(|oklch\(/);
    expect(css).toContain('.dark {\n  color-scheme: dark;');
  });

  it('declares every token that a var() refers to, under every palette', () => {
    for (const id of ['base', ...PALETTE_IDS]) {
      const decl = effectiveTokens(id);
      for (const [, raw] of decl) {
        for (const [, ref] of raw.matchAll(/var\((--[\w-]+)/g)) expect(decl.has(ref), `${id}: ${ref}`).toBe(true);
      }
    }
  });

  it('computes the mixed tokens per palette', () => {
    expect(resolvedPaletteTokens('base')['--bg-plate']).toBe('#36363a');
    // "velmor" gives its plates as literals; its mention tint mixes its own colours.
    expect(resolvedPaletteTokens('velmor')).not.toHaveProperty('--bg-plate');
    expect(css).toMatch(/:root\[data-theme="velmor"\] \{[^}]*--bg-plate: #1a1d23;/);
    expect(resolvedPaletteTokens('velmor')['--mention-bg']).toBe(hex('color-mix(in srgb, #d63f45 9%, #0f1114)'));
    expect(resolvedPaletteTokens('velmor')['--role-owner']).toMatch(/^#[0-9a-f]{6}$/);
    // Palettes that only change surfaces still get plates mixed from their chat colour.
    expect(resolvedPaletteTokens('dark')['--bg-plate']).toBe(hex('color-mix(in srgb, #333337, #f4f6fb 6%)'));
    expect(css).toMatch(/:root\[data-theme="dark"\] \{[^}]*--bg-plate: #3f3f43;/);
  });

  it.each([
    ['--theme-accent', 'var(--color-accent)'],
    ['--theme-color-online', 'var(--color-online)'],
    ['--theme-shadow-lg', 'var(--shadow-lg)'],
    ['--theme-font-size-2xl', 'var(--font-size-2xl)'],
    ['--theme-font-family-mono', 'var(--font-family-mono)'],
  ])('second alias layer: %s is %s', (name, value) => {
    expect(new Map(THEME_ALIAS_TOKENS).get(name)).toBe(value);
  });

  it('keeps the monospace family and its fallbacks as given', () => {
    expect(new Map(ROOT_TOKENS).get('--font-family-mono')).toBe('"Cascadia Mono",Consolas,"Courier New",monospace');
  });
});

describe('custom theme tokens', () => {
  it('sets the theme tokens and recomputes only the mixes that change', () => {
    const inline = computeInlineTokens('velmor', { '--bg-chat': '#224466' });
    expect(inline['--bg-chat']).toBe('#224466');
    expect(inline['--mention-bg']).toBe(hex('color-mix(in srgb, #d63f45 9%, #224466)'));
    // "velmor" gives literal plates: a new chat colour leaves them.
    expect(inline).not.toHaveProperty('--bg-plate');
    expect(inline).not.toHaveProperty('--danger');

    const onBase = computeInlineTokens('base', { '--bg-chat': '#224466' });
    expect(onBase['--bg-plate']).toBe(hex('color-mix(in srgb, #224466, #f4f6fb 6%)'));
  });

  it('resolves mixes a theme sets and skips values it cannot compute', () => {
    const inline = computeInlineTokens('velmor', {
      '--bg-plate': 'color-mix(in srgb, var(--bg-chat), var(--text-normal) 6%)',
      '--amber': 'hsl(0 50% 50%)',
    });
    expect(inline['--bg-plate']).toBe(hex('color-mix(in srgb, #0f1114, #e4e6eb 6%)'));
    expect(inline['--amber']).toBe('hsl(0 50% 50%)');
    // The mixes that depend on the uncomputable accent keep the palette's colour.
    expect(inline).not.toHaveProperty('--mention-bg');
  });
});
