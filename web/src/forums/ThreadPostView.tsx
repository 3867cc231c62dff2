// One post: its header with the post actions, the opening message as a plate,
// the replies oldest first, and the footer (the reply composer, or why replies
// are turned off).
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { APP_URL, apiErrorMessage } from '../core/backend/index.ts';
import { authState, type User } from '../core/auth/index.ts';
import type { Message, Server } from '../core/records/index.ts';
import { serverStoreState } from '../core/servers/index.ts';
import { formatDateTime } from '../core/util/index.ts';
import { useProfileCard } from '../profileCard/index.ts';
import {
  createThreadReply,
  deletePostMessage,
  deleteThreadPost,
  editPostMessage,
  fetchMorePostMessages,
  fetchThreadPost,
  markPostRead,
  postRights,
  setPostClosed,
  setPostFollow,
  togglePostLock,
  togglePostPin,
  updateThreadPost,
  usePostMessages,
  useThreadCategories,
  useThreadPost,
  useThreadPostDeleted,
} from '../core/threads/index.ts';
import { ChatInput, TypingIndicator, useTypingEmitter } from '../messaging/composer/index.ts';
import {
  groupMessagesByDay,
  ImageViewerHost,
  MessageContent,
  MessageListProvider,
  sendReaction,
  VirtualMessageList,
} from '../messaging/index.ts';
import { channelUploadUrl, uploadFiles } from '../messaging/upload/uploadService.ts';
import { buttonDanger, buttonGhost, buttonPrimary, buttonSecondary, copyToClipboard, fieldLabel, Modal, showConfirm, showErrorToast, showPrompt, textField, UserAvatar } from '../shell/ui/index.ts';
import { MenuButton, type MenuButtonItem } from './MenuButton.tsx';
import { authorNameOf, authorUserOf, CategoryChip, RelativeTime } from './forumParts.tsx';

export interface ThreadPostViewProps {
  serverId: string;
  channelId: string;
  postId: string;
  canManageMessages?: boolean;
  canModerateThreads?: boolean;
}

