// Standard emoji by shortcode: every id and alias of the emoji data set the
// picker uses, each to the emoji of its default skin, and the five toned
// variants of those that have skin tones. The tables are built once, on the
// first lookup, from the generated shortcode table (the data set's names and
// characters alone, small enough for the message renderer's first paint).
import { SHORTCODE_ALIASES, SHORTCODE_SKINS } from './shortcodeTable.ts';

let shortcodes: Map<string, string> | null = null;
let toned: Map<string, readonly string[]> | null = null;

function build(): void {
  const skinsOf = new Map<string, string[]>();
  for (const line of SHORTCODE_SKINS.split('\n')) {
    const [id, ...skins] = line.split(' ');
    if (id && skins.length > 0) skinsOf.set(id, skins);
  }
  shortcodes = new Map();
  toned = new Map();
  const add = (name: string, id: string) => {
    const skins = skinsOf.get(id);
    if (!skins) return;
    shortcodes!.set(name, skins[0]);
    if (skins.length > 1) toned!.set(name, skins.slice(1, 6));
  };
  for (const id of skinsOf.keys()) add(id, id);
  for (const line of SHORTCODE_ALIASES.split('\n')) {
    const [alias, id] = line.split(' ');
    if (alias && id) add(alias, id);
  }
}

/** Shortcode name (without colons) to the emoji of its default skin. */
export function emojiShortcodes(): ReadonlyMap<string, string> {
  if (!shortcodes) build();
  return shortcodes!;
}

/** Shortcode name to its five toned variants, lightest first. */
export function skinToneShortcodes(): ReadonlyMap<string, readonly string[]> {
  if (!toned) build();
  return toned!;
}

/** The emoji of a shortcode, toned (1 to 5) when a tone is asked for and it has tones; null when unknown. */
export function emojiForShortcode(name: string, tone?: number): string | null {
  const base = emojiShortcodes().get(name);
  if (base === undefined) return null;
  if (tone !== undefined && tone >= 1 && tone <= 5) return skinToneShortcodes().get(name)?.[tone - 1] ?? base;
  return base;
}
