// @vitest-environment node
// The generated shortcode table against the emoji data set it was made from.
import { describe, expect, it } from 'vitest';
import type { EmojiMartData } from '@emoji-mart/data';
import data from '@emoji-mart/data/sets/15/native.json';
import { emojiForShortcode, emojiShortcodes, skinToneShortcodes } from './shortcodes.ts';

describe('emoji shortcodes', () => {
  it('map every id and alias of the data set to its default skin and its toned variants', () => {
    const set = data as unknown as EmojiMartData;
    const base = new Map<string, string>();
    const toned = new Map<string, readonly string[]>();
    const add = (name: string, id: string) => {
      const skins = set.emojis[id]?.skins ?? [];
      if (skins.length === 0) return;
      base.set(name, skins[0].native);
      if (skins.length > 1) toned.set(name, skins.slice(1, 6).map((skin) => skin.native));
    };
    for (const id of Object.keys(set.emojis)) add(id, id);
    for (const [alias, id] of Object.entries(set.aliases)) add(alias, id);
    expect(base.size).toBeGreaterThan(1800);
    expect(new Map(emojiShortcodes())).toEqual(base);
    expect(new Map(skinToneShortcodes())).toEqual(toned);
  });

  it.each([
    ['+1', undefined, '👍'],
    ['thumbsup', 3, '👍🏽'],
    ['smile', 2, '😄'],
    ['flag-us', undefined, '🇺🇸'],
    ['no_such_emoji', undefined, null],
  ])('%s in tone %s is %s', (name, tone, expected) => {
    expect(emojiForShortcode(name, tone)).toBe(expected);
  });
});
