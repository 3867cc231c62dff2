/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, it } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import {
  DEFAULT_AVATAR_CACHE_SIZE,
  defaultAvatarSeeds,
  getDefaultAvatar,
  letterTileStyle,
  nameHue,
  nameInitial,
  presenceSummary,
  resolveStatus,
  statusInfo,
} from './avatar.ts';

beforeAll(() => activateBaseLocale());

/** FNV-1a written out the long way, over UTF-16 code units, as the reference. */
function referenceHue(text: string): number {
  let h = 2166136261n;
  for (const unit of Array.from({ length: text.length }, (_, i) => text.charCodeAt(i))) {
    h ^= BigInt(unit);
    h = (h * 16777619n) % 2n ** 32n;
  }
  return Number(h % 360n);
}

describe('nameHue', () => {
  it.each([
    ['?', referenceHue('?')],
    ['', referenceHue('?')],
    ['a', referenceHue('a')],
    ['Velmor', referenceHue('Velmor')],
    ['Zoë', referenceHue('Zoë')],
    // Outside the Basic Multilingual Plane: both surrogate halves are hashed.
    ['😀 party', referenceHue('\ud83d\ude00 party')],
    ['𝔘nicode', referenceHue('𝔘nicode')],
  ])('%j has hue %i', (name, hue) => {
    expect(nameHue(name)).toBe(hue);
    expect(hue).toBeGreaterThanOrEqual(0);
    expect(hue).toBeLessThan(360);
  });

  it('gives the empty text and "?" the same hue, and a missing name too', () => {
    expect(nameHue('')).toBe(nameHue('?'));
    expect(nameHue(undefined)).toBe(nameHue('?'));
  });
});

describe('nameInitial', () => {
  it.each([
    ['  élodie', 'É'],
    ['bob', 'B'],
    ['𝔘nicode', '𝔘'],
    ['👩‍👩‍👧 family', '👩'],
    ['', '?'],
    ['   ', '?'],
    [null, '?'],
  ])('%j starts with %j', (name, initial) => {
    expect(nameInitial(name)).toBe(initial);
  });
});

describe('presence status', () => {
  it.each([
    [{ isOnline: false, statusType: 'dnd' }, 'offline'],
    [{ statusType: 'idle' }, 'idle'],
    [{ isOnline: true }, 'online'],
    [{ isOnline: true, statusType: 'invisible' }, 'offline'],
    [{ isOnline: null, status: 'dnd' }, 'dnd'],
    [{ isOnline: true, statusType: 'busy' }, 'online'],
    [{ statusType: 'offline' }, 'offline'],
  ])('%j resolves to %s', (user, status) => {
    expect(resolveStatus(null, user)).toBe(status);
  });

  it('prefers the live presence over the record', () => {
    expect(resolveStatus({ isOnline: true, statusType: 'dnd' }, { isOnline: false })).toBe('dnd');
    expect(resolveStatus(null, null)).toBe('offline');
    expect(statusInfo('dnd')).toEqual({ dotClass: 'bg-dnd', label: 'Do Not Disturb' });
    expect(statusInfo('invisible')).toEqual({ dotClass: 'bg-offline', label: 'Offline' });
    expect(statusInfo('whatever').dotClass).toBe('bg-offline');
  });

  it('counts a user seen four minutes ago as idle unless a live presence says offline', () => {
    const now = Date.parse('2025-03-01T12:00:00Z');
    const user = { isOnline: false, lastSeen: '2025-03-01T11:56:00Z' };
    expect(presenceSummary(user, null, now)).toEqual({ dotClass: 'bg-idle', label: 'Idle', active: true });
    expect(presenceSummary(user, { isOnline: false }, now)).toEqual({ dotClass: 'bg-offline', label: 'Offline', active: false });
    expect(presenceSummary({ ...user, lastSeen: '2025-03-01T11:50:00Z' }, null, now).active).toBe(false);
  });
});

describe('default avatars', () => {
  it('are SVG data addresses, the same for the same seed, "default" for an empty one', () => {
    const a = getDefaultAvatar('user-1');
    expect(a.startsWith('data:image/svg+xml;utf8,')).toBe(true);
    expect(decodeURIComponent(a.slice('data:image/svg+xml;utf8,'.length))).toMatch(/^<svg/);
    expect(getDefaultAvatar('user-1')).toBe(a);
    expect(getDefaultAvatar('')).toBe(getDefaultAvatar('default'));
    expect(getDefaultAvatar('user-2')).not.toBe(a);
  });

  it('evict the least recently used seed, not the first inserted', () => {
    getDefaultAvatar('first');
    for (let i = 0; i < DEFAULT_AVATAR_CACHE_SIZE - 1; i++) getDefaultAvatar(`fill-${i}`);
    getDefaultAvatar('first'); // used again: now the most recent
    const oldest = defaultAvatarSeeds()[0];
    getDefaultAvatar('one-more');
    const seeds = defaultAvatarSeeds();
    expect(seeds).toHaveLength(DEFAULT_AVATAR_CACHE_SIZE);
    expect(seeds).toContain('first');
    expect(seeds).not.toContain(oldest);
  });
});

describe('letter tile', () => {
  it('computes its colours from the hue; the stylesheet falls back to hue 250', () => {
    const globalCss = readFileSync(`${process.cwd()}/src/shell/styles/global.css`, 'utf8');
    const tile = letterTileStyle(250);
    for (const name of ['--ini-bg', '--ini-ink', '--ini-bg-light', '--ini-ink-light']) {
      expect(globalCss).toContain(`var(${name}, ${tile[name]})`);
    }
    expect(letterTileStyle(10, 46)['--s']).toBe('46px');
    expect(letterTileStyle(10)['--ini-bg']).not.toBe(tile['--ini-bg']);
  });
});
