// The profile card's rules that need no React: where the floating card goes,
// how a birthday reads, and the server avatar's size check.
import { t } from '@lingui/core/macro';
import { MEMBER_AVATAR_MAX_BYTES, uploadMemberAvatar } from '../core/members/index.ts';

/** An anchor's rectangle, or a point (a click), with the side the card prefers. */
export type CardPosition =
  | { left: number; right: number; top: number }
  | { x: number; y: number; preferredSide?: 'left' | 'right' };

interface Size {
  width: number;
  height: number;
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));
const EDGE = 8;

/**
 * The card's top-left corner: left of an anchor with 12 px between (right of
 * it when the left has no room), 16 px above its top; 24 px right of a point
 * (or left of it when it would overflow), 12 px above; centred without one;
 * always kept inside the window.
 */
export function cardPlacement(position: CardPosition | null, card: Size, viewport: Size): { left: number; top: number } {
  let left: number;
  let top: number;
  if (position && 'left' in position) {
    left = position.left - 12 - card.width;
    if (left < EDGE) left = position.right + 12;
    top = position.top - 16;
  } else if (position) {
    const rightSide = position.x + 24;
    left = position.preferredSide === 'left' || rightSide + card.width > viewport.width - EDGE ? position.x - 24 - card.width : rightSide;
    top = position.y - 12;
  } else {
    left = (viewport.width - card.width) / 2;
    top = (viewport.height - card.height) / 2;
  }
  return {
    left: clamp(left, EDGE, viewport.width - card.width - EDGE),
    top: clamp(top, EDGE, viewport.height - card.height - EDGE),
  };
}

/** "March 5" or "March 5, 1990"; a year of 0 (or `withYear` false) is not shown. Null for an unreadable date. */
export function birthdayText(value: string | null | undefined, locale?: string, withYear = true): string | null {
  const match = /^(\d{1,4})-(\d{1,2})-(\d{1,2})/.exec(value ?? '');
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  const date = new Date(Date.UTC(year > 0 ? year : 2000, month - 1, day));
  const options: Intl.DateTimeFormatOptions = { month: 'long', day: 'numeric', timeZone: 'UTC' };
  if (year > 0 && withYear) options.year = 'numeric';
  return date.toLocaleDateString(locale, options);
}

/** The date an account was made, from the first readable of its time fields ("Mar 5, 2024"); null without one. */
export function memberSinceText(record: { createdAt?: unknown; created_at?: unknown; registered?: unknown }, locale?: string): string | null {
  for (const value of [record.createdAt, record.created_at, record.registered]) {
    const at = typeof value === 'string' || typeof value === 'number' ? new Date(value).getTime() : NaN;
    if (!Number.isNaN(at) && at > 0) return new Date(at).toLocaleDateString(locale, { month: 'short', day: 'numeric', year: 'numeric' });
  }
  return null;
}

/** Uploads a server avatar; a file over 5 MiB is refused before any request. */
export async function chooseServerAvatar(serverId: string, file: File): Promise<{ url?: string; error?: string }> {
  if (file.size > MEMBER_AVATAR_MAX_BYTES) return { error: t`Avatar must be under 5MB` };
  try {
    return { url: await uploadMemberAvatar(serverId, file) };
  } catch {
    return { error: t`Failed to upload server avatar` };
  }
}
