// The content of a forum channel: the list pane (toolbar and posts) and the
// detail pane with the open post, the new-post form or a placeholder.
import { useEffect, useState, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { markChannelAsRead } from '../core/unread/index.ts';
import { fetchThreadCategories, fetchThreadPosts, useThreadCategories, useThreadChannel, type ThreadSort, type ThreadStateFilter } from '../core/threads/index.ts';
import type { ThreadCategory, ThreadPost } from '../core/records/index.ts';
import { buttonGhost, buttonPrimary, cx, UserAvatar } from '../shell/ui/index.ts';
import { MenuButton } from './MenuButton.tsx';
import { ThreadCategoryManagerModal } from './ThreadCategoryManagerModal.tsx';
import { ThreadComposer } from './ThreadComposer.tsx';
import { ThreadPostView } from './ThreadPostView.tsx';
import { authorNameOf, authorUserOf, CategoryChip, PostExcerpt, PostsError, RelativeTime, useMorePostsAtEnd, useThreadPermissions } from './forumParts.tsx';
import './forums.css';

export interface ForumChannelViewProps {
  serverId: string;
  channelId: string;
  channelName: string;
  canCreate?: boolean;
  canModerateThreads?: boolean;
  canManageMessages?: boolean;
}

export function ForumChannelView({ serverId, channelId, channelName, ...given }: ForumChannelViewProps) {
  const navigate = useNavigate();
  const { postId } = useParams();
  const rights = useThreadPermissions(serverId, channelId);
  const canCreate = given.canCreate ?? rights.canCreate;
  const canModerate = given.canModerateThreads ?? rights.canModerate;
  const canManageMessages = given.canManageMessages ?? rights.canManageMessages;
  // The form belongs to the channel and route it was opened on: another channel or an opened post closes it.
  const here = `${channelId}/${postId ?? ''}`;
  const [composeFor, setComposeFor] = useState<string | null>(null);
  const composing = composeFor === here;
  const setComposing = (open: boolean) => setComposeFor(open ? here : null);
  const [managing, setManaging] = useState(false);

  const mode = composing ? 'compose' : postId ? 'post' : 'none';
  const base = `/servers/${serverId}/channels/${channelId}/threads`;
  const openPost = (id: string) => {
    setComposeFor(null);
    navigate(`${base}/${id}`);
  };

  return (
    <div className={cx('forum', `forum--${mode}`)} data-testid="forum-channel">
      <section className="forum__list">
        <ForumToolbar
          serverId={serverId}
          channelId={channelId}
          canCreate={canCreate}
          canModerate={canModerate}
          onNewPost={() => setComposing(true)}
          onManageCategories={() => setManaging(true)}
        />
        <ForumPostList serverId={serverId} channelId={channelId} channelName={channelName} activePostId={postId ?? null} canCreate={canCreate} onOpen={openPost} onNewPost={() => setComposing(true)} />
      </section>
      <section className="forum__detail">
        {mode === 'compose' ? (
          <ThreadComposer serverId={serverId} channelId={channelId} onCreated={openPost} onCancel={() => setComposing(false)} />
        ) : mode === 'post' ? (
          <ThreadPostView key={postId} serverId={serverId} channelId={channelId} postId={postId!} canManageMessages={canManageMessages} canModerateThreads={canModerate} />
        ) : (
          <div className="forum__empty">
            <p>
              <Trans>Pick a post to read it here</Trans>
            </p>
            {canCreate ? (
              <button type="button" className={buttonPrimary} onClick={() => setComposing(true)}>
                <Trans>Start a new one</Trans>
              </button>
            ) : null}
          </div>
        )}
      </section>
      <ThreadCategoryManagerModal isOpen={managing} serverId={serverId} onClose={() => setManaging(false)} />
    </div>
  );
}

function ForumToolbar({
  serverId,
  channelId,
  canCreate,
  canModerate,
  onNewPost,
  onManageCategories,
}: {
  serverId: string;
  channelId: string;
  canCreate: boolean;
  canModerate: boolean;
  onNewPost: () => void;
  onManageCategories: () => void;
}) {
  const { t } = useLingui();
  const listing = useThreadChannel(channelId);
  const categories = useThreadCategories(serverId);
  const change = (options: { sort?: ThreadSort; categoryId?: string; state?: ThreadStateFilter }) => {
    const differs =
      (options.sort !== undefined && options.sort !== listing.sort) ||
      (options.categoryId !== undefined && options.categoryId !== listing.categoryId) ||
      (options.state !== undefined && options.state !== listing.state);
    if (differs) void fetchThreadPosts(serverId, channelId, { ...options, reset: true });
  };
  const stateLabel = listing.state === 'open' ? t`Open` : listing.state === 'closed' ? t`Closed` : t`All posts`;
  const sortLabel = listing.sort === 'created' ? t`Newest` : t`Recent activity`;
  return (
    <div className="forum-toolbar">
      {categories.length > 0 ? (
        <div role="group" aria-label={t`Filter posts by category`} className="forum-toolbar__cats">
          <button type="button" className={buttonGhost} aria-pressed={listing.categoryId === ''} onClick={() => change({ categoryId: '' })}>
            <Trans>All</Trans>
          </button>
          {categories.map((category) => (
            <button key={category.id} type="button" className={buttonGhost} aria-pressed={listing.categoryId === category.id} onClick={() => change({ categoryId: category.id })}>
              {category.name}
            </button>
          ))}
        </div>
      ) : null}
      <div className="forum-toolbar__row">
        {canModerate ? (
          <button type="button" className={buttonGhost} onClick={onManageCategories}>
            <Trans>Manage categories</Trans>
          </button>
        ) : null}
        <ChoiceMenu
          ariaLabel={t`Show posts: ${stateLabel}`}
          label={
            <>
              <Trans>Show:</Trans> {stateLabel}
            </>
          }
          choices={[
            ['all', '', t`All posts`],
            ['open', 'open', t`Open`],
            ['closed', 'closed', t`Closed`],
          ]}
          current={listing.state}
          onPick={(state) => change({ state })}
        />
        <ChoiceMenu
          ariaLabel={t`Sort posts: ${sortLabel}`}
          label={
            <>
              <Trans>Sort:</Trans> {sortLabel}
            </>
          }
          choices={[
            ['activity', 'activity', t`Recent activity`],
            ['created', 'created', t`Newest`],
          ]}
          current={listing.sort}
          onPick={(sort) => change({ sort })}
        />
        {canCreate ? (
          <button type="button" className={buttonPrimary} onClick={onNewPost}>
            <Trans>New post</Trans>
          </button>
        ) : null}
      </div>
    </div>
  );
}

/** A toolbar menu of choices, `[key, value, label]`, with the current one checked. */
function ChoiceMenu<T extends string>({
  ariaLabel,
  label,
  choices,
  current,
  onPick,
}: {
  ariaLabel: string;
  label: ReactNode;
  choices: [string, T, string][];
  current: T;
  onPick: (value: T) => void;
}) {
  return <MenuButton className={buttonGhost} ariaLabel={ariaLabel} label={label} items={choices.map(([key, value, text]) => ({ key, label: text, checked: current === value, onSelect: () => onPick(value) }))} />;
}

function ForumPostList({
  serverId,
  channelId,
  channelName,
  activePostId,
  canCreate,
  onOpen,
  onNewPost,
}: {
  serverId: string;
  channelId: string;
  channelName: string;
  activePostId: string | null;
  canCreate: boolean;
  onOpen: (postId: string) => void;
  onNewPost: () => void;
}) {
  const listing = useThreadChannel(channelId);
  const categories = useThreadCategories(serverId);
  const sentinel = useMorePostsAtEnd(serverId, channelId, '400px');

  useEffect(() => {
    void fetchThreadPosts(serverId, channelId, { reset: true }).then(() => markChannelAsRead(channelId).catch(() => {}));
    void fetchThreadCategories(serverId);
  }, [serverId, channelId]);

  const count = Math.max(listing.total, listing.posts.length + listing.pinned.length);
  const withNews = [...listing.pinned, ...listing.posts].filter((p) => p.isUnread && p.lastReadAt).length;
  const name = channelName || 'this channel';
  const byId = new Map(categories.map((c) => [c.id, c]));
  const rows = [...listing.pinned, ...listing.posts];
  return (
    <div className="forum-posts" data-testid="forum-posts">
      {count > 0 ? (
        <div className="forum-posts__head">
          <span>
            <Plural value={count} one="# post" other="# posts" />
          </span>
          {withNews > 0 ? (
            <span>
              <Trans>{withNews} with new replies</Trans>
            </span>
          ) : null}
        </div>
      ) : null}
      <PostsError serverId={serverId} channelId={channelId} error={listing.error} />
      {!listing.loading && !listing.loadingMore && rows.length === 0 && !listing.error ? (
        <div className="forum-posts__none">
          <strong>
            <Trans>No posts in {name} yet</Trans>
          </strong>
          <p>
            <Trans>Start the first one — it stays here for everyone to find.</Trans>
          </p>
          {canCreate ? (
            <button type="button" className={buttonPrimary} onClick={onNewPost}>
              <Trans>New post</Trans>
            </button>
          ) : null}
        </div>
      ) : null}
      <ul className="forum-posts__rows">
        {rows.map((post) => (
          <li key={post.id}>
            <ThreadRow post={post} category={post.categoryId ? byId.get(post.categoryId) : undefined} active={post.id === activePostId} onOpen={() => onOpen(post.id)} />
          </li>
        ))}
      </ul>
      {listing.loading || listing.loadingMore ? (
        <p className="forum-posts__loading">
          <Trans>Loading…</Trans>
        </p>
      ) : null}
      <div ref={sentinel} className="forum-posts__sentinel" />
    </div>
  );
}

export function ThreadRow({ post, category, active, onOpen }: { post: ThreadPost; category: ThreadCategory | undefined; active: boolean; onOpen: () => void }) {
  const author = authorNameOf(post);
  const unread = Boolean(post.isUnread && post.lastReadAt) && !active;
  const images = post.previewImages ?? [];
  return (
    <button type="button" className={cx('forum-row', active && 'forum-row--active', unread && 'forum-row--unread')} aria-current={active || undefined} data-post-id={post.id} onClick={onOpen}>
      <UserAvatar user={authorUserOf(post)} size="sm" />
      <span className="forum-row__main">
        {post.isPinned ? (
          <span className="forum-row__flag">
            📌 <Trans>Pinned</Trans>
          </span>
        ) : null}
        <span className="forum-row__title">{post.title}</span>
        <PostExcerpt author={author} excerpt={post.excerpt} />
        <span className="forum-row__meta">
          <CategoryChip category={category} />
          {post.isClosed ? (
            <span className="forum-chip">
              <Trans>Closed</Trans>
            </span>
          ) : null}
          {post.isLocked ? (
            <span className="forum-chip">
              🔒 <Trans>Locked</Trans>
            </span>
          ) : null}
          <span>
            {post.replyCount ?? 0} <Trans>replies</Trans>
          </span>
          {post.isFollowing ? (
            <span>
              <Trans>Following</Trans>
            </span>
          ) : null}
          <RelativeTime value={post.lastActivityAt} />
        </span>
      </span>
      {images.length > 0 ? (
        <span className="forum-row__cover">
          <img src={images[0]} alt="" />
          {images.length > 1 ? <span className="forum-row__more">+{images.length - 1}</span> : null}
        </span>
      ) : null}
    </button>
  );
}
