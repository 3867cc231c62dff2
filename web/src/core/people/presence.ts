// Presence by user id: who is online, idle, busy or away, with their status
// text and activity. Live "PRESENCE_UPDATE" events, the friend and
// conversation lists, the member lists and a snapshot taken after every
// socket authentication all feed it; a live update always wins over the
// slower sources that may arrive after it.
import { proxy, useSnapshot } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { logger } from '../logger.ts';
import { ACTIVITY_FIELDS, isObject, isOnlineStatus, type Json, type MemberListItem } from '../records/index.ts';
import { list } from '../records/index.ts';
import { serverStoreState } from '../serverStore/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('PresenceStore');

export type StatusType = 'online' | 'idle' | 'dnd' | 'offline' | 'invisible';

export interface Presence {
  userId: string;
  isOnline?: boolean | null;
  statusType?: StatusType | string | null;
  statusText?: string | null;
  statusEmoji?: string | null;
  lastSeen?: string | null;
  activityName?: string | null;
  activityType?: string | null;
  activityStartedAt?: string | null;
  activityAppId?: string | null;
  activityIconHash?: string | null;
  activityDetails?: string | null;
  activityState?: string | null;
  [field: string]: unknown;
}

export const presenceState = proxy({
  presenceMap: {} as Record<string, Presence>,
});

/** A roster never overwrites what a live update set this recently. */
export const LIVE_UPDATE_WINS_MS = 15_000;

/** When each user was last updated live (not observed). */
const lastLiveUpdate = new Map<string, number>();
/** The snapshot being rebuilt: its number, and the users updated live meanwhile. */
let rebuild: { generation: number; liveDuring: Set<string> } | null = null;
let generation = 0;

function sameValue(a: unknown, b: unknown): boolean {
  return a === b || (a === null && b === undefined) || (a === undefined && b === null);
}

/** Merges changes into a user's record (`serverId` and `_seq` are never stored); writes only when something changed. */
export function updatePresence(userId: string, changes: Partial<Presence> & Json): void {
  if (!userId) return;
  lastLiveUpdate.set(userId, Date.now());
  rebuild?.liveDuring.add(userId);
  const { serverId: _serverId, _seq: _ignored, ...fields } = changes;
  const previous = presenceState.presenceMap[userId];
  if (previous && Object.entries(fields).every(([key, value]) => sameValue(previous[key], value))) return;
  presenceState.presenceMap[userId] = { ...previous, ...fields, userId } as Presence;
}

/** Merges each {userId, ...} into that user's record. */
export function setPresenceBatch(entries: readonly Partial<Presence>[]): void {
  for (const entry of entries) {
    const userId = entry?.userId;
    if (!userId) continue;
    const { serverId: _serverId, _seq: _ignored, ...fields } = entry as Json;
    presenceState.presenceMap[userId] = { ...presenceState.presenceMap[userId], ...fields, userId } as Presence;
  }
}

/** Stores entries only for users without a record. */
export function seedPresence(entries: readonly Partial<Presence>[]): void {
  for (const entry of entries) {
    const userId = entry?.userId;
    if (!userId || presenceState.presenceMap[userId]) continue;
    const { serverId: _serverId, _seq: _ignored, ...fields } = entry as Json;
    presenceState.presenceMap[userId] = { ...fields, userId } as Presence;
  }
}

/**
 * The signed-in user's own record as the session starts: online, the status
 * the back end gives an account that has picked none. A record already there
 * (a live update, a picked status) stays.
 */
export function seedOwnPresence(userId: string | null | undefined): void {
  if (userId) seedPresence([{ userId, isOnline: true, statusType: 'online' }]);
}

/** Counts as online: marked online and not invisible. */
function storedOnline(record: Presence): boolean {
  return record.isOnline === true && record.statusType !== 'invisible';
}

/**
 * The presence a live member list carries, applied under the live updates:
 * unknown users take it; a user updated live in the last 15 s, or whose
 * stored state already agrees, is left alone; otherwise online flag and
 * status are taken (going offline clears the activity).
 */
export function applyRosterPresence(entries: readonly Partial<Presence>[], myUserId: string | null | undefined): void {
  const now = Date.now();
  for (const entry of entries) {
    const userId = entry?.userId;
    if (!userId || userId === myUserId) continue;
    const stored = presenceState.presenceMap[userId];
    if (!stored) {
      presenceState.presenceMap[userId] = { ...entry, userId } as Presence;
      continue;
    }
    const live = lastLiveUpdate.get(userId);
    if (live !== undefined && now - live < LIVE_UPDATE_WINS_MS) continue;
    if (storedOnline(stored) === (entry.isOnline === true)) continue;
    const next: Presence = { ...stored, isOnline: entry.isOnline === true, statusType: entry.statusType };
    if (entry.isOnline !== true) for (const field of ACTIVITY_FIELDS) next[field] = null;
    presenceState.presenceMap[userId] = next;
  }
}

export function getPresence(userId: string): Presence | { isOnline: false } {
  return presenceState.presenceMap[userId] ?? { isOnline: false };
}

export function isOnline(userId: string): boolean {
  return presenceState.presenceMap[userId]?.isOnline === true;
}

