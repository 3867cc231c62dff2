// The entries the channel view hands to the message list: the older-history
// sentinel, the days with their groups, the unread divider before the group
// that holds the first unread message, and the newer-history sentinel.
import type { Message } from '../../core/records/index.ts';
import { groupMessagesByDay, type ListItem } from './messageList.tsx';

export interface UnreadMarker {
  lastReadMessageId: string | null;
  count: number;
}

/** The first unread message: the one after the last read, else `count` from the end. */
export function firstUnreadId(messages: readonly Message[], marker: UnreadMarker | null): string | null {
  if (!marker || marker.count <= 0 || messages.length === 0) return null;
  const read = marker.lastReadMessageId ? messages.findIndex((message) => message.id === marker.lastReadMessageId) : -1;
  if (read >= 0) return messages[read + 1]?.id ?? null;
  return messages[Math.max(0, messages.length - marker.count)]?.id ?? null;
}

export function buildListItems(messages: readonly Message[], marker: UnreadMarker | null, hasNewer: boolean): ListItem[] {
  const items: ListItem[] = [{ type: 'load-more', key: 'load-more-trigger' }];
  const unreadId = firstUnreadId(messages, marker);
  let dividerPlaced = false;
  groupMessagesByDay(messages).forEach((item, index) => {
    if (item.type === 'date') {
      items.push({ ...item, key: `date-${item.date}` });
      return;
    }
    const first = item.group.messages[0]?.id;
    if (!dividerPlaced && unreadId && item.group.messages.some((message) => message.id === unreadId)) {
      items.push({ type: 'unread-divider', key: 'unread-divider' });
      dividerPlaced = true;
    }
    items.push({ ...item, key: first ? `group-${first}` : `group-${index}` });
  });
  if (hasNewer) items.push({ type: 'load-more-newer', key: 'load-more-newer-trigger' });
  return items;
}
