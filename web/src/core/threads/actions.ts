// The forum REST client and the store actions over it. Paths are built from
// the back end's base URL (they are not in the endpoint registry); answers get
// their defaults filled in before the store sees them.
import { API_ENDPOINTS, apiFetch, joinPath, withQuery } from '../api/index.ts';
import { normalizeHistoryMessage, type Json, type Message, type ThreadCategory, type ThreadPost } from '../records/index.ts';
import {
  appendPostMessage,
  dedupeById,
  listingOf,
  messageListOf,
  patchThreadPost,
  removeThreadCategory,
  removeThreadPost,
  setListingRefetcher,
  setThreadCategories,
  threadLog,
  threadState,
  upsertThreadCategory,
  upsertThreadPost,
  type ThreadSort,
  type ThreadStateFilter,
} from './state.ts';

const base = () => API_ENDPOINTS.BASE_URL;
const postsPath = (serverId: string, channelId: string, ...rest: string[]) => joinPath(base(), 'api', 'threads', serverId, channelId, ...rest);
const categoriesPath = (serverId: string, ...rest: string[]) => joinPath(base(), 'api', 'threads', serverId, 'categories', ...rest);

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value ? value : null);
const asPost = (value: unknown): ThreadPost | null =>
  value && typeof value === 'object' && typeof (value as Json).id === 'string' && (value as Json).id ? (value as ThreadPost) : null;
const normalize = (raw: unknown): Message => normalizeHistoryMessage((raw ?? {}) as Json);

// --- REST client -------------------------------------------------------------------------------

export interface PostListAnswer {
  posts: ThreadPost[];
  pinned: ThreadPost[];
  nextCursor: string | null;
  total: number;
}

export async function listThreadPosts(
  serverId: string,
  channelId: string,
  query: { sort?: ThreadSort; category?: string; state?: string; cursor?: string | null; limit?: number },
): Promise<PostListAnswer> {
  const url = withQuery(postsPath(serverId, channelId, 'posts'), {
    sort: query.sort ?? 'activity',
    category: query.category || undefined,
    state: query.state || undefined,
    cursor: query.cursor || undefined,
    limit: query.limit,
  });
  const answer = ((await apiFetch<Json>(url)) ?? {}) as Json;
  const posts = list<ThreadPost>(answer.posts);
  const pinned = list<ThreadPost>(answer.pinned);
  return {
    posts,
    pinned,
    nextCursor: textOrNull(answer.nextCursor),
    total: typeof answer.total === 'number' ? answer.total : posts.length + pinned.length,
  };
}

export interface CreatePostBody {
  title: string;
  content?: string;
  categoryId?: string;
  attachmentIds?: string[];
  mentions?: string[];
  nonce?: string;
}

export interface ReplyBody {
  content?: string;
  attachmentIds?: string[];
  mentions?: string[];
  replyToId?: string;
  stickerIds?: string[];
  externalStickers?: unknown[];
  nonce?: string;
}

// --- listings ---------------------------------------------------------------------------------

export interface FetchPostsOptions {
  sort?: ThreadSort;
  categoryId?: string;
  state?: ThreadStateFilter;
  reset?: boolean;
}

export async function fetchThreadPosts(serverId: string, channelId: string, options: FetchPostsOptions = {}): Promise<void> {
  const existing = threadState.byChannel[channelId];
  const sort = options.sort ?? existing?.sort ?? 'activity';
  const categoryId = options.categoryId ?? existing?.categoryId ?? '';
  const state = options.state ?? existing?.state ?? '';
  const listing = listingOf(channelId);
  const reset = Boolean(options.reset) || sort !== listing.sort || categoryId !== listing.categoryId || state !== listing.state;
  if (listing.loading || listing.loadingMore) return;
  if (!reset && !listing.hasMore) return;
  if (reset) listing.loading = true;
  else listing.loadingMore = true;
  listing.error = null;
  listing.sort = sort;
  listing.categoryId = categoryId;
  listing.state = state;
  try {
    const answer = await listThreadPosts(serverId, channelId, { sort, category: categoryId, state, cursor: reset ? null : listing.cursor });
    listing.posts = reset ? dedupeById(answer.posts) : dedupeById([...listing.posts, ...answer.posts]);
    if (reset) listing.pinned = dedupeById(answer.pinned);
    listing.total = answer.total;
    listing.cursor = answer.nextCursor;
    listing.hasMore = answer.nextCursor !== null;
    for (const post of [...answer.pinned, ...answer.posts]) if (asPost(post)) threadState.postDetail[post.id] = post;
  } catch (error) {
    threadLog.error('Failed to load thread posts', error);
    listing.error = 'Could not load posts';
    listing.hasMore = false;
  } finally {
    listing.loading = false;
    listing.loadingMore = false;
  }
}

