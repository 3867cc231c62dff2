// The rules of message cards, without the page: safe links, media sources, size fitting, the
// embeddable video hosts and their autoplay address, the card for a type, and the state of a
// play invite from its age and the inviter's presence.
import type { Embed } from '../../core/records/index.ts';

/** An absolute http(s) address as text, or null for anything else (scripts, data, relative). */
export function safeHttpUrl(url: unknown): string | null {
  if (typeof url !== 'string' || url.trim() === '') return null;
  try {
    const parsed = new URL(url.trim());
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : null;
  } catch {
    return null;
  }
}

export interface MediaObject {
  url?: unknown;
  proxy_url?: unknown;
  width?: unknown;
  height?: unknown;
}

export function asMedia(value: unknown): MediaObject | null {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as MediaObject) : null;
}

/** The addresses to try for a media object: its proxy first, then its own; only safe ones. */
export function mediaSources(media: unknown): string[] {
  const object = asMedia(media);
  if (!object) return [];
  const list = [safeHttpUrl(object.proxy_url), safeHttpUrl(object.url)].filter((url): url is string => Boolean(url));
  return [...new Set(list)];
}

export function mediaSource(media: unknown): string | null {
  return mediaSources(media)[0] ?? null;
}

export interface Size {
  width: number;
  height: number;
}

/** Scales a size into the box without enlarging it; null when the size is unknown. */
export function fitSize(width: unknown, height: unknown, maxWidth: number, maxHeight: number): Size | null {
  const w = Number(width);
  const h = Number(height);
  if (!Number.isFinite(w) || !Number.isFinite(h) || w <= 0 || h <= 0) return null;
  const scale = Math.min(maxWidth / w, maxHeight / h, 1);
  return { width: Math.round(w * scale), height: Math.round(h * scale) };
}

export function mediaSize(media: unknown): { width: unknown; height: unknown } {
  const object = asMedia(media);
  return { width: object?.width, height: object?.height };
}

/** The host of an address without a leading "www.", or null. */
export function hostOf(url: unknown): string | null {
  const safe = safeHttpUrl(url);
  if (!safe) return null;
  return new URL(safe).hostname.replace(/^www\./, '');
}

/** Whether a video address is a player page that may be framed (by its parsed host and path). */
export function isEmbeddableVideo(url: unknown): boolean {
  const safe = safeHttpUrl(url);
  if (!safe) return false;
  const { hostname, pathname } = new URL(safe);
  const host = hostname.toLowerCase();
  if ((host === 'youtube.com' || host === 'www.youtube.com' || host === 'youtube-nocookie.com' || host === 'www.youtube-nocookie.com') && pathname.startsWith('/embed/')) return true;
  if (host === 'player.vimeo.com' && pathname.startsWith('/video/')) return true;
  if (host === 'player.twitch.tv') return true;
  if (host === 'clips.twitch.tv' && pathname.startsWith('/embed')) return true;
  return false;
}

/** The address with "autoplay=1" added as a query parameter. */
export function withAutoplay(url: string): string {
  const hash = url.indexOf('#');
  const base = hash >= 0 ? url.slice(0, hash) : url;
  const tail = hash >= 0 ? url.slice(hash) : '';
  return `${base}${base.includes('?') ? '&' : '?'}autoplay=1${tail}`;
}

export type CardKind = 'image' | 'video' | 'gifv' | 'audio' | 'link' | 'game_invite' | 'game_result' | 'game_score' | 'game_lounge_invite' | 'play_invite' | 'game_recap' | 'rich';

const KINDS: Record<string, CardKind> = {
  image: 'image',
  video: 'video',
  gifv: 'gifv',
  audio: 'audio',
  article: 'link',
  link: 'link',
  game_invite: 'game_invite',
  game_result: 'game_result',
  game_score: 'game_score',
  game_lounge_invite: 'game_lounge_invite',
  play_invite: 'play_invite',
  game_recap: 'game_recap',
};

export function cardKind(embed: Pick<Embed, 'type'>): CardKind {
  return (typeof embed.type === 'string' && KINDS[embed.type]) || 'rich';
}

