// The forum store: per channel the post listing (pinned and unpinned posts,
// filters and paging), per post its latest record and its message list, per
// server the post categories. The mutators keep the listings in the order of
// their sort and in step with their state filter.
import { proxy } from 'valtio';
import { logger } from '../logger.ts';
import type { Message, ThreadCategory, ThreadPost } from '../records/index.ts';
import { readReactions } from '../records/index.ts';

export const threadLog = logger('threadState');

export type ThreadSort = 'activity' | 'created';
export type ThreadStateFilter = '' | 'open' | 'closed';

export interface ThreadListing {
  posts: ThreadPost[];
  pinned: ThreadPost[];
  total: number;
  cursor: string | null;
  hasMore: boolean;
  loading: boolean;
  loadingMore: boolean;
  error: string | null;
  sort: ThreadSort;
  categoryId: string;
  state: ThreadStateFilter;
}

export interface PostMessageList {
  messages: Message[];
  nextAfter: string | null;
  hasMore: boolean;
  loading: boolean;
  error: string | null;
}

export interface ThreadState {
  byChannel: Record<string, ThreadListing>;
  postDetail: Record<string, ThreadPost>;
  postMessages: Record<string, PostMessageList>;
  categories: Record<string, ThreadCategory[]>;
  categoriesLoading: Record<string, boolean>;
  deletedPosts: Record<string, boolean>;
}

export const threadState = proxy<ThreadState>({
  byChannel: {},
  postDetail: {},
  postMessages: {},
  categories: {},
  categoriesLoading: {},
  deletedPosts: {},
});

export const emptyListing = (): ThreadListing => ({
  posts: [],
  pinned: [],
  total: 0,
  cursor: null,
  hasMore: true,
  loading: false,
  loadingMore: false,
  error: null,
  sort: 'activity',
  categoryId: '',
  state: '',
});

export const emptyMessageList = (): PostMessageList => ({ messages: [], nextAfter: null, hasMore: false, loading: false, error: null });

/** Empties the store (tests, and a different user taking the page). */
export function resetThreadState(): void {
  threadState.byChannel = {};
  threadState.postDetail = {};
  threadState.postMessages = {};
  threadState.categories = {};
  threadState.categoriesLoading = {};
  threadState.deletedPosts = {};
}

export function listingOf(channelId: string): ThreadListing {
  if (!threadState.byChannel[channelId]) threadState.byChannel[channelId] = emptyListing();
  return threadState.byChannel[channelId];
}

export function messageListOf(postId: string): PostMessageList {
  if (!threadState.postMessages[postId]) threadState.postMessages[postId] = emptyMessageList();
  return threadState.postMessages[postId];
}

export function matchesState(post: ThreadPost, state: ThreadStateFilter): boolean {
  if (state === 'open') return !post.isClosed;
  if (state === 'closed') return Boolean(post.isClosed);
  return true;
}

/** Newest first by the sort's time (compared as text), ties by id, newest first. */
export function sortPosts(posts: ThreadPost[], sort: ThreadSort): ThreadPost[] {
  const key = (post: ThreadPost) => String((sort === 'created' ? post.createdAt : post.lastActivityAt) ?? '');
  return posts.sort((a, b) => {
    const ka = key(a);
    const kb = key(b);
    if (ka !== kb) return ka < kb ? 1 : -1;
    return a.id === b.id ? 0 : a.id < b.id ? 1 : -1;
  });
}

/** Keeps the first entry of every id and drops entries without one. */
export function dedupeById<T extends { id?: unknown }>(items: readonly T[]): T[] {
  const seen = new Set<unknown>();
  const out: T[] = [];
  for (const item of items) {
    if (!item || typeof item.id !== 'string' || !item.id || seen.has(item.id)) continue;
    seen.add(item.id);
    out.push(item);
  }
  return out;
}

/** Set by the actions: refetches a listing from its start (used when an update cannot be placed). */
let refetchListing: (serverId: string, channelId: string) => void = () => {};
export function setListingRefetcher(refetch: (serverId: string, channelId: string) => void): void {
  refetchListing = refetch;
}

export interface UpsertOptions {
  serverId?: string;
  refetchUnknown?: boolean;
}

export function upsertThreadPost(post: ThreadPost, options: UpsertOptions = {}): void {
  if (!post || typeof post.id !== 'string' || !post.id) return;
  const previous = threadState.postDetail[post.id];
  const merged: ThreadPost = { ...(previous ?? {}), ...post };
  threadState.postDetail[post.id] = merged;
  const listing = threadState.byChannel[merged.channelId];
  if (!listing) return;
  const inPosts = listing.posts.some((p) => p.id === post.id);
  const inPinned = listing.pinned.some((p) => p.id === post.id);
  if (listing.state) {
    if (!matchesState(merged, listing.state)) {
      if (inPosts || inPinned) {
        listing.posts = listing.posts.filter((p) => p.id !== post.id);
        listing.pinned = listing.pinned.filter((p) => p.id !== post.id);
        listing.total = Math.max(0, listing.total - 1);
      }
      return;
    }
    if (!inPosts && !inPinned && previous && !matchesState(previous, listing.state) && options.serverId) {
      refetchListing(options.serverId, merged.channelId);
      return;
    }
  }
  const toPinned = Boolean(merged.isPinned);
  const target = toPinned ? listing.pinned : listing.posts;
  const inTarget = toPinned ? inPinned : inPosts;
  const inOther = toPinned ? inPosts : inPinned;
  let next: ThreadPost[];
  if (inTarget) {
    next = target.map((p) => (p.id === post.id ? { ...p, ...post } : p));
  } else if (inOther || previous) {
    next = [merged, ...target];
  } else if (options.refetchUnknown && options.serverId) {
    refetchListing(options.serverId, merged.channelId);
    return;
  } else {
    next = [merged, ...target];
    listing.total += 1;
  }
  sortPosts(next, listing.sort);
  if (toPinned) {
    listing.pinned = next;
    listing.posts = listing.posts.filter((p) => p.id !== post.id);
  } else {
    listing.posts = next;
    listing.pinned = listing.pinned.filter((p) => p.id !== post.id);
  }
}

