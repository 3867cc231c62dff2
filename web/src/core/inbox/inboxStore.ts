// The notification inbox: mentions, replies and friend events, read newest
// first in pages of 20, with the count of entries not yet seen. Reading and
// removing entries show at once; when the back end refuses, the count is
// asked for again so the badge never stays wrong.
import { proxy, ref } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';
import { isObject, type InboxEntry, type Json } from '../records/index.ts';
import { list } from '../records/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('Inbox');

export const INBOX_PAGE_SIZE = 20;
export const INBOX_COUNT_DELAY_MS = 800;

export interface InboxState {
  entries: InboxEntry[];
  loading: boolean;
  hasMore: boolean;
  cursor: string;
  unreadCount: number;
  loaded: boolean;
}

function initialState(): InboxState {
  return { entries: [], loading: false, hasMore: true, cursor: '', unreadCount: 0, loaded: false };
}

export const inboxState = proxy<InboxState>(initialState());

const inboxModule = ref({
  pageOpen: false,
  countInFlight: null as Promise<void> | null,
  countTimer: null as ReturnType<typeof setTimeout> | null,
});

function entriesOf(answer: unknown): InboxEntry[] {
  const rows = isObject(answer) ? list<Json>(answer.notifications) : [];
  return rows.filter((row): row is InboxEntry => isObject(row) && typeof row.id === 'string' && row.id !== '');
}

/** Entries of `page` whose id is not among `known`. */
function unlisted(page: InboxEntry[], known: readonly InboxEntry[]): InboxEntry[] {
  const ids = new Set(known.map((entry) => entry.id));
  return page.filter((entry) => !ids.has(entry.id));
}

/** Reads the first page again (reset) or the next one after the cursor. */
export async function fetchInbox(reset = false): Promise<void> {
  if (inboxState.loading) return;
  if (!reset && (!inboxState.hasMore || !inboxState.cursor)) return;
  inboxState.loading = true;
  try {
    const url = withQuery(API_ENDPOINTS.NOTIFICATIONS, { limit: INBOX_PAGE_SIZE, before: reset ? undefined : inboxState.cursor });
    const answer = await apiFetch<Json>(url);
    const page = entriesOf(answer);
    inboxState.entries = reset ? page : [...inboxState.entries, ...unlisted(page, inboxState.entries)];
    const cursor = isObject(answer) && typeof answer.nextCursor === 'string' ? answer.nextCursor : '';
    inboxState.cursor = cursor;
    inboxState.hasMore = isObject(answer) && answer.hasMore === true && cursor !== '';
    inboxState.loaded = true;
  } catch (error) {
    log.error('Notifications fetch failed:', error);
  } finally {
    inboxState.loading = false;
  }
}

/** Reads the unread count; parallel callers share one request. */
export function refreshInboxCount(): Promise<void> {
  if (inboxModule.countInFlight) return inboxModule.countInFlight;
  const request = (async () => {
    try {
      const answer = await apiFetch<Json>(API_ENDPOINTS.NOTIFICATIONS_UNREAD_COUNT);
      const count = isObject(answer) && typeof answer.count === 'number' ? answer.count : 0;
      inboxState.unreadCount = Math.max(0, count);
    } catch (error) {
      log.debug('Unread count refresh failed:', error);
    } finally {
      inboxModule.countInFlight = null;
    }
  })();
  inboxModule.countInFlight = request;
  return request;
}

/** (Re)starts the one timer that refreshes the count. */
export function scheduleInboxCountRefresh(delay = INBOX_COUNT_DELAY_MS): void {
  if (inboxModule.countTimer !== null) clearTimeout(inboxModule.countTimer);
  inboxModule.countTimer = setTimeout(() => {
    inboxModule.countTimer = null;
    void refreshInboxCount();
  }, delay);
}

function markSeen(): void {
  inboxState.unreadCount = 0;
  apiFetch(API_ENDPOINTS.NOTIFICATIONS_SEEN, { method: 'PUT' }).catch((error: unknown) => log.debug('Mark seen failed:', error));
}

export function onInboxPageOpened(): void {
  inboxModule.pageOpen = true;
  markSeen();
}

export function onInboxPageClosed(): void {
  inboxModule.pageOpen = false;
}

/** A new entry was filed: the count (or, while the page is open, the seen mark) and the loaded first page follow. */
export async function onInboxEntryArrived(): Promise<void> {
  if (inboxModule.pageOpen) markSeen();
  else scheduleInboxCountRefresh(INBOX_COUNT_DELAY_MS);
  if (!inboxState.loaded) return;
  try {
    const answer = await apiFetch<Json>(withQuery(API_ENDPOINTS.NOTIFICATIONS, { limit: INBOX_PAGE_SIZE }));
    const fresh = unlisted(entriesOf(answer), inboxState.entries);
    if (fresh.length > 0) inboxState.entries = [...fresh, ...inboxState.entries];
  } catch (error) {
    log.error('Notifications fetch failed:', error);
  }
}

export async function markInboxEntryRead(id: string): Promise<void> {
  const entry = inboxState.entries.find((item) => item.id === id);
  if (!entry || entry.isRead) return;
  inboxState.entries = inboxState.entries.map((item) => (item.id === id ? { ...item, isRead: true } : item));
  inboxState.unreadCount = Math.max(0, inboxState.unreadCount - 1);
  try {
    await apiFetch(joinPath(API_ENDPOINTS.NOTIFICATIONS_READ, id, 'read'), { method: 'PUT' });
  } catch (error) {
    log.error('Mark read failed:', error);
    void refreshInboxCount();
  }
}

export async function markAllInboxRead(): Promise<void> {
  inboxState.entries = inboxState.entries.map((item) => (item.isRead ? item : { ...item, isRead: true }));
  inboxState.unreadCount = 0;
  try {
    await apiFetch(API_ENDPOINTS.NOTIFICATIONS_READ_ALL, { method: 'PUT' });
  } catch (error) {
    log.error('Mark all read failed:', error);
    void refreshInboxCount();
  }
}

export async function removeInboxEntry(id: string): Promise<void> {
  const entry = inboxState.entries.find((item) => item.id === id);
  if (!entry) return;
  inboxState.entries = inboxState.entries.filter((item) => item.id !== id);
  if (!entry.isRead) inboxState.unreadCount = Math.max(0, inboxState.unreadCount - 1);
  try {
    await apiFetch(joinPath(API_ENDPOINTS.NOTIFICATIONS_DELETE, id), { method: 'DELETE' });
  } catch (error) {
    log.error('Remove failed:', error);
    await Promise.all([fetchInbox(true), refreshInboxCount()]);
  }
}

/** Back to the start (sign-out). */
export function resetInbox(): void {
  if (inboxModule.countTimer !== null) clearTimeout(inboxModule.countTimer);
  inboxModule.countTimer = null;
  inboxModule.pageOpen = false;
  Object.assign(inboxState, initialState());
}

onSignOut('stores', resetInbox);