/** The presence that member rows carry: online rows show their status unless it says offline or invisible. */
export function presenceFromMemberRows(rows: readonly Json[]): Presence[] {
  const out: Presence[] = [];
  for (const row of rows) {
    const id = typeof row?.id === 'string' ? row.id : '';
    if (!id) continue;
    const online = row.isOnline === true;
    const status = typeof row.statusType === 'string' ? row.statusType : 'online';
    out.push({
      userId: id,
      isOnline: online,
      statusType: !online ? 'offline' : status === 'offline' || status === 'invisible' ? 'online' : status,
    });
  }
  return out;
}

/** A friend row or a conversation's other user as a presence entry (`statusType` decides online). */
export function presenceFromSnapshotRow(userId: string, row: Json, withDetails: boolean): Presence {
  const statusType = typeof row.statusType === 'string' && row.statusType ? row.statusType : 'offline';
  const entry: Presence = { userId, isOnline: isOnlineStatus(statusType), statusType };
  if (withDetails) {
    for (const field of ['statusText', 'statusEmoji', 'activityName', 'activityType', 'activityAppId', 'activityIconHash', 'lastSeen']) {
      if (row[field] !== undefined && row[field] !== null) entry[field] = row[field];
    }
  }
  return entry;
}

function friendRows(answer: unknown): Json[] {
  if (Array.isArray(answer)) return answer.filter(isObject);
  if (!isObject(answer)) return [];
  return list<Json>(answer.friends ?? answer.data).filter(isObject);
}

function conversationRows(answer: unknown): Json[] {
  return isObject(answer) ? list<Json>(answer.conversations).filter(isObject) : [];
}

function friendEntries(answer: unknown): Presence[] {
  return friendRows(answer).flatMap((row) => {
    const userId = typeof row.userId === 'string' ? row.userId : '';
    if (!userId) return [];
    const source = isObject(row.profile) ? { ...row.profile, ...row } : row;
    return [presenceFromSnapshotRow(userId, source, true)];
  });
}

function conversationEntries(answer: unknown): Presence[] {
  return conversationRows(answer).flatMap((row) => {
    const other = isObject(row.otherUser) ? row.otherUser : {};
    const userId = typeof other.id === 'string' && other.id ? other.id : typeof row.otherUserId === 'string' ? row.otherUserId : '';
    return userId ? [presenceFromSnapshotRow(userId, other, false)] : [];
  });
}

/**
 * Rebuilds presence from the friend list, the first conversations and the
 * live member list, after each authentication of the socket. A newer rebuild
 * supersedes this one; users updated live meanwhile, and my own record, keep
 * what they have. When one of the two requests fails, what did arrive is
 * merged instead.
 */
export async function resyncPresenceSnapshot(myUserId: string): Promise<void> {
  generation += 1;
  const mine = { generation, liveDuring: new Set<string>() };
  rebuild = mine;
  const base = API_ENDPOINTS.BASE_URL;
  const [friends, conversations] = await Promise.allSettled([
    apiFetch<unknown>(`${base}/friends/list?limit=500`),
    apiFetch<unknown>(`${base}/api/dm/conversations?page=1&limit=50`),
  ]);
  if (rebuild !== mine) return;
  rebuild = null;
  if (friends.status === 'rejected' || conversations.status === 'rejected') {
    if (conversations.status === 'fulfilled') setPresenceBatch(conversationEntries(conversations.value));
    if (friends.status === 'fulfilled') setPresenceBatch(friendEntries(friends.value));
    log.debug('Presence snapshot incomplete; merged what arrived');
    return;
  }
  const next: Record<string, Presence> = {};
  for (const entry of conversationEntries(conversations.value)) next[entry.userId] = entry;
  for (const entry of friendEntries(friends.value)) next[entry.userId] = { ...next[entry.userId], ...entry };
  const rows = serverStoreState.memberListItems.filter((item: MemberListItem) => item.type === 'member') as Json[];
  for (const entry of presenceFromMemberRows(rows)) if (!next[entry.userId]) next[entry.userId] = entry;
  const current = presenceState.presenceMap;
  for (const userId of [...mine.liveDuring, myUserId]) {
    if (current[userId]) next[userId] = current[userId];
    else delete next[userId];
  }
  presenceState.presenceMap = next;
}

/** Empties the store (sign-out). */
export function resetPresence(): void {
  presenceState.presenceMap = {};
  lastLiveUpdate.clear();
  rebuild = null;
}

export const presenceActions = {
  updatePresence,
  setPresenceBatch,
  seedPresence,
  applyRosterPresence,
  getPresence,
  isOnline,
  presenceFromMemberRows,
  resyncPresenceSnapshot,
  resetPresence,
};

type PresenceSnapshot = ReturnType<typeof useSnapshot<typeof presenceState>>;
export type PresenceStoreView = PresenceSnapshot & typeof presenceActions;

/** The presence map and its operations; a selector picks what the view reads (only that re-renders it). */
export function usePresenceStore(): PresenceStoreView;
export function usePresenceStore<T>(selector: (store: PresenceStoreView) => T): T;
export function usePresenceStore<T>(selector?: (store: PresenceStoreView) => T): T | PresenceStoreView {
  const snapshot = useSnapshot(presenceState);
  const view = {
    ...presenceActions,
    get presenceMap() {
      return snapshot.presenceMap;
    },
  } as PresenceStoreView;
  return selector ? selector(view) : view;
}

onSignOut('stores', resetPresence);
