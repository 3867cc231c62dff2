// Standard emoji by shortcode: every id and alias of the emoji data set the
// picker uses, each to the emoji of its default skin, and the five toned
// variants of those that have skin tones. The tables are built once, on the
// first lookup.
import type { EmojiMartData } from '@emoji-mart/data';
import data from '@emoji-mart/data/sets/15/native.json';

let shortcodes: Map<string, string> | null = null;
let toned: Map<string, readonly string[]> | null = null;

function build(): void {
  const set = data as unknown as EmojiMartData;
  shortcodes = new Map();
  toned = new Map();
  const add = (name: string, id: string) => {
    const emoji = set.emojis[id];
    if (!emoji || emoji.skins.length === 0) return;
    shortcodes!.set(name, emoji.skins[0].native);
    if (emoji.skins.length > 1) toned!.set(name, emoji.skins.slice(1, 6).map((skin) => skin.native));
  };
  for (const id of Object.keys(set.emojis)) add(id, id);
  for (const [alias, id] of Object.entries(set.aliases)) add(alias, id);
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