setListingRefetcher((serverId, channelId) => {
  void fetchThreadPosts(serverId, channelId, { reset: true });
});

// --- one post and its messages ---------------------------------------------------------------

export async function fetchThreadPost(serverId: string, channelId: string, postId: string): Promise<ThreadPost | null> {
  const messages = messageListOf(postId);
  messages.loading = true;
  messages.error = null;
  try {
    const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'posts', postId))) ?? {}) as Json;
    const post = asPost(answer.post);
    if (post) threadState.postDetail[post.id] = { ...(threadState.postDetail[post.id] ?? {}), ...post };
    const current = messageListOf(postId);
    current.messages = dedupeById([...list<unknown>(answer.messages).map(normalize), ...current.messages]);
    current.nextAfter = textOrNull(answer.nextAfter);
    current.hasMore = Boolean(answer.hasMore);
    return post ? threadState.postDetail[post.id] : null;
  } catch (error) {
    threadLog.error('Failed to load thread post', error);
    messageListOf(postId).error = 'Could not load this post';
    return null;
  } finally {
    messageListOf(postId).loading = false;
  }
}

export async function fetchMorePostMessages(serverId: string, channelId: string, postId: string, options: { reset?: boolean } = {}): Promise<void> {
  const current = messageListOf(postId);
  if (current.loading) return;
  if (!options.reset && !current.hasMore && current.messages.length > 0) return;
  current.loading = true;
  current.error = null;
  try {
    const after = options.reset ? null : current.nextAfter;
    const url = withQuery(postsPath(serverId, channelId, 'posts', postId, 'messages'), { after: after || undefined });
    const answer = ((await apiFetch<Json>(url)) ?? {}) as Json;
    const page = list<unknown>(answer.messages).map(normalize);
    current.messages = options.reset ? dedupeById(page) : dedupeById([...current.messages, ...page]);
    current.nextAfter = textOrNull(answer.nextAfter);
    current.hasMore = Boolean(answer.hasMore);
  } catch (error) {
    threadLog.error('Failed to load thread messages', error);
    current.error = 'Could not load replies';
  } finally {
    current.loading = false;
  }
}

export async function createThreadPost(serverId: string, channelId: string, body: CreatePostBody): Promise<ThreadPost | null> {
  const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'posts'), {
    method: 'POST',
    body: {
      title: body.title,
      content: body.content ?? '',
      categoryId: body.categoryId ?? '',
      attachmentIds: body.attachmentIds ?? [],
      mentions: body.mentions ?? [],
      nonce: body.nonce ?? '',
    },
  })) ?? {}) as Json;
  const post = asPost(answer.post);
  if (!post) return null;
  upsertThreadPost(post);
  if (answer.rootMessage && typeof answer.rootMessage === 'object') {
    const root = normalize(answer.rootMessage);
    const messages = messageListOf(post.id);
    if (root.id && !messages.messages.some((m) => m.id === root.id)) messages.messages = [root, ...messages.messages];
  }
  return threadState.postDetail[post.id] ?? post;
}

export interface CreatedThread {
  postId: string;
  title: string;
  replyCount: number;
}

/** Starts a thread from a channel message; the caller writes the thread link into the message it shows. */
export async function createThreadFromMessage(serverId: string, channelId: string, messageId: string, title: string): Promise<CreatedThread> {
  const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'messages', messageId, 'thread'), { method: 'POST', body: { title } })) ?? {}) as Json;
  const post = asPost(answer.post);
  if (!post) throw new Error('The thread was not created.');
  upsertThreadPost(post);
  const info: CreatedThread = { postId: post.id, title: typeof post.title === 'string' ? post.title : title, replyCount: typeof post.replyCount === 'number' ? post.replyCount : 0 };
  return info;
}

export async function createThreadReply(serverId: string, channelId: string, postId: string, body: ReplyBody): Promise<Message | null> {
  const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'posts', postId, 'messages'), {
    method: 'POST',
    body: {
      content: body.content ?? '',
      attachmentIds: body.attachmentIds ?? [],
      mentions: body.mentions ?? [],
      replyToId: body.replyToId ?? '',
      stickerIds: body.stickerIds ?? [],
      externalStickers: body.externalStickers ?? [],
      nonce: body.nonce ?? '',
    },
  })) ?? {}) as Json;
  const raw = answer.message as Json | undefined;
  if (!raw || typeof raw.id !== 'string' || !raw.id) return null;
  const message = normalize(raw);
  messageListOf(postId);
  appendPostMessage(postId, message, { own: true });
  return message;
}

// --- post state ---------------------------------------------------------------------------------

export async function togglePostPin(serverId: string, channelId: string, postId: string): Promise<void> {
  const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'posts', postId, 'pin'), { method: 'POST' })) ?? {}) as Json;
  patchThreadPost(postId, { isPinned: Boolean(answer.isPinned) });
  await fetchThreadPosts(serverId, channelId, { reset: true });
}