/** The last part of an address's path, decoded; null when there is none. */
export function fileNameOf(url: unknown): string | null {
  const safe = safeHttpUrl(url);
  if (!safe) return null;
  const last = new URL(safe).pathname.split('/').filter(Boolean).pop();
  if (!last) return null;
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

/** Whether an address's path ends in ".gif". */
export function isGifPath(url: unknown): boolean {
  const safe = safeHttpUrl(url);
  return Boolean(safe) && new URL(safe!).pathname.toLowerCase().endsWith('.gif');
}

// --- play invites ---------------------------------------------------------------------------

export const PLAY_INVITE_LIFETIME_MS = 12 * 60 * 60 * 1000;

export interface InviterPresence {
  activityName?: string | null;
  activityAppId?: string | number | null;
  activityStartedAt?: string | number | null;
}

export type PlayInviteStatus = { live: false } | { live: true; startedAt: number | null };

/** Whether a presence record carries activity data at all. */
function hasActivityData(presence: InviterPresence | null | undefined): presence is InviterPresence {
  if (!presence) return false;
  return ['activityName', 'activityAppId', 'activityStartedAt'].some((key) => key in presence && (presence as Record<string, unknown>)[key] !== undefined);
}

/** Live while under 12 hours old and the inviter still plays the same game (no activity data counts as playing). */
export function playInviteStatus(embed: Pick<Embed, 'timestamp'> & { appId?: unknown }, presence: InviterPresence | null | undefined, now: number): PlayInviteStatus {
  const sent = Date.parse(String(embed.timestamp ?? ''));
  if (!Number.isFinite(sent) || now - sent >= PLAY_INVITE_LIFETIME_MS) return { live: false };
  if (hasActivityData(presence)) {
    if (!presence.activityName) return { live: false };
    if (String(presence.activityAppId ?? '') !== String(embed.appId ?? '')) return { live: false };
    const started = presence.activityStartedAt == null ? NaN : typeof presence.activityStartedAt === 'number' ? presence.activityStartedAt : Date.parse(presence.activityStartedAt);
    return { live: true, startedAt: Number.isFinite(started) ? started : null };
  }
  return { live: true, startedAt: null };
}

/** Elapsed play time: "just started" under a minute, minutes under an hour, else hours and minutes. */
export function elapsedParts(startedAt: number, now: number): { kind: 'just' } | { kind: 'minutes'; mins: number } | { kind: 'hours'; h: number; mins: number } {
  const minutes = Math.max(0, Math.floor((now - startedAt) / 60_000));
  if (minutes < 1) return { kind: 'just' };
  if (minutes < 60) return { kind: 'minutes', mins: minutes };
  return { kind: 'hours', h: Math.floor(minutes / 60), mins: minutes % 60 };
}

/** A Steam app id counts when it is 1 to 10 digits; an app id when it is all digits. */
export const validSteamAppId = (value: unknown): string | null => (typeof value === 'string' || typeof value === 'number') && /^\d{1,10}$/.test(String(value)) ? String(value) : null;
export const validAppId = (value: unknown): string | null => (typeof value === 'string' || typeof value === 'number') && /^\d+$/.test(String(value)) ? String(value) : null;

/** Invite codes of links to the app's invite page in a text, each once, in order. */
export function inviteCodesIn(text: string | null | undefined, appUrl: string): string[] {
  // Every message row asks: a text without a link answers before any address is parsed.
  if (!text || !/https?:\/\//i.test(text)) return [];
  let origin: string;
  try {
    origin = new URL(appUrl).origin;
  } catch {
    return [];
  }
  const codes: string[] = [];
  for (const match of text.matchAll(/https?:\/\/[^\s<>]+/gi)) {
    let url: URL;
    try {
      url = new URL(match[0]);
    } catch {
      continue;
    }
    if (url.origin !== origin) continue;
    const found = /^\/invite\/([A-Za-z0-9_-]+)\/?$/.exec(url.pathname);
    if (found && !codes.includes(found[1]!)) codes.push(found[1]!);
  }
  return codes;
}
