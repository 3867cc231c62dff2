// Users, servers and applications as pictures: the generated default avatar,
// presence status helpers, and the letter tile's hue and initial. No React.
import { t } from '@lingui/core/macro';
import { createAvatar } from '@dicebear/core';
import * as adventurerNeutral from '@dicebear/adventurer-neutral';
import { formatColor, oklch } from '../styles/color.ts';
import type { StatusType } from '../../core/presence.ts';

// --- name hue and initial ---

/** FNV-1a over the UTF-16 code units of the text ("?" when empty), modulo 360. */
export function nameHue(text: string | null | undefined): number {
  const source = text ? text : '?';
  let hash = 2166136261;
  for (let i = 0; i < source.length; i++) {
    hash ^= source.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash % 360;
}

/** The upper-cased first code point of the trimmed name, "?" when empty. */
export function nameInitial(text: string | null | undefined): string {
  const trimmed = (text ?? '').trim();
  if (!trimmed) return '?';
  const first = String.fromCodePoint(trimmed.codePointAt(0) as number);
  return first.toUpperCase();
}

const DEFAULT_HUE = 250;

/** The letter tile's colours for a hue, dark and light, as the tile's style properties. */
export function letterTileStyle(hue: number = DEFAULT_HUE, side?: number): Record<string, string> {
  const style: Record<string, string> = {
    '--h': String(hue),
    '--ini-bg': formatColor(oklch(0.34, 0.045, hue)),
    '--ini-ink': formatColor(oklch(0.87, 0.05, hue)),
    '--ini-bg-light': formatColor(oklch(0.91, 0.035, hue)),
    '--ini-ink-light': formatColor(oklch(0.42, 0.08, hue)),
  };
  if (side !== undefined) style['--s'] = `${side}px`;
  return style;
}

/** A profile's banner colour when it has no banner image. */
export function bannerColor(hue: number): string {
  return formatColor(oklch(0.4, 0.07, hue));
}

// --- default avatars ---

const AVATAR_BACKGROUNDS = ['b6e3f4', 'c0aede', 'd1d4f9', 'ffd5dc', 'ffdfbf'];
export const DEFAULT_AVATAR_CACHE_SIZE = 500;
const avatarCache = new Map<string, string>();
const SVG_URI = 'data:image/svg+xml;utf8,';

/** The generated picture for a seed, as an SVG data address; the same seed always gives the same picture. */
export function getDefaultAvatar(seed: string | null | undefined): string {
  const key = seed ? seed : 'default';
  const hit = avatarCache.get(key);
  if (hit !== undefined) {
    avatarCache.delete(key);
    avatarCache.set(key, hit);
    return hit;
  }
  const svg = createAvatar(adventurerNeutral, { seed: key, backgroundColor: AVATAR_BACKGROUNDS }).toString();
  const uri = `${SVG_URI}${encodeURIComponent(svg)}`;
  avatarCache.set(key, uri);
  if (avatarCache.size > DEFAULT_AVATAR_CACHE_SIZE) {
    const oldest = avatarCache.keys().next().value as string;
    avatarCache.delete(oldest);
  }
  return uri;
}

const bitmapCache = new Map<string, string>();
const bitmapsDrawing = new Set<string>();
const bitmapKey = (seed: string | null | undefined, side: number) => `${side}:${seed ? seed : 'default'}`;

/**
 * The generated picture for a seed drawn as a PNG `side` device pixels square,
 * once `drawDefaultAvatars` has made it. A page draws a bitmap far more cheaply
 * than the vector picture, whose every copy is a document of its own.
 */
export function defaultAvatarBitmap(seed: string | null | undefined, side: number): string | undefined {
  return bitmapCache.get(bitmapKey(seed, side));
}

/**
 * Draws the generated pictures for some seeds into PNGs `side` device pixels
 * square, all from one picture that holds them side by side (one document for
 * the lot); settles when they are made or cannot be.
 */
export function drawDefaultAvatars(seeds: readonly (string | null | undefined)[], side: number): Promise<void> {
  if (typeof document === 'undefined' || typeof Image === 'undefined') return Promise.resolve();
  const keys = [...new Set(seeds.map((seed) => bitmapKey(seed, side)))].filter((key) => !bitmapCache.has(key) && !bitmapsDrawing.has(key));
  const image = new Image();
  if (keys.length === 0 || typeof image.decode !== 'function') return Promise.resolve();
  const cells = keys.map((key, i) => {
    const svg = decodeURIComponent(getDefaultAvatar(key.slice(key.indexOf(':') + 1)).slice(SVG_URI.length));
    const open = svg.indexOf('>') + 1;
    return `${svg.slice(0, open).replace('<svg ', `<svg x="${i * 400}" y="0" width="400" height="400" `)}${svg.slice(open)}`;
  });
  for (const key of keys) bitmapsDrawing.add(key);
  image.src = `${SVG_URI}${encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" width="${side * keys.length}" height="${side}" viewBox="0 0 ${400 * keys.length} 400">${cells.join('')}</svg>`,
  )}`;
  return image
    .decode()
    .then(() => {
      // The vector picture is drawn once; each cell is then copied out of that bitmap.
      const strip = document.createElement('canvas');
      strip.width = side * keys.length;
      strip.height = side;
      const stripContext = strip.getContext('2d');
      if (!stripContext) return;
      stripContext.drawImage(image, 0, 0, strip.width, side);
      const canvas = document.createElement('canvas');
      canvas.width = side;
      canvas.height = side;
      const context = canvas.getContext('2d');
      if (!context) return;
      keys.forEach((key, i) => {
        context.clearRect(0, 0, side, side);
        context.drawImage(strip, i * side, 0, side, side, 0, 0, side, side);
        bitmapCache.set(key, canvas.toDataURL('image/png'));
        if (bitmapCache.size > DEFAULT_AVATAR_CACHE_SIZE) bitmapCache.delete(bitmapCache.keys().next().value as string);
      });
    })
    .catch(() => undefined)
    .finally(() => keys.forEach((key) => bitmapsDrawing.delete(key)));
}

/** For tests: which seeds the cache holds, least recently used first. */
export function defaultAvatarSeeds(): string[] {
  return [...avatarCache.keys()];
}

// --- user-like records and presence ---

export interface UserLike {
  avatarUrl?: string | null;
  senderAvatar?: string | null;
  senderId?: string | null;
  $id?: string | null;
  id?: string | null;
  senderName?: string | null;
  name?: string | null;
  username?: string | null;
  statusType?: string | null;
  status?: string | null;
  isOnline?: boolean | null;
  lastSeen?: string | null;
}

export type ResolvedStatus = 'online' | 'idle' | 'dnd' | 'offline';

export function avatarPicture(user: UserLike | null | undefined): string | null {
  return user?.avatarUrl || user?.senderAvatar || null;
}

export function avatarSeed(user: UserLike | null | undefined): string {
  return user?.senderId || user?.$id || user?.id || user?.senderName || user?.name || user?.username || 'default';
}

const PRESENCE_STATUSES = new Set(['online', 'idle', 'dnd']);

export function resolveStatus(presence?: UserLike | null, user?: UserLike | null): ResolvedStatus {
  const source = presence ?? user;
  if (!source) return 'offline';
  const status = source.statusType || source.status || '';
  if (status === 'invisible') return 'offline';
  const known = PRESENCE_STATUSES.has(status);
  const online = source.isOnline === undefined || source.isOnline === null ? known : source.isOnline === true;
  if (!online) return 'offline';
  return known ? (status as ResolvedStatus) : 'online';
}

export interface StatusInfo {
  dotClass: string;
  label: string;
}

/** The dot class and label of a status; anything unknown reads as offline. */
export function statusInfo(status: StatusType | string | null | undefined): StatusInfo {
  switch (status) {
    case 'online':
      return { dotClass: 'bg-online', label: t`Online` };
    case 'idle':
      return { dotClass: 'bg-idle', label: t`Idle` };
    case 'dnd':
      return { dotClass: 'bg-dnd', label: t`Do Not Disturb` };
    default:
      return { dotClass: 'bg-offline', label: t`Offline` };
  }
}

export function statusDotClass(status: StatusType | string | null | undefined): string {
  return statusInfo(status).dotClass;
}

export function isUserActive(presence?: UserLike | null, user?: UserLike | null): boolean {
  return resolveStatus(presence, user) !== 'offline';
}

const RECENTLY_SEEN_MS = 300_000;

export interface PresenceSummary extends StatusInfo {
  active: boolean;
}

/** A user counts as idle for five minutes after they were last seen, when no live presence says otherwise. */
export function presenceSummary(
  user: UserLike | null | undefined,
  presence: UserLike | null | undefined,
  now: number = Date.now(),
): PresenceSummary {
  const status = resolveStatus(presence, user);
  if (status !== 'offline') return { ...statusInfo(status), active: true };
  const seen = user?.lastSeen ? Date.parse(user.lastSeen) : NaN;
  if (!presence && Number.isFinite(seen) && now - seen < RECENTLY_SEEN_MS) {
    return { ...statusInfo('idle'), active: true };
  }
  return { ...statusInfo('offline'), active: false };
}