export async function togglePostLock(serverId: string, channelId: string, postId: string): Promise<void> {
  const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'posts', postId, 'lock'), { method: 'POST' })) ?? {}) as Json;
  patchThreadPost(postId, { isLocked: Boolean(answer.isLocked) });
}

export async function setPostClosed(serverId: string, channelId: string, postId: string, closed: boolean): Promise<void> {
  const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'posts', postId, closed ? 'close' : 'reopen'), { method: 'POST' })) ??
    {}) as Json;
  patchThreadPost(postId, { isClosed: Boolean(answer.isClosed), closedBy: textOrNull(answer.closedBy), closedAt: textOrNull(answer.closedAt) });
  if (threadState.byChannel[channelId]?.state) await fetchThreadPosts(serverId, channelId, { reset: true });
}

export async function setPostFollow(serverId: string, channelId: string, postId: string, follow: boolean): Promise<void> {
  patchThreadPost(postId, { isFollowing: follow });
  try {
    const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'posts', postId, 'follow'), { method: follow ? 'POST' : 'DELETE' })) ??
      {}) as Json;
    patchThreadPost(postId, { isFollowing: typeof answer.isFollowing === 'boolean' ? answer.isFollowing : follow });
  } catch (error) {
    patchThreadPost(postId, { isFollowing: !follow });
    throw error;
  }
}

export async function markPostRead(serverId: string, channelId: string, postId: string): Promise<void> {
  patchThreadPost(postId, { isUnread: false, lastReadAt: new Date().toISOString() });
  try {
    await apiFetch(postsPath(serverId, channelId, 'posts', postId, 'read'), { method: 'POST' });
  } catch (error) {
    threadLog.warn('Failed to mark thread post read', error);
  }
}

export async function updateThreadPost(serverId: string, channelId: string, postId: string, changes: { title?: string; categoryId?: string }): Promise<void> {
  const answer = ((await apiFetch<Json>(postsPath(serverId, channelId, 'posts', postId), { method: 'PATCH', body: changes })) ?? {}) as Json;
  const post = asPost(answer.post);
  if (post) upsertThreadPost(post);
}

export async function deleteThreadPost(serverId: string, channelId: string, postId: string): Promise<void> {
  await apiFetch(postsPath(serverId, channelId, 'posts', postId), { method: 'DELETE' });
  removeThreadPost(postId, channelId);
}

// --- categories --------------------------------------------------------------------------------

export async function fetchThreadCategories(serverId: string): Promise<void> {
  if (threadState.categoriesLoading[serverId]) return;
  threadState.categoriesLoading[serverId] = true;
  try {
    const answer = ((await apiFetch<Json>(categoriesPath(serverId))) ?? {}) as Json;
    setThreadCategories(serverId, list<ThreadCategory>(answer.categories));
  } catch (error) {
    threadLog.error('Failed to load thread categories', error);
  } finally {
    threadState.categoriesLoading[serverId] = false;
  }
}

export async function createThreadCategory(serverId: string, body: { name: string; description?: string }): Promise<ThreadCategory | null> {
  const answer = ((await apiFetch<Json>(categoriesPath(serverId), { method: 'POST', body: { name: body.name, description: body.description ?? '' } })) ??
    {}) as Json;
  const category = answer.category as ThreadCategory | undefined;
  if (!category?.id) return null;
  upsertThreadCategory(serverId, category);
  return category;
}

export async function updateThreadCategory(serverId: string, categoryId: string, changes: Partial<ThreadCategory>): Promise<void> {
  const answer = ((await apiFetch<Json>(categoriesPath(serverId, categoryId), { method: 'PATCH', body: changes })) ?? {}) as Json;
  const category = answer.category as ThreadCategory | undefined;
  if (category?.id) upsertThreadCategory(serverId, category);
}

export async function deleteThreadCategory(serverId: string, categoryId: string): Promise<void> {
  await apiFetch(categoriesPath(serverId, categoryId), { method: 'DELETE' });
  removeThreadCategory(serverId, categoryId);
}

// --- a post's own messages -------------------------------------------------------------
// Replies are messages of the message store carrying `threadPostId`: they are
// edited and deleted through the message routes, and the realtime events that
// follow (they carry the post id) patch the post's messages here.

/** Edits the text of one of a post's messages (the caller's own). */
export async function editPostMessage(messageId: string, content: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.UPDATE_MESSAGE, { method: 'POST', body: { message_id: messageId, content } });
}

/** Deletes one of a post's messages. */
export async function deletePostMessage(messageId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.DELETE_MESSAGE, { method: 'POST', body: { message_id: messageId } });
}
