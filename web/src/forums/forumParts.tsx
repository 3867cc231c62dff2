// Small pieces the forum views share: the rights hook, relative times, the
// category chip, the author line of rows, the list's error line and the
// loading of further posts at the end of a list.
import { useEffect, useRef } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { hasPermission, loadServerPermissions, PERMISSIONS, permissionState } from '../core/permissions/index.ts';
import { fetchThreadPosts, relativeTimeOf, threadCategoryHue, threadState } from '../core/threads/index.ts';
import { buttonSecondary } from '../shell/ui/index.ts';
import type { ThreadCategory, ThreadPost } from '../core/records/index.ts';

export interface ThreadPermissions {
  canCreate: boolean;
  canModerate: boolean;
  canManageMessages: boolean;
  known: boolean;
}

/** The user's forum rights in a channel, from the cached permissions (all false until they are known). */
export function useThreadPermissions(serverId: string, channelId: string): ThreadPermissions {
  useEffect(() => {
    if (serverId) loadServerPermissions(serverId);
  }, [serverId]);
  const entry = useSnapshot(permissionState).bulkPermissionCache[serverId];
  if (!entry) return { canCreate: false, canModerate: false, canManageMessages: false, known: false };
  const set = entry.data.permissions.channels[channelId]?.permissions ?? entry.data.permissions.server;
  return {
    canCreate: hasPermission(set, PERMISSIONS.CREATE_THREADS),
    canModerate: hasPermission(set, PERMISSIONS.MANAGE_THREADS),
    canManageMessages: hasPermission(set, PERMISSIONS.MANAGE_MESSAGES),
    known: true,
  };
}

export function RelativeTime({ value }: { value: string | null | undefined }) {
  const { t, i18n } = useLingui();
  const r = relativeTimeOf(value);
  let text = '';
  if (r.unit === 'now') text = t`just now`;
  else if (r.unit === 'minutes') text = t`${r.count}m ago`;
  else if (r.unit === 'hours') text = t`${r.count}h ago`;
  else if (r.unit === 'days') text = t`${r.count}d ago`;
  else if (r.unit === 'date') text = i18n.date(r.date, { month: 'short', day: 'numeric' });
  return text ? <time dateTime={value ?? undefined}>{text}</time> : null;
}

export function CategoryChip({ category }: { category: ThreadCategory | undefined }) {
  if (!category) return null;
  const hue = threadCategoryHue(category.id);
  return (
    <span className="forum-chip" style={{ color: `hsl(${hue} 70% 70%)`, borderColor: `hsl(${hue} 60% 45%)` }}>
      <span className="forum-dot" style={{ background: `hsl(${hue} 70% 55%)` }} aria-hidden />
      {category.name}
    </span>
  );
}

export const authorNameOf = (post: ThreadPost): string => {
  const author = (post.author ?? {}) as { name?: unknown; username?: unknown };
  return (typeof author.name === 'string' && author.name) || (typeof author.username === 'string' && author.username) || 'Unknown';
};

export const authorUserOf = (post: ThreadPost) => {
  const author = (post.author ?? {}) as { id?: string; name?: string; username?: string; avatarUrl?: string | null };
  return { id: author.id ?? post.authorId ?? '', $id: author.id ?? post.authorId ?? '', name: author.name, username: author.username, avatarUrl: author.avatarUrl ?? null };
};

/** The row's author, then the excerpt after a colon when the post has one. */
export function PostExcerpt({ author, excerpt }: { author: string; excerpt: string | null | undefined }) {
  return (
    <span className="forum-row__excerpt">
      {excerpt ? (
        <>
          <strong>{author}</strong>: {excerpt}
        </>
      ) : (
        <strong>{author}</strong>
      )}
    </span>
  );
}

/** The list's load error with a retry from the first page. */
export function PostsError({ serverId, channelId, error }: { serverId: string; channelId: string; error: string | null | undefined }) {
  if (!error) return null;
  return (
    <div className="forum-posts__error" role="alert">
      <span>{error}</span>
      <button type="button" className={buttonSecondary} onClick={() => void fetchThreadPosts(serverId, channelId, { reset: true })}>
        <Trans>Try again</Trans>
      </button>
    </div>
  );
}

/** A ref for the marker at the end of a post list: once it comes within `margin` of view, the next page loads. */
export function useMorePostsAtEnd(serverId: string, channelId: string, margin: string) {
  const sentinel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const node = sentinel.current;
    if (!node) return;
    const observer = new IntersectionObserver(
      (entries) => {
        const current = threadState.byChannel[channelId];
        if (entries.some((e) => e.isIntersecting) && current && current.hasMore && !current.loading && !current.loadingMore) void fetchThreadPosts(serverId, channelId);
      },
      { rootMargin: margin },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [serverId, channelId, margin]);
  return sentinel;
}
