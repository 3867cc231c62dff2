// Turns the token tables into what the desktop engine can use: every token
// whose value mixes colours (color-mix(), oklch()) becomes a literal colour,
// computed under the palette in force and, for custom themes, under the
// tokens the theme sets. Shared by the build (the tokens stylesheet) and the
// page (custom themes), so both compute the same colours.
import { evaluateColor, formatColor, needsResolving } from './color.ts';
import { effectiveTokens, paletteOverrides, PALETTE_IDS, ROOT_TOKENS, BASE_PALETTE_ID } from './tokens.ts';

export type TokenValues = Record<string, string>;

function resolveOne(name: string, decl: Map<string, string>): string {
  const raw = decl.get(name);
  if (raw === undefined) throw new Error(`Unknown token ${name}`);
  return formatColor(evaluateColor(raw, (ref) => decl.get(ref)));
}

/** Literal values of every mixed token under a palette, in declaration order. */
export function resolvedPaletteTokens(palette: string): TokenValues {
  const decl = effectiveTokens(palette);
  const out: TokenValues = {};
  for (const [name, raw] of decl) if (needsResolving(raw)) out[name] = resolveOne(name, decl);
  return out;
}

/**
 * What a custom theme must set inline on the root element under a palette:
 * its own tokens (mixes resolved to literals) and every mixed token whose
 * colour changes because of them, so the derived colours follow the theme.
 * Values that cannot be computed (an unknown colour syntax) are left to the
 * palette rather than set broken.
 */
export function computeInlineTokens(palette: string, custom: TokenValues): TokenValues {
  const paletteDecl = effectiveTokens(palette);
  const themed = new Map(paletteDecl);
  for (const [name, value] of Object.entries(custom)) themed.set(name, value);
  const out: TokenValues = {};
  for (const [name, value] of Object.entries(custom)) {
    if (!needsResolving(value)) out[name] = value;
    else {
      try {
        out[name] = resolveOne(name, themed);
      } catch {
        // A theme value we cannot compute is skipped: the palette's colour stays.
      }
    }
  }
  for (const [name, raw] of themed) {
    if (name in custom || !needsResolving(raw)) continue;
    try {
      const before = resolveOne(name, paletteDecl);
      const after = resolveOne(name, themed);
      if (after !== before) out[name] = after;
    } catch {
      // Depends on a theme value we cannot compute: keep the palette's colour.
    }
  }
  return out;
}

function rule(selector: string, values: ReadonlyArray<readonly [string, string]>): string {
  return `${selector} {\n${values.map(([n, v]) => `  ${n}: ${v};`).join('\n')}\n}\n`;
}

/** The tokens stylesheet: the root rule, one rule per palette, the colour-scheme rules. */
export function tokensStylesheet(): string {
  const base = resolvedPaletteTokens(BASE_PALETTE_ID);
  const parts = [
    '/* Generated from src/shell/styles/tokens.ts at build time: every mixed colour is a literal. */\n',
    rule(
      ':root',
      ROOT_TOKENS.map(([name, raw]) => [name, base[name] ?? raw] as const),
    ),
  ];
  for (const id of PALETTE_IDS) {
    const resolved = resolvedPaletteTokens(id);
    const own = paletteOverrides(id).map(([name, raw]) => [name, resolved[name] ?? raw] as const);
    const ownNames = new Set(own.map(([name]) => name));
    // Mixed tokens of the root rule recomputed from this palette's colours.
    const derived = Object.entries(resolved).filter(([name, value]) => !ownNames.has(name) && value !== base[name]);
    parts.push(rule(`:root[data-theme="${id}"]`, [...own, ...derived]));
  }
  parts.push('.dark {\n  color-scheme: dark;\n}\n');
  parts.push(':root[data-theme="light"] {\n  color-scheme: light;\n}\n');
  return parts.join('\n');
}
