// The contrast of the palettes' text: each text token against the surfaces it
// is drawn on, as the WCAG 2.1 contrast ratio of the literal colours the
// tokens become under a palette. Translucent colours are laid over what lies
// beneath them first (a text over its surface, a surface over the one it
// tints). Pure code, for the unit test and the benchmark's figure.
import { evaluateColor, type Rgba } from './color.ts';
import { effectiveTokens, PALETTE_IDS, BASE_PALETTE_ID } from './tokens.ts';

/** The ratio body text must reach (WCAG 2.1 AA, 1.4.3). */
export const TEXT_CONTRAST = 4.5;

/** Where text tokens are drawn: a surface (with the surface beneath it when it is translucent) and the text tokens on it. */
export interface TextSurface {
  surface: string;
  beneath?: string;
  texts: readonly string[];
}

export const TEXT_SURFACES: readonly TextSurface[] = [
  // The message column: messages, names, times, links, headings, reactions.
  { surface: '--bg-chat', texts: ['--text-normal', '--text-body', '--text-muted', '--text-faint', '--text-link', '--header-1', '--header-2', '--name-none', '--int-normal', '--rx-ink', '--accent-ink', '--online-ink', '--idle-ink', '--dnd-ink'] },
  { surface: '--mention-bg', texts: ['--text-body', '--mention-time', '--name-none'] },
  { surface: '--bg-plate', texts: ['--text-body', '--text-faint-plate'] },
  { surface: '--chip-link-bg', beneath: '--bg-chat', texts: ['--chip-link-ink'] },
  // The channel list, the member list and the title bar's tabs.
  { surface: '--bg-side', texts: ['--text-normal', '--text-muted', '--ch-idle', '--int-normal', '--int-hover', '--header-2'] },
  { surface: '--bg-side-alt', texts: ['--text-normal', '--text-muted', '--header-1'] },
  { surface: '--bg-members', texts: ['--text-normal', '--text-muted', '--name-none'] },
  { surface: '--bg-strip', texts: ['--rail-ink'] },
  { surface: '--tile-empty', texts: ['--rail-ink'] },
  // The message box and the fields.
  { surface: '--bg-input', texts: ['--text-normal', '--text-muted'] },
  // Menus, dialogs, pop-ups and tooltips.
  { surface: '--bg-float', texts: ['--text-normal', '--text-muted', '--header-1'] },
  { surface: '--tip-bg', texts: ['--tip-ink'] },
  // Filled buttons and counters.
  { surface: '--amber', texts: ['--amber-ink'] },
  { surface: '--send-fill', texts: ['--send-ink'] },
  { surface: '--danger-fill', texts: ['--danger-ink'] },
  { surface: '--unread', texts: ['--unread-ink'] },
];

export interface ContrastPair {
  palette: string;
  text: string;
  surface: string;
  ratio: number;
}

/** Relative luminance of an opaque sRGB colour (WCAG 2.1). */
export function luminance({ r, g, b }: Rgba): number {
  const linear = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

/** `top` laid over an opaque `bottom`. */
export function over(top: Rgba, bottom: Rgba): Rgba {
  const a = top.a;
  return { r: top.r * a + bottom.r * (1 - a), g: top.g * a + bottom.g * (1 - a), b: top.b * a + bottom.b * (1 - a), a: 1 };
}

/** The contrast ratio of a text colour on a surface colour, 1 to 21 (translucent text is laid over the surface). */
export function contrastRatio(text: Rgba, surface: Rgba): number {
  const bottom = over(surface, { r: 0, g: 0, b: 0, a: 1 });
  const a = luminance(over(text, bottom));
  const b = luminance(bottom);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

/** Every palette with a rule of its own, and the root rule's. */
export const CONTRAST_PALETTES: readonly string[] = [BASE_PALETTE_ID, ...PALETTE_IDS];

/** The pairs of one palette, from the tokens' literal values under it. */
export function paletteContrast(palette: string): ContrastPair[] {
  const tokens = effectiveTokens(palette);
  const colour = (name: string) => evaluateColor(`var(${name})`, (ref) => tokens.get(ref));
  const pairs: ContrastPair[] = [];
  for (const { surface, beneath, texts } of TEXT_SURFACES) {
    let ground = colour(surface);
    if (ground.a < 1) ground = over(ground, beneath ? over(colour(beneath), { r: 0, g: 0, b: 0, a: 1 }) : colour('--bg-chat'));
    for (const text of texts) pairs.push({ palette, text, surface, ratio: contrastRatio(colour(text), ground) });
  }
  return pairs;
}

/** The pairs under the text ratio, over every palette. */
export function contrastShortfalls(palettes: readonly string[] = CONTRAST_PALETTES): ContrastPair[] {
  return palettes.flatMap(paletteContrast).filter((pair) => pair.ratio < TEXT_CONTRAST);
}

/** The benchmark's line: how many pairs fall short, and which. */
export function contrastFigure(shortfalls: readonly ContrastPair[]): string {
  const list = shortfalls.map((pair) => `${pair.palette} ${pair.text} on ${pair.surface} ${pair.ratio.toFixed(2)}`).join('; ');
  return `[bench] contrast: ${shortfalls.length} pairs under ${TEXT_CONTRAST}:1 (${list || 'none'})`;
}
