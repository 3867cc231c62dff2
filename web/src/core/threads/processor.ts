// The forum events into the thread store. Events missing their key fields are ignored.
import { logger } from '../logger.ts';
import { isObject, type Json, type ThreadCategory, type ThreadPost } from '../records/index.ts';
import { attach, type ProcessorRouter } from '../router/index.ts';
import { patchThreadPost, removeThreadCategory, removeThreadPost, reorderThreadCategories, upsertThreadCategory, upsertThreadPost } from './state.ts';

const log = logger('threadProc');

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

function postOf(payload: Json): ThreadPost | null {
  const candidate = isObject(payload.post) ? payload.post : payload;
  return text(candidate.id) && text(candidate.channelId) ? (candidate as ThreadPost) : null;
}

export function handleThreadPostUpsert(payload: unknown): void {
  if (!isObject(payload)) return;
  const post = postOf(payload);
  if (!post) return;
  upsertThreadPost(post, { serverId: text(post.serverId) || undefined, refetchUnknown: true });
}

export function handleThreadPostDelete(payload: unknown): void {
  if (!isObject(payload)) return;
  const postId = text(payload.postId) || text(payload.id);
  if (!postId) return;
  removeThreadPost(postId, text(payload.channelId) || undefined);
}

export function handleFollowUpdate(payload: unknown): void {
  if (!isObject(payload) || !text(payload.postId)) return;
  patchThreadPost(text(payload.postId), { isFollowing: Boolean(payload.isFollowing) });
}

export function handleReadUpdate(payload: unknown): void {
  if (!isObject(payload) || !text(payload.postId)) return;
  patchThreadPost(text(payload.postId), { isUnread: false, lastReadAt: text(payload.lastReadAt) || null });
}

export function handleCategoryUpsert(payload: unknown): void {
  if (!isObject(payload)) return;
  const category = (isObject(payload.category) ? payload.category : payload) as ThreadCategory;
  if (!text(category.id) || !text(category.serverId)) return;
  upsertThreadCategory(category.serverId!, category);
}

export function handleCategoryDelete(payload: unknown): void {
  if (!isObject(payload)) return;
  const categoryId = text(payload.categoryId) || text(payload.id);
  const serverId = text(payload.serverId);
  if (!categoryId || !serverId) return;
  removeThreadCategory(serverId, categoryId);
}

export function handleCategoriesReorder(payload: unknown): void {
  if (!isObject(payload) || !text(payload.serverId) || !Array.isArray(payload.categoryOrder)) return;
  reorderThreadCategories(text(payload.serverId), payload.categoryOrder.filter((id): id is string => typeof id === 'string'));
}

export function registerThreadProcessors(router: ProcessorRouter): void {
  attach(router, 'THREAD_POST_CREATE', handleThreadPostUpsert);
  attach(router, 'THREAD_POST_UPDATE', handleThreadPostUpsert);
  attach(router, 'THREAD_POST_DELETE', handleThreadPostDelete);
  attach(router, 'THREAD_POST_FOLLOW_UPDATE', handleFollowUpdate);
  attach(router, 'THREAD_POST_READ_UPDATE', handleReadUpdate);
  attach(router, 'THREAD_CATEGORY_CREATE', handleCategoryUpsert);
  attach(router, 'THREAD_CATEGORY_UPDATE', handleCategoryUpsert);
  attach(router, 'THREAD_CATEGORY_DELETE', handleCategoryDelete);
  attach(router, 'THREAD_CATEGORIES_REORDER', handleCategoriesReorder);
  log.info('Thread processors registered');
}
