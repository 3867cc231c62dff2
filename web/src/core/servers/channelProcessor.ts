// Channel and category events. Channels in events are stored as they arrive
// (they carry their `serverId`); a channel's overwrites travel with it into
// the server's permission seed, so permissions in a new channel are right at
// once, for the member who created it too.
import { logger } from '../logger.ts';
import { handleSocketUpdate as handlePinsUpdate } from '../messages/index.ts';
import { removeChannelFromSeed, setChannelOverwrites } from '../permissions/index.ts';
import { isObject, sortByPosition, type Category, type Channel, type Json, type PermissionOverwrite } from '../records/index.ts';
import {
  addOrUpdateChannel,
  addServerCategory,
  getServerCategories,
  reassignChannelsToUncategorized,
  removeChannel,
  removeServerCategory,
  setServerCategories,
  updateServerCategory,
} from './actions.ts';
import { categoryPendingNonces, channelPendingNonces } from '../serverStore/index.ts';
import { serverStoreState } from '../serverStore/index.ts';
import { sendChannelDragClear } from '../navigation/index.ts';
import { getCurrentCall, removeCallParticipant } from '../../voice/index.ts';
import { attach, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
import { refreshPermissionQueries } from '../router/index.ts';
import { stampChannels } from './serverProcessor.ts';

const log = logger('channelProc');

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** The server holding a channel, from the payload or the store. */
function serverOf(payload: Json, channelId: string | undefined): string | undefined {
  return (
    text(payload.serverId) ??
    (channelId
      ? Object.keys(serverStoreState.serverChannels).find((id) => serverStoreState.serverChannels[id].some((item) => item.id === channelId))
      : undefined)
  );
}

/** The channel record of an event, without the event's own fields. */
function channelOf(payload: Json, serverId: string): Channel {
  const { nonce: _nonce, permission_overrides: _a, permissionOverrides: _b, ...channel } = payload;
  return { ...(channel as Channel), serverId };
}

export function handleChannelCreate(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  const serverId = text(payload.serverId);
  if (!serverId) {
    log.warn('CHANNEL_CREATE without serverId', payload);
    return;
  }
  const channel = channelOf(payload, serverId);
  if (channelPendingNonces.take(payload.nonce)) removeChannel(payload.nonce as string, serverId);
  addOrUpdateChannel(channel);
  const overwrites = payload.permission_overrides ?? payload.permissionOverrides;
  setChannelOverwrites(serverId, channel.id, Array.isArray(overwrites) ? (overwrites as PermissionOverwrite[]) : []);
  refreshPermissionQueries(context, serverId);
}

export function handleChannelUpdate(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  const channelId = text(payload.id);
  const serverId = serverOf(payload, channelId);
  if (!serverId || !channelId) return;
  addOrUpdateChannel(channelOf(payload, serverId));
  refreshPermissionQueries(context, serverId);
}

export function handleChannelDelete(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  const channelId = text(payload.id) ?? text(payload.channelId);
  const serverId = text(payload.serverId);
  if (!channelId || !serverId) return;
  removeChannel(channelId, serverId);
  removeChannelFromSeed(serverId, channelId);
  refreshPermissionQueries(context, serverId);
}

export function handleChannelReorder(payload: unknown): void {
  if (!isObject(payload)) return;
  sendChannelDragClear();
  const channelId = text(payload.id);
  const serverId = serverOf(payload, channelId);
  if (serverId && channelId) addOrUpdateChannel(channelOf(payload, serverId));
}

export function handleChannelMemberMove(payload: unknown): void {
  if (!isObject(payload)) return;
  const serverId = text(payload.serverId);
  if (serverId) stampChannels(serverId, [payload.fromChannelId, payload.toChannelId]);
  const call = getCurrentCall();
  const userId = text(payload.userId);
  if (userId && call?.channelId && call.channelId === payload.fromChannelId) removeCallParticipant(userId);
}

function categoryOf(payload: Json, serverId: string): Category {
  const { nonce: _nonce, ...category } = payload;
  return { ...(category as Category), serverId, channels: [] };
}

export function handleCategoryCreate(payload: unknown): void {
  if (!isObject(payload)) return;
  const serverId = text(payload.serverId);
  if (!serverId || !text(payload.id)) return;
  if (categoryPendingNonces.take(payload.nonce)) removeServerCategory(serverId, payload.nonce as string);
  else sendChannelDragClear();
  addServerCategory(serverId, categoryOf(payload, serverId));
}

export function handleCategoryUpdate(payload: unknown): void {
  if (!isObject(payload)) return;
  sendChannelDragClear();
  const serverId = text(payload.serverId);
  const categoryId = text(payload.id);
  if (!serverId || !categoryId) return;
  const { nonce: _nonce, ...changes } = payload;
  updateServerCategory(serverId, categoryId, changes as Partial<Category>);
}

export function handleCategoryDelete(payload: unknown): void {
  if (!isObject(payload)) return;
  sendChannelDragClear();
  const serverId = text(payload.serverId);
  const categoryId = text(payload.id);
  if (!serverId || !categoryId) return;
  removeServerCategory(serverId, categoryId);
  reassignChannelsToUncategorized(serverId, categoryId);
}

export function handleCategoryReorder(payload: unknown): void {
  if (!isObject(payload)) return;
  sendChannelDragClear();
  const serverId = text(payload.serverId);
  if (!serverId || !Array.isArray(payload.categoryOrders)) return;
  const positions = new Map<string, number>();
  for (const order of payload.categoryOrders) {
    if (isObject(order) && typeof order.categoryId === 'string' && typeof order.position === 'number') {
      positions.set(order.categoryId, order.position);
    }
  }
  setServerCategories(
    serverId,
    sortByPosition(
      getServerCategories(serverId).map((category) =>
        positions.has(category.id) ? { ...category, position: positions.get(category.id) } : category,
      ),
    ),
  );
}

export function registerChannelProcessors(router: ProcessorRouter): void {
  attach(router, 'CHANNEL_CREATE', handleChannelCreate);
  attach(router, 'CHANNEL_UPDATE', handleChannelUpdate);
  attach(router, 'CHANNEL_DELETE', handleChannelDelete);
  attach(router, 'CHANNEL_REORDER', handleChannelReorder);
  attach(router, 'CHANNEL_PINS_UPDATE', (payload) => handlePinsUpdate(isObject(payload) ? payload : {}));
  attach(router, 'CHANNEL_MEMBER_MOVE', handleChannelMemberMove);
  attach(router, 'CATEGORY_CREATE', handleCategoryCreate);
  attach(router, 'CATEGORY_UPDATE', handleCategoryUpdate);
  attach(router, 'CATEGORY_DELETE', handleCategoryDelete);
  attach(router, 'CATEGORY_REORDER', handleCategoryReorder);
}
