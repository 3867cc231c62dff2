// The rules of the look and invite tabs: which emoji, sticker and tag icon
// files are taken, the names suggested from a file, and the lockdown's length.
import { t } from '@lingui/core/macro';
import { evaluateColor, formatColor, mix } from '../../shell/styles/color.ts';

const KIB = 1024;
const MIB = 1024 * KIB;

export const NAME_MAX = 32;
export const STICKER_DESC_MAX = 100;
export const TAG_NAME_MAX = 6;
export const TAG_ICON_MAX_BYTES = 2 * MIB;
export const ANIMATED_MAX_BYTES = 10 * MIB;
export const EMOJI_MAX_BYTES = 256 * KIB;
export const STICKER_MAX_BYTES = 512 * KIB;

export const EMOJI_TYPES = ['image/png', 'image/gif', 'image/jpeg', 'image/webp'];
export const STICKER_TYPES = ['image/png', 'image/gif', 'image/webp', 'image/apng', 'application/json'];
export const TAG_ICON_ACCEPT = 'image/png,image/jpeg,image/gif,image/webp';

interface FileFacts {
  type: string;
  size: number;
}

/** Why the file is no emoji, or null when it may be one. */
export function emojiFileRefusal(file: FileFacts): string | null {
  if (!EMOJI_TYPES.includes(file.type)) return t`Only PNG, GIF, JPEG, and WebP files are allowed`;
  if (file.type === 'image/gif') return file.size > ANIMATED_MAX_BYTES ? t`Animated emoji must be under 10MB` : null;
  return file.size > EMOJI_MAX_BYTES ? t`Emoji file must be under 256KB` : null;
}

/** Why the file is no sticker, or null when it may be one. */
export function stickerFileRefusal(file: FileFacts): string | null {
  if (!STICKER_TYPES.includes(file.type)) return t`Only PNG, GIF, WebP, APNG, or Lottie JSON files are allowed`;
  if (file.type === 'image/gif') return file.size > ANIMATED_MAX_BYTES ? t`Animated sticker must be under 10MB` : null;
  return file.size > STICKER_MAX_BYTES ? t`Sticker file must be under 512KB` : null;
}

export function tagIconRefusal(file: FileFacts): string | null {
  return file.size > TAG_ICON_MAX_BYTES ? t`Icon must be under 2MB` : null;
}

const baseName = (fileName: string) => fileName.replace(/\.[^.]*$/, '');

/** An emoji name: every character but letters, digits and underscores becomes "_", at most 32. */
export const cleanEmojiName = (name: string): string => name.replace(/[^A-Za-z0-9_]/g, '_').slice(0, NAME_MAX);

export const suggestEmojiName = (fileName: string): string => cleanEmojiName(baseName(fileName));

/** A sticker name from a file: letters, digits, underscores and spaces kept, the rest dropped, at most 32. */
export const suggestStickerName = (fileName: string): string => baseName(fileName).replace(/[^A-Za-z0-9_ ]/g, '').slice(0, NAME_MAX);

/** A sticker is Lottie when its address path ends in ".json". */
export function isLottieAddress(url: string): boolean {
  try {
    return new URL(url, 'http://local.invalid').pathname.toLowerCase().endsWith('.json');
  } catch {
    return false;
  }
}

export const LOCKDOWN_MIN_MINUTES = 1;
export const LOCKDOWN_MAX_MINUTES = 720;

/** The lockdown's minutes: a whole number from 1 to 720 (anything unreadable is 1). */
export function clampLockdownMinutes(value: number): number {
  if (!Number.isFinite(value)) return LOCKDOWN_MIN_MINUTES;
  return Math.min(LOCKDOWN_MAX_MINUTES, Math.max(LOCKDOWN_MIN_MINUTES, Math.round(value)));
}

/**
 * A tag chip's colours: the text in the tag's colour on that colour mixed at
 * 16 % with transparency, worked out here because the desktop engine's
 * stylesheets know no color-mix(). A colour it cannot read gives no colours.
 */
export function tagChipColors(color: string): { color: string; background: string } | null {
  try {
    const base = evaluateColor(color.trim());
    return { color: formatColor(base), background: formatColor(mix('srgb', base, 16, { r: 0, g: 0, b: 0, a: 0 }, 84)) };
  } catch {
    return null;
  }
}
