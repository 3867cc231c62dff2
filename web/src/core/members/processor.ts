// The member lists' realtime processor: member batches, the live list's
// answers and changes, and presence moving members between the "Online" and
// "Offline" groups. Everything about a server other than the current one is
// ignored; a deferred live-list request goes out with each session bundle.
import { logger } from '../logger.ts';
import { applyRosterPresence, presenceFromMemberRows, seedPresence } from '../people/index.ts';
import { attach, resolveContext, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
import { socketService } from '../realtime/index.ts';
import { isObject, memberFromListAdd, normalizeServerMember, type Json, type MemberListItem, type MemberRowItem, type ServerMember } from '../records/index.ts';
import { list } from '../records/index.ts';
import { currentServerId, serverStoreState, type MemberListGroup } from '../serverStore/index.ts';
import { flushPendingMemberListRequest, requestServerMembersViaSocket, settleMemberListRequest } from './actions.ts';
import { applyLivePresence } from './liveList.ts';

const log = logger('MemberProc');

export const LIST_REFRESH_DELAY_MS = 500;

/** The server whose live list the known flags describe, and each user's last known online flag. */
let liveListServerId: string | null = null;
const knownOnline = new Map<string, boolean>();
let refreshTimer: ReturnType<typeof setTimeout> | null = null;

const isMemberRow = (item: MemberListItem): item is MemberRowItem => item.type === 'member';

function rowsOf(items: readonly MemberListItem[]): MemberRowItem[] {
  return items.filter(isMemberRow);
}

function resetKnownFlags(serverId: string | null, rows: readonly MemberRowItem[] = []): void {
  liveListServerId = serverId;
  knownOnline.clear();
  for (const row of rows) knownOnline.set(row.id, row.isOnline === true);
}

export function handleMembersChunk(payload: unknown): void {
  if (!isObject(payload) || payload.error || typeof payload.serverId !== 'string') {
    log.error('Member chunk error:', isObject(payload) ? (payload.message ?? payload.error) : payload);
    serverStoreState.isLoadingMembers = false;
    return;
  }
  if (payload.serverId !== currentServerId()) return;
  const rows = list(payload.members).map(normalizeServerMember);
  seedPresence(presenceFromMemberRows(rows as unknown as Json[]));
  const known = new Set(serverStoreState.serverMembers.map((member: ServerMember) => member.id));
  const added = rows.filter((row) => row.id && !known.has(row.id));
  if (added.length > 0) {
    const members = [...serverStoreState.serverMembers, ...added];
    Object.assign(serverStoreState, { serverMembers: members, filteredMembers: members });
  }
  const total = typeof payload.total === 'number' ? payload.total : serverStoreState.totalMembers;
  if (payload.onlineOnly === true) {
    serverStoreState.onlineCount = total;
    requestServerMembersViaSocket(payload.serverId, 0, false);
    return;
  }
  Object.assign(serverStoreState, { totalMembers: total, hasMoreMembers: payload.hasMore === true, isLoadingMembers: false });
}

/**
 * The held rows with an answered slice put in place. A slice from row 0 that
 * covers everything held replaces the list; a later slice (a long window is
 * asked for in slices) replaces the rows from its start and keeps those
 * before it, and those after it while the slice came back full. A slice that
 * would leave a gap before it is dropped: rows are drawn by their index.
 */
export function placeRows(held: readonly MemberListItem[], fresh: MemberListItem[], rangeStart: unknown, rangeEnd: unknown, totalItems: number | null): MemberListItem[] {
  const start = typeof rangeStart === 'number' && Number.isInteger(rangeStart) && rangeStart > 0 ? rangeStart : 0;
  const asked = typeof rangeEnd === 'number' && Number.isInteger(rangeEnd) && rangeEnd >= start ? rangeEnd - start + 1 : fresh.length;
  if (start > held.length) return held.slice();
  const tail = fresh.length >= asked ? held.slice(start + fresh.length) : [];
  const rows = [...held.slice(0, start), ...fresh, ...tail];
  return totalItems === null ? rows : rows.slice(0, totalItems);
}

export function handleMemberListData(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload) || payload.error || typeof payload.serverId !== 'string') {
    settleMemberListRequest();
    Object.assign(serverStoreState, { isLoadingMemberList: false, memberListFailed: true });
    log.error('Member list data error:', isObject(payload) ? (payload.message ?? payload.error) : payload);
    return;
  }
  // The list asked for as a server opens may answer before that server is the current one.
  const expected = currentServerId() ?? serverStoreState.memberListServerId;
  if (payload.serverId !== expected && payload.serverId !== serverStoreState.memberListServerId) return;
  settleMemberListRequest();
  const fresh = list<MemberListItem>(payload.items);
  const totalItems = typeof payload.totalItems === 'number' ? payload.totalItems : null;
  const items = placeRows(serverStoreState.memberListItems as MemberListItem[], fresh, payload.rangeStart, payload.rangeEnd, totalItems);
  Object.assign(serverStoreState, {
    memberListItems: items,
    memberListTotalItems: totalItems ?? items.length,
    memberListGroups: list<MemberListGroup>(payload.groups),
    totalMembers: typeof payload.memberCount === 'number' ? payload.memberCount : serverStoreState.totalMembers,
    onlineCount: typeof payload.onlineCount === 'number' ? payload.onlineCount : serverStoreState.onlineCount,
    memberListServerId: payload.serverId,
    isLoadingMemberList: false,
    memberListFailed: false,
  });
  const rows = rowsOf(items);
  resetKnownFlags(payload.serverId, rows);
  applyRosterPresence(presenceFromMemberRows(rows as Json[]), resolveContext(context).userId);
}

