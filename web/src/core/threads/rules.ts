// Rules of the forum views that need no store: the hue of a category, the
// rights of the user on a post, the relative time of rows and the title limit.
import type { ThreadPost } from '../records/index.ts';

export const POST_TITLE_MAX = 100;
/** The title field takes a little more than the limit so that the overflow shows. */
export const POST_TITLE_FIELD_MAX = 120;

/** The hue (30 to 329) of a category id: FNV-1a over its UTF-16 code units, then a 32-bit mix. */
export function threadCategoryHue(id: string): number {
  let h = 2166136261;
  for (let i = 0; i < id.length; i += 1) {
    h ^= id.charCodeAt(i);
    h = Math.imul(h, 16777619);
  }
  h ^= h >>> 16;
  h = Math.imul(h, 2246822507);
  h ^= h >>> 13;
  h = Math.imul(h, 3266489909);
  h ^= h >>> 16;
  return 30 + ((h >>> 0) % 300);
}

export interface PostRights {
  isAuthor: boolean;
  canManage: boolean;
  closedByAuthor: boolean;
  canClose: boolean;
  canReopen: boolean;
}

export function postRights(post: Pick<ThreadPost, 'authorId' | 'isClosed' | 'closedBy'>, userId: string | null | undefined, isModerator: boolean): PostRights {
  const isAuthor = Boolean(userId) && post.authorId === userId;
  const closed = Boolean(post.isClosed);
  const closedByAuthor = closed && Boolean(post.closedBy) && post.closedBy === post.authorId;
  return {
    isAuthor,
    canManage: isAuthor || isModerator,
    closedByAuthor,
    canClose: !closed && (isAuthor || isModerator),
    canReopen: closed && (isModerator || (isAuthor && closedByAuthor)),
  };
}

/** Whether a title may be posted: 1 to 100 characters once trimmed. */
export function isPostableTitle(title: string): boolean {
  const length = title.trim().length;
  return length >= 1 && length <= POST_TITLE_MAX;
}

export type RelativeTime =
  | { unit: 'now' }
  | { unit: 'minutes' | 'hours' | 'days'; count: number }
  | { unit: 'date'; date: Date }
  | { unit: 'none' };

/** How long ago a time was, in the largest unit the rows use; negative ages count as none. */
export function relativeTimeOf(value: string | null | undefined, now: number = Date.now()): RelativeTime {
  if (!value) return { unit: 'none' };
  const at = new Date(value).getTime();
  if (Number.isNaN(at)) return { unit: 'none' };
  const seconds = Math.max(0, (now - at) / 1000);
  if (seconds < 60) return { unit: 'now' };
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return { unit: 'minutes', count: minutes };
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return { unit: 'hours', count: hours };
  const days = Math.floor(hours / 24);
  if (days < 7) return { unit: 'days', count: days };
  return { unit: 'date', date: new Date(at) };
}
