// The standard emoji the picker offers: built once, when the module loads,
// from the emoji data set's categories in their order, keeping only emoji
// whose first skin has a unified code and a native character that the atlas
// index holds. Also where an emoji's picture lies in the atlas sheets.
import type { EmojiMartData } from '@emoji-mart/data';
import data from '@emoji-mart/data/sets/15/native.json';
import { ATLAS_BASE, ATLAS_TONES } from './atlasIndex.ts';

export const CATEGORY_ORDER = ['people', 'nature', 'foods', 'activity', 'places', 'objects', 'symbols', 'flags'] as const;
export type CategoryId = (typeof CATEGORY_ORDER)[number];

export interface StandardEmoji {
  id: string;
  name: string;
  unified: string;
  /** The first six skins' characters when the emoji has six or more skins, else the first skin's. */
  natives: readonly string[];
  toneable: boolean;
  keywords: readonly string[];
  aliases: readonly string[];
  category: CategoryId;
}

const MAX_ALIAS_LENGTH = 20;

function buildCatalogue(set: EmojiMartData): StandardEmoji[] {
  const aliasesOf = new Map<string, string[]>();
  for (const [alias, id] of Object.entries(set.aliases ?? {})) {
    if (alias.length > MAX_ALIAS_LENGTH) continue;
    const list = aliasesOf.get(id) ?? [];
    list.push(alias);
    aliasesOf.set(id, list);
  }
  const out: StandardEmoji[] = [];
  for (const category of CATEGORY_ORDER) {
    const entry = set.categories.find((c) => c.id === category);
    for (const id of entry?.emojis ?? []) {
      const emoji = set.emojis[id];
      const first = emoji?.skins[0];
      if (!first?.unified || !first.native) continue;
      const unified = first.unified.toLowerCase();
      if (ATLAS_BASE.slots[unified] === undefined) continue;
      const toneable = emoji.skins.length >= 6;
      out.push({
        id,
        name: emoji.name,
        unified,
        natives: toneable ? emoji.skins.slice(0, 6).map((skin) => skin.native) : [first.native],
        toneable,
        keywords: emoji.keywords ?? [],
        aliases: aliasesOf.get(id) ?? [],
        category,
      });
    }
  }
  return out;
}

export const STANDARD_EMOJI: readonly StandardEmoji[] = buildCatalogue(data as unknown as EmojiMartData);
const byId = new Map(STANDARD_EMOJI.map((emoji) => [emoji.id, emoji]));

export function standardEmojiById(id: string): StandardEmoji | undefined {
  return byId.get(id);
}

/** The character handed out for a standard emoji in a tone (0 to 5): only toneable emoji take it. */
export function nativeInTone(emoji: StandardEmoji, tone: number): string {
  if (!emoji.toneable) return emoji.natives[0];
  return emoji.natives[tone] || emoji.natives[0];
}

export const ATLAS_CELL = 32;
export const ATLAS_BASE_FILE = '/emoji-atlas.png';
export const ATLAS_TONES_FILE = '/emoji-atlas-tones.png';

export interface AtlasPicture {
  /** "/emoji-atlas.png" or "/emoji-atlas-tones.png". */
  sheet: string;
  /** The cell's top-left corner in 1x pixels. */
  x: number;
  y: number;
  /** The sheet's size in 1x pixels (the background size). */
  width: number;
  height: number;
}

/**
 * Where an emoji's picture lies: the tone sheet's cell for a tone above 0 when
 * the code has tone slots, else the base sheet's cell (the corner for a code
 * missing from the index).
 */
export function atlasPicture(unified: string, tone: number): AtlasPicture {
  const code = unified.toLowerCase();
  const toneSlots = tone > 0 ? ATLAS_TONES.slots[code] : undefined;
  const toneSlot = toneSlots?.[tone - 1];
  if (toneSlot !== undefined) {
    return {
      sheet: ATLAS_TONES_FILE,
      x: (toneSlot % ATLAS_TONES.cols) * ATLAS_CELL,
      y: Math.floor(toneSlot / ATLAS_TONES.cols) * ATLAS_CELL,
      width: ATLAS_TONES.cols * ATLAS_CELL,
      height: ATLAS_TONES.rows * ATLAS_CELL,
    };
  }
  const slot = ATLAS_BASE.slots[code];
  return {
    sheet: ATLAS_BASE_FILE,
    x: slot === undefined ? 0 : (slot % ATLAS_BASE.cols) * ATLAS_CELL,
    y: slot === undefined ? 0 : Math.floor(slot / ATLAS_BASE.cols) * ATLAS_CELL,
    width: ATLAS_BASE.cols * ATLAS_CELL,
    height: ATLAS_BASE.rows * ATLAS_CELL,
  };
}

/** The "@2x" file of a sheet. */
export function retinaFile(sheet: string): string {
  return sheet.replace(/\.png$/, '@2x.png');
}

/**
 * Inline style of an atlas picture drawn `size` px wide. Inline styles escape
 * the CSS build's lowering, so the resolution set is written in the prefixed
 * form that every supported engine reads.
 */
export function atlasStyle(picture: AtlasPicture, size = ATLAS_CELL): Record<string, string> {
  const scale = size / ATLAS_CELL;
  return {
    width: `${size}px`,
    height: `${size}px`,
    backgroundImage: `-webkit-image-set(url("${picture.sheet}") 1x, url("${retinaFile(picture.sheet)}") 2x)`,
    backgroundSize: `${picture.width * scale}px ${picture.height * scale}px`,
    backgroundPosition: `-${picture.x * scale}px -${picture.y * scale}px`,
    backgroundRepeat: 'no-repeat',
  };
}
