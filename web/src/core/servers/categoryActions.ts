// Categories and ordering of a server's channel list. Category changes show at
// once and are undone when the back end refuses them; each carries a nonce from
// `categoryPendingNonces`. A created category keeps its nonce until its echo
// replaces the optimistic entry; an edit or a deletion forgets its nonce when
// the request ends, since no echo handler reads it. Channel moves are not
// applied here: the list follows the back end's "CHANNEL_REORDER" events.
// Category moves are applied at once and not rolled back: the next
// "CATEGORY_REORDER" or a reload corrects a refused one.
import { t } from '@lingui/core/macro';
import { ApiError, apiErrorMessage, apiFetch, API_ENDPOINTS } from '../api/index.ts';
import { logger } from '../logger.ts';
import { sortByPosition, UNCATEGORIZED, type Category, type Channel } from '../records/index.ts';
import { categoryPendingNonces, generateClientNonce, writeServerChannels } from '../serverStore/index.ts';
import { addServerCategory, getServerCategories, getServerChannels, reassignChannelsToUncategorized, removeServerCategory, setServerCategories, updateServerCategory, type ActionResult } from './actions.ts';

const log = logger('ServerCategories');

function failureText(error: unknown, fallback: string): string {
  if (error instanceof ApiError) return apiErrorMessage(error, fallback);
  return error instanceof Error && error.message ? error.message : fallback;
}

export interface CategoryFields {
  name: string;
  emoji: string;
  color: string;
  position?: number;
}

/** Adds the category at once under its nonce and asks the back end; the echo replaces the entry. */
export async function createCategory(serverId: string, fields: CategoryFields): Promise<ActionResult<{ category?: Category }>> {
  const nonce = generateClientNonce();
  categoryPendingNonces.add(nonce);
  const position = fields.position ?? 0;
  addServerCategory(serverId, {
    id: nonce,
    name: fields.name,
    emoji: fields.emoji,
    color: fields.color,
    position,
    serverId,
    createdAt: new Date().toISOString(),
    channels: [],
  });
  try {
    const answer = await apiFetch<{ category?: Category }>(API_ENDPOINTS.CREATE_CATEGORY(serverId), {
      method: 'POST',
      body: { name: fields.name, emoji: fields.emoji, color: fields.color, position, nonce },
    });
    const category = answer?.category;
    // The echo may come before or after the answer; either way one entry stays.
    if (category?.id && categoryPendingNonces.has(nonce)) {
      removeServerCategory(serverId, nonce);
      addServerCategory(serverId, { ...category, serverId, channels: [] });
    }
    return { success: true, category };
  } catch (error) {
    categoryPendingNonces.delete(nonce);
    removeServerCategory(serverId, nonce);
    return { success: false, error: failureText(error, t`Unknown error`) };
  }
}

/** Applies the changes at once; a refusal puts the old category back. */
export async function editCategory(
  serverId: string,
  categoryId: string,
  changes: Partial<Pick<Category, 'name' | 'emoji' | 'color' | 'isCollapsed'>>,
): Promise<ActionResult> {
  const old = getServerCategories(serverId).find((category) => category.id === categoryId);
  if (!old) return { success: false, error: t`Category not found` };
  const before = { ...old };
  const nonce = generateClientNonce();
  categoryPendingNonces.add(nonce);
  updateServerCategory(serverId, categoryId, changes);
  try {
    await apiFetch(API_ENDPOINTS.UPDATE_CATEGORY(serverId, categoryId), {
      method: 'PUT',
      body: { name: changes.name ?? before.name, emoji: changes.emoji ?? before.emoji, color: changes.color ?? before.color, isCollapsed: changes.isCollapsed ?? before.isCollapsed, nonce },
    });
    return { success: true };
  } catch (error) {
    log.error('Updating the category failed:', error);
    updateServerCategory(serverId, categoryId, () => before);
    return { success: false, error: failureText(error, t`Unknown error`) };
  } finally {
    categoryPendingNonces.delete(nonce);
  }
}

/** Moves the category's channels to no category and removes it at once; a refusal puts both back. */
export async function deleteCategory(serverId: string, categoryId: string): Promise<ActionResult> {
  const old = getServerCategories(serverId).find((category) => category.id === categoryId);
  const channels: Channel[] = getServerChannels(serverId).map((channel) => ({ ...channel }));
  const nonce = generateClientNonce();
  categoryPendingNonces.add(nonce);
  reassignChannelsToUncategorized(serverId, categoryId);
  removeServerCategory(serverId, categoryId);
  try {
    await apiFetch(API_ENDPOINTS.DELETE_CATEGORY(serverId, categoryId), { method: 'DELETE', body: { nonce } });
    return { success: true };
  } catch (error) {
    log.error('Deleting the category failed:', error);
    writeServerChannels(serverId, channels);
    if (old) addServerCategory(serverId, { ...old });
    return { success: false, error: failureText(error, t`Unknown error`) };
  } finally {
    categoryPendingNonces.delete(nonce);
  }
}

/** Asks the back end to move a channel; `categoryId` null (or the "uncategorized" marker) is no category. */
export async function reorderChannel(serverId: string, channelId: string, categoryId: string | null, position: number): Promise<ActionResult> {
  try {
    await apiFetch(API_ENDPOINTS.REORDER_CHANNELS(serverId), {
      method: 'PUT',
      body: { channelId, newCategoryId: categoryId === UNCATEGORIZED ? null : categoryId, newPosition: Math.max(0, position) },
    });
    return { success: true };
  } catch (error) {
    return { success: false, error: failureText(error, t`Unknown error`) };
  }
}

/** Applies the category order at once, then asks the back end (no rollback on a refusal). */
export async function reorderCategories(serverId: string, categoryOrders: { categoryId: string; position: number }[]): Promise<ActionResult> {
  const positions = new Map(categoryOrders.map((order) => [order.categoryId, order.position]));
  setServerCategories(
    serverId,
    sortByPosition(getServerCategories(serverId).map((category) => (positions.has(category.id) ? { ...category, position: positions.get(category.id) } : { ...category }))),
  );
  try {
    await apiFetch(API_ENDPOINTS.REORDER_CATEGORIES(serverId), { method: 'PUT', body: { categoryOrders } });
    return { success: true };
  } catch (error) {
    return { success: false, error: failureText(error, t`Unknown error`) };
  }
}
