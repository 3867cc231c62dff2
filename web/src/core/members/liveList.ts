// The live member list's rows as presence changes them: a member who comes
// online or goes offline moves between the "Online" and "Offline" groups to
// their place by name, or, outside the loaded range, only the group counts
// move. Members under a role group stay where they are. Pure functions over
// the list; the member processor writes the result into the server store.
import type { MemberGroupItem, MemberListItem, MemberRowItem } from '../records/index.ts';
import type { MemberListGroup } from '../serverStore/index.ts';

export const ONLINE_GROUP = '__online__';
export const OFFLINE_GROUP = '__offline__';

export interface LiveList {
  items: MemberListItem[];
  groups: MemberListGroup[];
  onlineCount: number;
}

export interface StatusFields {
  statusType?: unknown;
  statusText?: unknown;
  statusEmoji?: unknown;
}

const isGroup = (item: MemberListItem): item is MemberGroupItem => item.type === 'group';

/** The id of the group row above the row at `index`, or null. */
export function groupOf(items: readonly MemberListItem[], index: number): string | null {
  for (let i = index; i >= 0; i -= 1) {
    const item = items[i];
    if (isGroup(item)) return item.id;
  }
  return null;
}

function shiftCount<T extends { id: string; count: number }>(list: T[], groupId: string, by: number): T[] {
  return list.map((item) => (item.id === groupId ? { ...item, count: Math.max(0, item.count + by) } : item));
}

function shiftItemCount(items: MemberListItem[], groupId: string, by: number): MemberListItem[] {
  return items.map((item) => (isGroup(item) && item.id === groupId ? { ...item, count: Math.max(0, item.count + by) } : item));
}

function withStatus(row: MemberRowItem, isOnline: boolean, status: StatusFields): MemberRowItem {
  const next: MemberRowItem = { ...row, isOnline };
  for (const field of ['statusType', 'statusText', 'statusEmoji'] as const) {
    if (status[field] !== undefined) next[field] = status[field] as string;
  }
  return next;
}

/** Where a member named `name` goes under the group row at `groupIndex`: before the first greater name or the next group. */
function insertionIndex(items: readonly MemberListItem[], groupIndex: number, name: string): number {
  const key = name.toLowerCase();
  for (let i = groupIndex + 1; i < items.length; i += 1) {
    const item = items[i];
    if (isGroup(item)) return i;
    if (String(item.name ?? '').toLowerCase() > key) return i;
  }
  return items.length;
}

/**
 * The list after `userId` became online or offline. `wasOnline` is what was
 * known before; `change` follows from it (+1, -1 or 0).
 */
export function applyLivePresence(
  list: LiveList,
  userId: string,
  isOnline: boolean,
  wasOnline: boolean,
  status: StatusFields = {},
): LiveList {
  const change = isOnline === wasOnline ? 0 : isOnline ? 1 : -1;
  const index = list.items.findIndex((item) => item.type === 'member' && item.id === userId);

  if (index === -1) {
    if (change === 0) return list;
    let items = shiftItemCount(list.items, ONLINE_GROUP, change);
    items = shiftItemCount(items, OFFLINE_GROUP, -change);
    let groups = shiftCount(list.groups, ONLINE_GROUP, change);
    groups = shiftCount(groups, OFFLINE_GROUP, -change);
    return { items, groups, onlineCount: Math.max(0, list.onlineCount + change) };
  }

  const row = list.items[index] as MemberRowItem;
  const from = groupOf(list.items, index);
  const target = isOnline ? ONLINE_GROUP : OFFLINE_GROUP;
  const onlineCount = Math.max(0, list.onlineCount + change);
  const updated = withStatus(row, isOnline, status);

  if ((from !== ONLINE_GROUP && from !== OFFLINE_GROUP) || from === target) {
    const items = list.items.slice();
    items[index] = updated;
    return { items, groups: list.groups, onlineCount };
  }

  let items = list.items.filter((_, i) => i !== index);
  items = shiftItemCount(items, from, -1);
  let groups = shiftCount(list.groups, from, -1);
  groups = shiftCount(groups, target, 1);
  const targetIndex = items.findIndex((item) => isGroup(item) && item.id === target);
  if (targetIndex === -1) return { items, groups, onlineCount };

  items = shiftItemCount(items, target, 1);
  const at = insertionIndex(items, targetIndex, String(updated.name ?? ''));
  items.splice(at, 0, updated);
  return { items, groups, onlineCount };
}