export function ThreadPostView({ serverId, channelId, postId, canManageMessages = false, canModerateThreads = false }: ThreadPostViewProps) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const post = useThreadPost(postId);
  const deleted = useThreadPostDeleted(postId);
  const { messages, hasMore, loading, error } = usePostMessages(postId);
  const userId = useSnapshot(authState).user?.id ?? null;
  const listUrl = `/servers/${serverId}/channels/${channelId}/threads`;
  const [replyTo, setReplyTo] = useState<Message | null>(null);
  const typing = useTypingEmitter(channelId, false, null, serverId, postId);
  const user = useSnapshot(authState).user as User | null;
  const server = useSnapshot(serverStoreState).currentServer as Server | null;
  const card = useProfileCard({ currentServer: server });
  // Replies grouped by day and author like a channel's; newer pages come on scroll, older paging is off.
  const items = useMemo(() => groupMessagesByDay(messages), [messages]);

  useEffect(() => {
    void fetchThreadPost(serverId, channelId, postId);
  }, [serverId, channelId, postId]);

  const newestId = messages.length > 0 ? messages[messages.length - 1]!.id : null;
  useEffect(() => {
    if (newestId && post) void markPostRead(serverId, channelId, postId);
    // Only a new newest reply marks the post read again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [newestId, Boolean(post)]);

  if (!post) {
    return (
      <div className="forum-post forum-post--missing">
        <button type="button" className={buttonGhost} onClick={() => navigate(listUrl)}>
          <Trans>Back to posts</Trans>
        </button>
        {deleted ? (
          <p>
            <Trans>This post was deleted.</Trans>
          </p>
        ) : error ? (
          <p role="alert">{error}</p>
        ) : (
          <p>
            <Trans>Loading post…</Trans>
          </p>
        )}
        {deleted || error ? (
          <button type="button" className={buttonSecondary} onClick={() => navigate(listUrl)}>
            <Trans>Back to posts</Trans>
          </button>
        ) : null}
      </div>
    );
  }

  const rights = postRights(post, userId, canModerateThreads);
  const root = post.rootMessageId ? messages.find((m) => m.id === post.rootMessageId) : undefined;

  const editReply = async (message: Message) => {
    const content = await showPrompt({ title: t`Edit Message`, initialValue: message.content ?? '', maxLength: 4000, confirmLabel: t`Save` });
    if (content === null || content === (message.content ?? '')) return;
    await editPostMessage(message.id, content).catch((err: unknown) => showErrorToast(apiErrorMessage(err, t`Couldn't edit your message. Try again.`)));
  };
  const removeReply = async (message: Message) => {
    const confirmed = await showConfirm(t`Delete Message`, t`Are you sure you want to delete this message? This action cannot be undone.`, t`Delete`);
    if (!confirmed.isConfirmed) return;
    await deletePostMessage(message.id).catch((err: unknown) => showErrorToast(apiErrorMessage(err, t`Couldn't delete message. Try again.`)));
  };

  const send = async (content: string, replyToId: string | null, attachmentIds: string[] = []) => {
    const text = content.trim();
    if (!text && attachmentIds.length === 0) return;
    try {
      await createThreadReply(serverId, channelId, postId, { content: text, replyToId: replyToId ?? '', attachmentIds });
      setReplyTo(null);
    } catch (err) {
      showErrorToast(apiErrorMessage(err, t`Could not post your reply`));
    }
  };

  const sendFiles = async (files: File[], text: string, replyToId: string | null) => {
    const results = await uploadFiles(channelUploadUrl(serverId, channelId), files);
    for (const r of results.filter((x) => !x.url)) {
      const name = r.file.name;
      const reason = r.error ?? '';
      showErrorToast(t`Couldn't attach ${name}: ${reason}`);
    }
    const urls = results.filter((r) => r.url).map((r) => r.url!);
    if (urls.length === 0 && !text.trim()) return;
    await send(text, replyToId, urls);
  };

  let footer;
  if (post.isLocked) {
    footer = (
      <p className="forum-post__off">
        <Trans>This post is locked. New replies are turned off.</Trans>
      </p>
    );
  } else if (post.isClosed) {
    footer = (
      <p className="forum-post__off">
        {rights.closedByAuthor ? <Trans>The author closed this post. New replies are turned off.</Trans> : <Trans>A moderator closed this post. New replies are turned off.</Trans>}
        {rights.canReopen ? (
          <button
            type="button"
            className={buttonSecondary}
            onClick={() => void setPostClosed(serverId, channelId, postId, false).catch((err) => showErrorToast(apiErrorMessage(err, t`Could not reopen the post`)))}
          >
            <Trans>Reopen</Trans>
          </button>
        ) : null}
      </p>
    );
  } else {
    footer = (
      <>
        <TypingIndicator typingUsers={typing.typingUsers} />
        <ChatInput
          draftKey={`thread:${postId}`}
          placeholder={t`Reply to this post`}
          currentChannel={{ id: channelId, serverId, type: 'threads' }}
          replyingToMessage={replyTo as never}
          setReplyingToMessage={(value) => setReplyTo(value as Message | null)}
          onSendMessage={(content, replyToId) => send(content, replyToId)}
          onFileChange={(files, text, replyToId) => sendFiles(files, text, replyToId)}
          onTypingStart={typing.sendTyping}
          onTypingStop={typing.stopTyping}
        />
      </>
    );
  }

  return (
    <article className="forum-post" data-testid="thread-post" aria-label={post.title}>
      <PostHeaderView serverId={serverId} channelId={channelId} postId={postId} canModerate={canModerateThreads} userId={userId} />
      <div className="forum-post__messages">
        {root ? null : (
          <div className="forum-post__plate" data-testid="thread-post-plate">
            <MessageContent content={post.content ?? ''} />
          </div>
        )}
        <MessageListProvider
          user={user}
          channelId={channelId}
          currentServer={server}
          canManageMessages={canManageMessages}
          formatTimestamp={formatDateTime}
          showUserProfileCard={card.show}
          scrollToMessage={(id) => document.querySelector(`.forum-post [data-message-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'center' })}
          handleReplyClick={(message) => setReplyTo(message)}
          handleEditClick={(message) => void editReply(message)}
          handleDeleteMessage={(message) => void removeReply(message)}
          handleReaction={(messageId, reaction, hasReacted) => {
            if (reaction) void sendReaction(messageId, reaction, Boolean(hasReacted), user);
          }}
        >
          <VirtualMessageList
            className="forum-post__list"
            items={items}
            hasMore={false}
            hasNewer={hasMore}
            isLoadingNewer={loading}
            onLoadNewer={() => fetchMorePostMessages(serverId, channelId, postId)}
            plateMessageId={root?.id ?? null}
          />
          <ImageViewerHost />
        </MessageListProvider>
        {card.element}
      </div>
      <footer className="forum-post__foot">{footer}</footer>
    </article>
  );
}

function PostHeaderView({ serverId, channelId, postId, canModerate, userId }: { serverId: string; channelId: string; postId: string; canModerate: boolean; userId: string | null }) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const post = useThreadPost(postId)!;
  const categories = useThreadCategories(serverId);
  const [editing, setEditing] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const rights = postRights(post, userId, canModerate);
  const category = categories.find((c) => c.id === post.categoryId);
  const listUrl = `/servers/${serverId}/channels/${channelId}/threads`;
  const participants = ((post.participants ?? []) as { id?: string; name?: string; username?: string; avatarUrl?: string | null }[])
    .filter((p) => p.id !== post.authorId)
    .slice(0, 4);
  const author = authorNameOf(post);
  const fail = (fallback: string, viaApi = false) => (err: unknown) => showErrorToast(viaApi ? apiErrorMessage(err, fallback) : fallback);

  const items: MenuButtonItem[] = [];
  if (canModerate) {
    items.push({ key: 'pin', label: post.isPinned ? t`Unpin post` : t`Pin post`, onSelect: () => void togglePostPin(serverId, channelId, postId).catch(fail(t`Could not update pin`)) });
    items.push({ key: 'lock', label: post.isLocked ? t`Unlock post` : t`Lock post`, onSelect: () => void togglePostLock(serverId, channelId, postId).catch(fail(t`Could not update lock`)) });
  }
  if (rights.canClose) items.push({ key: 'close', label: t`Close post`, onSelect: () => void setPostClosed(serverId, channelId, postId, true).catch(fail(t`Could not close the post`, true)) });
  if (rights.canReopen) items.push({ key: 'reopen', label: t`Reopen post`, onSelect: () => void setPostClosed(serverId, channelId, postId, false).catch(fail(t`Could not reopen the post`, true)) });
  if (rights.canManage) {
    items.push({ key: 'edit', label: t`Edit post`, onSelect: () => setEditing(true) });
    items.push({ key: 'delete', label: t`Delete post`, destructive: true, onSelect: () => setDeleting(true) });
  }
  const link = `${APP_URL.replace(/\/+$/, '')}/servers/${serverId}/channels/${channelId}/threads/${postId}`;
  const replies = post.replyCount ?? 0;
  return (
    <header className="forum-post__head">
      <div className="forum-post__bar">
        <button type="button" className={buttonGhost} onClick={() => navigate(listUrl)}>
          <Trans>Exit post</Trans>
        </button>
        <CategoryChip category={category} />
        {post.isPinned ? (
          <span className="forum-chip">
            <Trans>Pinned</Trans>
          </span>
        ) : null}
        {post.isClosed ? (
          <span className="forum-chip">
            <Trans>Closed</Trans>
          </span>
        ) : null}
        {post.isLocked ? (
          <span className="forum-chip">
            <Trans>Locked</Trans>
          </span>
        ) : null}
        <span className="forum-post__spacer" />
        <button
          type="button"
          className={buttonGhost}
          aria-pressed={Boolean(post.isFollowing)}
          title={post.isFollowing ? t`Stop notifying me of replies` : t`Notify me of replies`}
          onClick={() => void setPostFollow(serverId, channelId, postId, !post.isFollowing).catch(fail(t`Could not update notifications`))}
        >
          {post.isFollowing ? <Trans>Following</Trans> : <Trans>Follow</Trans>}
        </button>
        <button
          type="button"
          className={buttonGhost}
          onClick={() => void copyToClipboard(link, t`Link to this post copied`).catch(() => showErrorToast(t`Could not copy the link`))}
        >
          <Trans>Copy link to post</Trans>
        </button>
        {items.length > 0 ? <MenuButton className={buttonGhost} ariaLabel={t`More post actions`} title={t`More post actions`} label="⋯" items={items} /> : null}
      </div>
      <h2 className="forum-post__title">{post.title}</h2>
      <p className="forum-post__by">
        <UserAvatar user={authorUserOf(post)} size="2xs" /> <strong>{author}</strong>{' '}
        <Trans>
          posted <RelativeTime value={post.createdAt} />
        </Trans>
      </p>
      <p className="forum-post__stats">
        <Plural value={replies} one="# reply" other="# replies" />
        {participants.length > 0 ? (
          <span className="forum-post__people">
            {participants.map((p) => (
              <UserAvatar key={p.id} user={{ ...p, $id: p.id }} size="2xs" />
            ))}{' '}
            <Trans>in the conversation</Trans>
          </span>
        ) : null}
      </p>
      {editing ? <EditPostDialog serverId={serverId} channelId={channelId} postId={postId} onClose={() => setEditing(false)} /> : null}
      <Modal isOpen={deleting} onClose={() => setDeleting(false)} title={t`Delete this post?`} size="sm"
        footer={
          <>
            <button type="button" className={buttonSecondary} onClick={() => setDeleting(false)}>
              <Trans>Cancel</Trans>
            </button>
            <button
              type="button"
              className={buttonDanger}
              onClick={() =>
                void deleteThreadPost(serverId, channelId, postId)
                  .then(() => navigate(listUrl))
                  .catch(fail(t`Could not delete the post`))
              }
            >
              <Trans>Delete post</Trans>
            </button>
          </>
        }
      >
        <p>
          <Trans>
            <strong>{post.title}</strong> and all {replies} of its replies will be deleted. This cannot be undone.
          </Trans>
        </p>
      </Modal>
    </header>
  );
}

function EditPostDialog({ serverId, channelId, postId, onClose }: { serverId: string; channelId: string; postId: string; onClose: () => void }) {
  const { t } = useLingui();
  const post = useThreadPost(postId)!;
  const all = useThreadCategories(serverId);
  const [title, setTitle] = useState(post.title);
  const [categoryId, setCategoryId] = useState(post.categoryId ?? '');
  const choices = useMemo(() => all.filter((c) => c.isActive !== false || c.id === post.categoryId), [all, post.categoryId]);
  const save = async () => {
    const changes: { title?: string; categoryId?: string } = {};
    if (title.trim() !== post.title) changes.title = title.trim();
    if (categoryId !== (post.categoryId ?? '')) changes.categoryId = categoryId;
    if (Object.keys(changes).length === 0) return onClose();
    try {
      await updateThreadPost(serverId, channelId, postId, changes);
      onClose();
    } catch {
      showErrorToast(t`Could not update the post`);
    }
  };
  return (
    <Modal
      isOpen
      onClose={onClose}
      title={t`Edit post`}
      size="lg"
      footer={
        <button type="button" className={buttonPrimary} disabled={!title.trim()} onClick={() => void save()}>
          <Trans>Save changes</Trans>
        </button>
      }
    >
      <label className={fieldLabel}>
        <Trans>Title</Trans>
        <input className={textField} autoFocus value={title} onChange={(event) => setTitle(event.target.value)} />
      </label>
      {all.length > 0 ? (
        <fieldset className="forum-composer__cats">
          <legend>
            <Trans>Category</Trans>
          </legend>
          <button type="button" className={buttonGhost} aria-pressed={categoryId === ''} onClick={() => setCategoryId('')}>
            <Trans>None</Trans>
          </button>
          {choices.map((c) => (
            <button key={c.id} type="button" className={buttonGhost} aria-pressed={categoryId === c.id} onClick={() => setCategoryId(c.id)}>
              {c.name}
            </button>
          ))}
        </fieldset>
      ) : null}
    </Modal>
  );
}