/** Asks for the stored range again shortly after members joined or left (one timer for a burst). */
function scheduleListRefresh(serverId: string): void {
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    if (currentServerId() !== serverId) return;
    const range = serverStoreState.memberListRange;
    socketService.emit('REQUEST_MEMBER_LIST', {
      serverId,
      rangeStart: range ? range.start : 0,
      rangeEnd: range ? range.end : 99,
    });
  }, LIST_REFRESH_DELAY_MS);
}

export function handleMemberListUpdate(payload: unknown): void {
  if (!isObject(payload) || typeof payload.serverId !== 'string' || payload.serverId !== currentServerId()) return;
  const member = isObject(payload.member) ? payload.member : null;
  if (!member || typeof member.id !== 'string' || !member.id) return;
  const memberId = member.id;
  if (payload.type === 'add') {
    if (!serverStoreState.serverMembers.some((row: ServerMember) => row.id === memberId)) {
      const members = [...serverStoreState.serverMembers, memberFromListAdd(member)];
      Object.assign(serverStoreState, { serverMembers: members, filteredMembers: members });
      serverStoreState.totalMembers += 1;
    }
    scheduleListRefresh(payload.serverId);
  } else if (payload.type === 'remove') {
    const members = serverStoreState.serverMembers.filter((row: ServerMember) => row.id !== memberId);
    Object.assign(serverStoreState, { serverMembers: members, filteredMembers: members });
    serverStoreState.totalMembers = Math.max(0, serverStoreState.totalMembers - 1);
    scheduleListRefresh(payload.serverId);
  } else if (payload.type === 'update') {
    const changes: Json = {};
    if (typeof member.name === 'string' && member.name) changes.name = member.name;
    for (const field of ['avatarUrl', 'isOnline', 'statusType', 'statusText', 'statusEmoji']) {
      if (member[field] !== undefined) changes[field] = member[field];
    }
    const patch = <T extends { id: string }>(row: T): T => (row.id === memberId ? { ...row, ...changes } : row);
    const members = serverStoreState.serverMembers.map(patch);
    Object.assign(serverStoreState, {
      serverMembers: members,
      filteredMembers: members,
      memberListItems: serverStoreState.memberListItems.map((item: MemberListItem) => (isMemberRow(item) ? patch(item) : item)),
    });
  }
}

/** Whether a presence event concerns the current server's member list. */
function concernsServer(payload: Json, serverId: string): boolean {
  if (typeof payload.serverId === 'string' && payload.serverId) return payload.serverId === serverId;
  if (Array.isArray(payload.serverIds)) return payload.serverIds.includes(serverId);
  return true;
}

export function handleMemberPresence(payload: unknown): void {
  if (!isObject(payload) || typeof payload.userId !== 'string' || typeof payload.isOnline !== 'boolean') return;
  const serverId = currentServerId();
  if (!serverId || !concernsServer(payload, serverId) || serverStoreState.memberListItems.length === 0) return;
  if (serverStoreState.memberListServerId !== liveListServerId) resetKnownFlags(serverStoreState.memberListServerId);

  const userId = payload.userId;
  const row = serverStoreState.memberListItems.find((item: MemberListItem) => isMemberRow(item) && item.id === userId) as
    | MemberRowItem
    | undefined;
  const wasOnline = row
    ? row.isOnline === true
    : knownOnline.has(userId)
      ? knownOnline.get(userId) === true
      : Array.isArray(payload.serverIds)
        ? true
        : !payload.isOnline;
  knownOnline.set(userId, payload.isOnline);

  const next = applyLivePresence(
    {
      items: serverStoreState.memberListItems as MemberListItem[],
      groups: serverStoreState.memberListGroups as MemberListGroup[],
      onlineCount: serverStoreState.onlineCount,
    },
    userId,
    payload.isOnline,
    wasOnline,
    { statusType: payload.statusType, statusText: payload.statusText, statusEmoji: payload.statusEmoji },
  );
  Object.assign(serverStoreState, { memberListItems: next.items, memberListGroups: next.groups, onlineCount: next.onlineCount });
}

/** Forgets the live list's known flags and a pending refresh (sign-out, tests). */
export function resetMemberProcessor(): void {
  resetKnownFlags(null);
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = null;
}

export function registerMemberProcessors(router: ProcessorRouter): void {
  attach(router, 'SESSION_READY', flushPendingMemberListRequest);
  attach(router, 'SERVER_MEMBERS_CHUNK', handleMembersChunk);
  attach(router, 'MEMBER_LIST_DATA', handleMemberListData);
  attach(router, 'MEMBER_LIST_UPDATE', handleMemberListUpdate);
  attach(router, 'PRESENCE_UPDATE', handleMemberPresence);
}
