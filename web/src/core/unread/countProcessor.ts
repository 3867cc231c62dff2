// "UNREAD_COUNT_UPDATE" and "UNREAD_COUNT_BATCH": the back end's count changes,
// applied in order. A new message in a conversation on screen while the
// window has the focus is already seen, so it does not count.
import { isViewing } from '../messageStore/index.ts';
import { attach, type ProcessorRouter } from '../router/index.ts';
import { isObject, type Json } from '../records/index.ts';
import { hasWindowFocus } from '../util/index.ts';
import {
  eventKey,
  getChannelUnreadCount,
  getDmUnreadCount,
  taskKey,
  updateChannelUnreadCount,
  updateDmUnreadCount,
  updateMentionCount,
} from './unreadActions.ts';

function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function isCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export function applyUnreadUpdate(update: Json): void {
  const channelId = text(update.channelId);
  const serverId = text(update.serverId);
  if (isCount(update.mentionCount) && channelId) updateMentionCount(channelId, update.mentionCount);
  if (update.mentionCount !== undefined && update.action === undefined) return;

  const step = update.action === 'decrement' ? -1 : 1;
  const seen = channelId !== null && isViewing(channelId) && hasWindowFocus();
  const moved = (current: number) => Math.max(0, current + step);

  switch (update.contentType) {
    case 'channel':
      if (!channelId || (step > 0 && seen)) return;
      updateChannelUnreadCount(channelId, moved(getChannelUnreadCount(channelId)), serverId);
      return;
    case 'dm':
      if (!channelId) return;
      if (isCount(update.count)) {
        if (!seen) updateDmUnreadCount(channelId, Math.max(0, update.count));
      } else if (update.action === 'decrement') {
        updateDmUnreadCount(channelId, Math.max(0, getDmUnreadCount(channelId) - 1));
      }
      return;
    case 'task':
      if (serverId) updateChannelUnreadCount(taskKey(serverId), moved(getChannelUnreadCount(taskKey(serverId))), serverId);
      return;
    case 'calendar':
    case 'event':
      if (serverId) updateChannelUnreadCount(eventKey(serverId), moved(getChannelUnreadCount(eventKey(serverId))), serverId);
      return;
    default:
      if (!channelId) return;
      updateChannelUnreadCount(channelId, isCount(update.count) ? Math.max(0, update.count) : moved(getChannelUnreadCount(channelId)));
  }
}

export function handleUnreadCountUpdate(payload: unknown): void {
  if (isObject(payload)) applyUnreadUpdate(payload);
}

export function handleUnreadCountBatch(payload: unknown): void {
  if (!isObject(payload) || !Array.isArray(payload.updates)) return;
  for (const update of payload.updates) if (isObject(update)) applyUnreadUpdate(update);
}

export function registerCountProcessors(router: ProcessorRouter): void {
  attach(router, 'UNREAD_COUNT_UPDATE', handleUnreadCountUpdate);
  attach(router, 'UNREAD_COUNT_BATCH', handleUnreadCountBatch);
}