export function patchThreadPost(postId: string, changes: Partial<ThreadPost>): void {
  if (threadState.postDetail[postId]) threadState.postDetail[postId] = { ...threadState.postDetail[postId], ...changes, id: postId };
  for (const listing of Object.values(threadState.byChannel)) {
    if (listing.posts.some((p) => p.id === postId)) listing.posts = listing.posts.map((p) => (p.id === postId ? { ...p, ...changes, id: postId } : p));
    if (listing.pinned.some((p) => p.id === postId)) listing.pinned = listing.pinned.map((p) => (p.id === postId ? { ...p, ...changes, id: postId } : p));
  }
}

export function removeThreadPost(postId: string, channelId?: string): void {
  delete threadState.postDetail[postId];
  delete threadState.postMessages[postId];
  threadState.deletedPosts[postId] = true;
  const listings = channelId ? [threadState.byChannel[channelId]].filter(Boolean) : Object.values(threadState.byChannel);
  for (const listing of listings) {
    const before = listing.posts.length + listing.pinned.length;
    listing.posts = listing.posts.filter((p) => p.id !== postId);
    listing.pinned = listing.pinned.filter((p) => p.id !== postId);
    const removed = before - listing.posts.length - listing.pinned.length;
    if (removed > 0) listing.total = Math.max(0, listing.total - removed);
  }
}

// --- messages of a post -----------------------------------------------------------------------

/** A new message of a post (`own`: sent by the user); held updates are applied by the caller. */
export function appendPostMessage(postId: string, message: Message, options: { own?: boolean } = {}): void {
  const list = threadState.postMessages[postId];
  if (!list || !message?.id) return;
  if (list.hasMore && !options.own) return;
  if (list.messages.some((m) => m.id === message.id)) return;
  list.messages = [...list.messages, message];
}

/** Merges changes (carrying the message id) into a post's message; answers whether one changed. */
export function patchPostMessage(postId: string, changes: Partial<Message> & { id: string }): boolean {
  const list = threadState.postMessages[postId];
  if (!list || !list.messages.some((m) => m.id === changes.id)) return false;
  list.messages = list.messages.map((m) => (m.id === changes.id ? { ...m, ...changes } : m));
  return true;
}

export function removePostMessage(postId: string, messageId: string): void {
  const list = threadState.postMessages[postId];
  if (list) list.messages = list.messages.filter((m) => m.id !== messageId);
}

function changePostReactions(postId: string, messageId: string, change: (reactions: ReturnType<typeof readReactions>) => void): void {
  const list = threadState.postMessages[postId];
  if (!list) return;
  list.messages = list.messages.map((m) => {
    if (m.id !== messageId) return m;
    const reactions = readReactions(m.reactions);
    change(reactions);
    return { ...m, reactions };
  });
}

export function applyPostReaction(postId: string, messageId: string, key: string, userId: string, userName: string | undefined, added: boolean): void {
  changePostReactions(postId, messageId, (reactions) => {
    const users = reactions[key] ?? [];
    if (added) {
      if (!users.some((u) => u.userId === userId)) reactions[key] = [...users, { userId, userName }];
      return;
    }
    const left = users.filter((u) => u.userId !== userId);
    if (left.length > 0) reactions[key] = left;
    else delete reactions[key];
  });
}

/** Without a key every reaction of the message goes, with one only that key. */
export function clearPostReactions(postId: string, messageId: string, key?: string): void {
  changePostReactions(postId, messageId, (reactions) => {
    for (const k of Object.keys(reactions)) if (key === undefined || k === key) delete reactions[k];
  });
}

// --- categories ----------------------------------------------------------------------------

const byPosition = (a: ThreadCategory, b: ThreadCategory) => (a.position ?? 0) - (b.position ?? 0);

export function setThreadCategories(serverId: string, categories: ThreadCategory[]): void {
  threadState.categories[serverId] = [...categories].sort(byPosition);
}

export function upsertThreadCategory(serverId: string, category: ThreadCategory): void {
  if (!category?.id) return;
  const list = threadState.categories[serverId] ?? [];
  const next = list.some((c) => c.id === category.id) ? list.map((c) => (c.id === category.id ? { ...c, ...category } : c)) : [...list, category];
  setThreadCategories(serverId, next);
}

/** Drops the category and unfiles every known post that used it. */
export function removeThreadCategory(serverId: string, categoryId: string): void {
  const list = threadState.categories[serverId];
  if (list) threadState.categories[serverId] = list.filter((c) => c.id !== categoryId);
  for (const post of Object.values(threadState.postDetail)) {
    if (post.categoryId === categoryId) patchThreadPost(post.id, { categoryId: '' });
  }
}

/** The named ids first in the given order, then the others; positions follow the new order. */
export function reorderThreadCategories(serverId: string, order: readonly string[]): void {
  const list = threadState.categories[serverId];
  if (!list) return;
  const byId = new Map(list.map((c) => [c.id, c]));
  const next: ThreadCategory[] = [];
  for (const id of order) {
    const category = byId.get(id);
    if (!category) continue;
    byId.delete(id);
    next.push({ ...category, position: next.length });
  }
  for (const category of list) if (byId.has(category.id)) next.push({ ...category, position: next.length });
  threadState.categories[serverId] = next;
}
