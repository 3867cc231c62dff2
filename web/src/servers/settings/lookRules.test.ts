import { beforeAll, describe, expect, it } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import {
  clampLockdownMinutes,
  cleanEmojiName,
  emojiFileRefusal,
  isLottieAddress,
  stickerFileRefusal,
  suggestEmojiName,
  suggestStickerName,
  tagChipColors,
  tagIconRefusal,
} from './lookRules.ts';

beforeAll(() => activateBaseLocale());

const KB = 1000;
const MB = 1000 * KB;

describe('upload checks', () => {
  it.each([
    ['a 300 KB PNG', 'image/png', 300 * KB, 'Emoji file must be under 256KB', null],
    ['a 9 MB GIF', 'image/gif', 9 * MB, null, null],
    ['an 11 MB GIF', 'image/gif', 11 * MB, 'Animated emoji must be under 10MB', 'Animated sticker must be under 10MB'],
    ['a 600 KB WebP', 'image/webp', 600 * KB, 'Emoji file must be under 256KB', 'Sticker file must be under 512KB'],
    ['a Lottie file', 'application/json', 10 * KB, 'Only PNG, GIF, JPEG, and WebP files are allowed', null],
    ['a JPEG', 'image/jpeg', 10 * KB, null, 'Only PNG, GIF, WebP, APNG, or Lottie JSON files are allowed'],
    ['an SVG', 'image/svg+xml', 1 * KB, 'Only PNG, GIF, JPEG, and WebP files are allowed', 'Only PNG, GIF, WebP, APNG, or Lottie JSON files are allowed'],
  ])('%s', (_name, type, size, asEmoji, asSticker) => {
    expect(emojiFileRefusal({ type, size })).toBe(asEmoji);
    expect(stickerFileRefusal({ type, size })).toBe(asSticker);
  });

  it('refuses a tag icon over 2 MiB', () => {
    expect(tagIconRefusal({ type: 'image/png', size: 3 * MB })).toBe('Icon must be under 2MB');
    expect(tagIconRefusal({ type: 'image/png', size: 2 * 1024 * 1024 })).toBeNull();
  });
});

describe('names', () => {
  it('suggests from a file of two words and an exclamation mark', () => {
    expect(suggestEmojiName('party time!.png')).toBe('party_time_');
    expect(suggestStickerName('party time!.png')).toBe('party time');
  });

  it('cuts and cleans', () => {
    expect(suggestEmojiName(`${'a'.repeat(40)}.gif`)).toHaveLength(32);
    expect(cleanEmojiName('  ')).toBe('__');
    expect(cleanEmojiName('ok-go')).toBe('ok_go');
  });

  it.each([
    ['https://x.test/files/expressions/abc.json', true],
    ['https://x.test/files/expressions/abc.JSON?x=1', true],
    ['https://x.test/files/expressions/abc.png?f=.json', false],
    ['https://x.test/files/json', false],
  ])('Lottie address %s', (url, lottie) => {
    expect(isLottieAddress(url)).toBe(lottie);
  });
});

describe('lockdown length', () => {
  it.each([
    [0, 1],
    [-5, 1],
    [Number.NaN, 1],
    [10, 10],
    [720, 720],
    [5000, 720],
  ])('%s minutes → %s', (given, used) => {
    expect(clampLockdownMinutes(given)).toBe(used);
  });
});

describe('tag chip', () => {
  it.each([
    ['#dc4a50', { color: '#dc4a50', background: 'rgba(220,74,80,0.16)' }],
    ['#fff', { color: '#ffffff', background: 'rgba(255,255,255,0.16)' }],
    ['not a colour', null],
  ])('%s', (given, expected) => {
    expect(tagChipColors(given)).toEqual(expected);
  });
});
