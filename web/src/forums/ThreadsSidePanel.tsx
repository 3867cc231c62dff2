// The threads of a text channel (posts started from its messages) in the
// server view's side panel.
import { useEffect } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { fetchThreadPosts, useThreadChannel } from '../core/threads/index.ts';
import { buttonGhost, cx } from '../shell/ui/index.ts';
import { authorNameOf, PostExcerpt, PostsError, RelativeTime, useMorePostsAtEnd } from './forumParts.tsx';
import './forums.css';

export interface ThreadsSidePanelProps {
  serverId: string;
  channelId: string;
  activePostId?: string | null;
  onClose: () => void;
  onOpenPost: (postId: string) => void;
}

export function ThreadsSidePanel({ serverId, channelId, activePostId = null, onClose, onOpenPost }: ThreadsSidePanelProps) {
  const { t } = useLingui();
  const listing = useThreadChannel(channelId);
  const sentinel = useMorePostsAtEnd(serverId, channelId, '200px');

  useEffect(() => {
    void fetchThreadPosts(serverId, channelId, { reset: true });
  }, [serverId, channelId]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const rows = [...listing.pinned, ...listing.posts];
  return (
    <div className="forum-side" data-testid="threads-panel">
      <header className="forum-side__head">
        <strong>
          <Trans>Threads</Trans>
        </strong>
        <button type="button" className={buttonGhost} aria-label={t`Close threads`} onClick={onClose}>
          ✕
        </button>
      </header>
      <PostsError serverId={serverId} channelId={channelId} error={listing.error} />
      {!listing.loading && rows.length === 0 && !listing.error ? (
        <div className="forum-posts__none">
          <strong>
            <Trans>No threads in this channel yet</Trans>
          </strong>
          <p>
            <Trans>Turn a message into a thread from its right-click menu — it stays here so it is easy to find later.</Trans>
          </p>
        </div>
      ) : null}
      <ul className="forum-posts__rows">
        {rows.map((post) => {
          const author = authorNameOf(post);
          const images = post.previewImages ?? [];
          return (
            <li key={post.id}>
              <button type="button" className={cx('forum-row', post.id === activePostId && 'forum-row--active')} data-post-id={post.id} onClick={() => onOpenPost(post.id)}>
                <span className="forum-row__main">
                  <span className="forum-row__title">{post.title}</span>
                  <PostExcerpt author={author} excerpt={post.excerpt} />
                  <span className="forum-row__meta">
                    <span>
                      {post.replyCount ?? 0} <Trans>replies</Trans>
                    </span>
                    <RelativeTime value={post.lastActivityAt} />
                  </span>
                </span>
                {images.length > 0 ? (
                  <span className="forum-row__cover">
                    <img src={images[0]} alt="" />
                  </span>
                ) : null}
              </button>
            </li>
          );
        })}
      </ul>
      {listing.loading || listing.loadingMore ? (
        <p className="forum-posts__loading">
          <Trans>Loading…</Trans>
        </p>
      ) : null}
      <div ref={sentinel} />
    </div>
  );
}
