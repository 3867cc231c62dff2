// History requests: the first page of a conversation, older and newer pages
// (taken from the reserves at once when they hold something), the reserves'
// prefetch, a refresh, the page around one message, and the catch-up after
// a reconnection. None of them throws: each answers {success, ...}.
import { ref } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';
import { isObject, normalizeHistoryMessage, type Json, type Message } from '../records/index.ts';
import { ensureBuffer, evictLeastRecentlyUsed, findInAllSegments, getBuffer, viewingChannels } from './actions.ts';
import {
  FETCH_PAGE_SIZE,
  PREFETCH_DELAY_MS,
  RECONNECT_MAX_PAGES,
  bump,
  dedupeById,
  emptyReserve,
  messageState,
  setWindow,
  sortMessages,
  type MessageBuffer,
} from '../messageStore/index.ts';
import {
  addToWindow,
  newMessagesFor,
  olderReserveBefore,
  spliceNewerReserve,
  spliceOlderReserve,
  trimNewest,
  trimOldest,
} from './window.ts';

const log = logger('MessageStore');

export interface FetchResult {
  success: boolean;
  messages?: Message[];
  fromBuffer?: boolean;
  targetMessageFound?: boolean;
  error?: string;
  reason?: string;
}

interface Page {
  messages: Message[];
  /** The answer's `hasMore`, else whether a full page came. */
  hasMore: boolean;
  rawHasMore?: boolean;
  hasMoreBefore?: boolean;
  hasMoreAfter?: boolean;
  before_ts: string | null;
  after_ts: string | null;
}

/** The history normalising step for a page's messages. */
export function enrichMessages(list: readonly unknown[]): Message[] {
  return list.filter(isObject).map((raw) => normalizeHistoryMessage(raw));
}

function errorText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : String(error);
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

async function requestPage(id: string, isDM: boolean, query: Record<string, string | number>, key: string): Promise<Page> {
  const base = isDM ? API_ENDPOINTS.DM_MESSAGES_CACHED : API_ENDPOINTS.CHANNEL_MESSAGES_CACHED;
  const controller = new AbortController();
  messageState._abortControllers[key] = controller;
  try {
    const answer = await apiFetch<Json>(withQuery(joinPath(base, id), query), { cache: 'no-store', signal: controller.signal });
    const raw = Array.isArray(answer?.messages) ? (answer.messages as unknown[]) : [];
    const bool = (value: unknown) => (typeof value === 'boolean' ? value : undefined);
    return {
      messages: enrichMessages(raw),
      hasMore: bool(answer?.hasMore) ?? raw.length === FETCH_PAGE_SIZE,
      rawHasMore: bool(answer?.hasMore),
      hasMoreBefore: bool(answer?.hasMoreBefore),
      hasMoreAfter: bool(answer?.hasMoreAfter),
      before_ts: text(answer?.before_ts),
      after_ts: text(answer?.after_ts),
    };
  } finally {
    if (messageState._abortControllers[key] === controller) delete messageState._abortControllers[key];
  }
}

/** One shared promise per key while it runs. */
function shared<T>(key: string, run: () => Promise<T>): Promise<T> {
  const existing = messageState._pendingFetches.get(key) as Promise<T> | undefined;
  if (existing) return existing;
  const promise = run().finally(() => {
    if (messageState._pendingFetches.get(key) === promise) messageState._pendingFetches.delete(key);
  });
  messageState._pendingFetches.set(key, promise);
  return promise;
}

function evicted(): FetchResult {
  return { success: false, reason: 'Channel evicted' };
}

type LoadingFlag = 'isLoadingInitial' | 'isLoadingOlder' | 'isLoadingNewer';

type Loaded = { page: Page; buffer: MessageBuffer } | { failure: FetchResult; error?: unknown };

/**
 * Requests a page with the buffer's loading flag set meanwhile. The answer
 * goes to whatever buffer holds the id when it arrives; none (evicted or
 * removed meanwhile) discards it.
 */
async function loadPage(
  id: string,
  buffer: MessageBuffer,
  flag: LoadingFlag,
  query: Record<string, string | number>,
  key: string,
  whenEvicted: FetchResult = evicted(),
): Promise<Loaded> {
  buffer[flag] = true;
  let page: Page;
  try {
    page = await requestPage(id, buffer.isDM, query, key);
  } catch (error) {
    const current = getBuffer(id);
    if (current) current[flag] = false;
    return { failure: { success: false, error: errorText(error) }, error };
  }
  const current = getBuffer(id);
  if (!current) return { failure: whenEvicted };
  current[flag] = false;
  return { page, buffer: current };
}

function schedulePrefetch(id: string, direction: 'older' | 'newer'): void {
  setTimeout(() => {
    void (direction === 'older' ? prefetchOlderToBuffer(id) : prefetchNewerToBuffer(id));
  }, PREFETCH_DELAY_MS);
}

/**
 * A page from the live end becomes the window. Optimistic copies of sends
 * still on their way stay (after the page), unless the page already holds
 * their real message.
 */
function windowFromLatestPage(buffer: MessageBuffer, page: readonly Message[]): Message[] {
  const pageNonces = new Set(page.map((message) => message.nonce).filter((nonce): nonce is string => typeof nonce === 'string'));
  const copies = buffer.messages.filter((message) => {
    if (!message._optimistic) return false;
    const nonce = message._nonce ?? message._tempId;
    if (nonce && pageNonces.has(nonce)) {
      buffer.pendingNonces.delete(nonce);
      return false;
    }
    return true;
  });
  return [...sortMessages(dedupeById(page)), ...copies];
}

// --- the first page --------------------------------------------------------------------------

export function fetchInitialMessages(id: string, isDM = false): Promise<FetchResult> {
  const key = `${id}:initial`;
  if (messageState._pendingFetches.has(key)) log.debug(`Deduped initial fetch for ${id}`);
  return shared(key, async () => {
    const buffer = ensureBuffer(id, isDM);
    if (buffer.ready) return { success: true, messages: [...buffer.messages] };
    const loaded = await loadPage(id, buffer, 'isLoadingInitial', { limit: FETCH_PAGE_SIZE, page: 1 }, key);
    if ('failure' in loaded) {
      if (!('error' in loaded)) return loaded.failure;
      log.error(`fetchInitialMessages failed for ${id}:`, loaded.error);
      const message = loaded.failure.error || 'Failed to load messages';
      const current = getBuffer(id);
      if (current) {
        current.fetchError = message;
        bump(current);
      }
      return { success: false, error: message };
    }
    const { page, buffer: current } = loaded;
    setWindow(current, windowFromLatestPage(current, page.messages));
    Object.assign(current, {
      hasMoreBefore: page.hasMore,
      hasMoreAfter: false,
      beforeCursor: page.before_ts,
      afterCursor: page.after_ts,
      ready: true,
      gapCount: 0,
      olderBuffer: emptyReserve(true),
      newerBuffer: emptyReserve(false),
    });
    bump(current);
    log.debug(`Loaded ${page.messages.length} initial messages for ${id} (hasMore: ${page.hasMore})`);
    if (page.hasMore) schedulePrefetch(id, 'older');
    return { success: true, messages: page.messages };
  });
}

// --- paging ----------------------------------------------------------------------------------

interface PagingDirection {
  name: 'older' | 'newer';
  loading: 'isLoadingOlder' | 'isLoadingNewer';
  more: 'hasMoreBefore' | 'hasMoreAfter';
  reserve: 'olderBuffer' | 'newerBuffer';
  noMore: string;
  splice: (buffer: MessageBuffer) => Message[];
}

const OLDER: PagingDirection = {
  name: 'older',
  loading: 'isLoadingOlder',
  more: 'hasMoreBefore',
  reserve: 'olderBuffer',
  noMore: 'No more messages',
  splice: spliceOlderReserve,
};

const NEWER: PagingDirection = {
  name: 'newer',
  loading: 'isLoadingNewer',
  more: 'hasMoreAfter',
  reserve: 'newerBuffer',
  noMore: 'No newer messages',
  splice: spliceNewerReserve,
};

/**
 * The part of a paging step that needs no request: the refusals, and the
 * reserve on that side spliced in at once when it holds messages. Null when
 * the step must ask the back end.
 */
function pageWithoutRequest(id: string, buffer: MessageBuffer | null, direction: PagingDirection): FetchResult | null {
  if (!buffer) return { success: false, error: 'Buffer not found' };
  if (buffer[direction.loading]) return { success: false, reason: 'Already loading' };
  if (!buffer[direction.more]) return { success: false, reason: direction.noMore };
  if (buffer[direction.reserve].messages.length === 0) return null;
  const joined = direction.splice(buffer);
  bump(buffer);
  log.debug(`Instant insert: ${joined.length} ${direction.name} messages from buffer`);
  if (buffer[direction.more]) schedulePrefetch(id, direction.name);
  return { success: true, messages: joined, fromBuffer: true };
}

export async function fetchOlderMessages(id: string): Promise<FetchResult> {
  const buffer = getBuffer(id);
  const early = pageWithoutRequest(id, buffer, OLDER);
  if (early || !buffer) return early ?? { success: false, error: 'Buffer not found' };

  return shared(`${id}:older`, async () => {
    const cursor = buffer.beforeCursor;
    // Nothing to page from: answer without leaving the buffer marked as loading.
    if (!cursor) return { success: false, error: 'No cursor' };
    const loaded = await loadPage(id, buffer, 'isLoadingOlder', { limit: FETCH_PAGE_SIZE, before: cursor }, `${id}:older`);
    if ('failure' in loaded) return loaded.failure;
    const { page, buffer: current } = loaded;
    const fresh = mergeOlderPage(current, page);
    if (fresh.length > 0) log.debug(`Fetched ${fresh.length} older messages for ${id}`);
    if (fresh.length > 0 && page.hasMore) schedulePrefetch(id, 'older');
    return { success: true, messages: fresh };
  });
}

/**
 * Merges an older page into the window: what the window already holds is
 * skipped, and a page made only of that ends the history.
 */
export function mergeOlderPage(buffer: MessageBuffer, page: Pick<Page, 'messages' | 'hasMore' | 'before_ts'>): Message[] {
  const fresh = newMessagesFor(buffer, page.messages);
  if (page.messages.length > 0 && fresh.length === 0) {
    buffer.hasMoreBefore = false;
    bump(buffer);
    return fresh;
  }
  addToWindow(buffer, fresh);
  if (page.before_ts) buffer.beforeCursor = page.before_ts;
  buffer.hasMoreBefore = page.hasMore;
  trimNewest(buffer);
  bump(buffer);
  return fresh;
}

function lastCreatedAt(buffer: MessageBuffer, skipOptimistic = false): string | null {
  for (let index = buffer.messages.length - 1; index >= 0; index -= 1) {
    const message = buffer.messages[index];
    if (skipOptimistic && message._optimistic) continue;
    const createdAt = text(message.createdAt);
    if (createdAt) return createdAt;
  }
  return null;
}

export async function fetchNewerMessages(id: string): Promise<FetchResult> {
  const buffer = getBuffer(id);
  const early = pageWithoutRequest(id, buffer, NEWER);
  if (early || !buffer) return early ?? { success: false, error: 'Buffer not found' };

  return shared(`${id}:newer`, async () => {
    const cursor = buffer.afterCursor ?? lastCreatedAt(buffer);
    if (!cursor) return { success: false, error: 'No cursor' };
    const loaded = await loadPage(id, buffer, 'isLoadingNewer', { limit: FETCH_PAGE_SIZE, after: cursor, sort: 'asc' }, `${id}:newer`);
    if ('failure' in loaded) return loaded.failure;
    const { page, buffer: current } = loaded;
    if (page.messages.length === 0) {
      current.hasMoreAfter = false;
      current.gapCount = 0;
      bump(current);
      return { success: true, messages: [] };
    }
    const fresh = newMessagesFor(current, page.messages);
    addToWindow(current, fresh);
    if (page.after_ts) current.afterCursor = page.after_ts;
    current.hasMoreAfter = page.hasMore;
    if (!page.hasMore) current.gapCount = 0;
    trimOldest(current);
    bump(current);
    if (page.hasMore) schedulePrefetch(id, 'newer');
    return { success: true, messages: fresh };
  });
}

/** Fills the empty older reserve with the next older page, so the next scroll step needs no request. */
export function prefetchOlderToBuffer(id: string): Promise<void> {
  return shared(`${id}:prefetch-older`, async () => {
    const buffer = getBuffer(id);
    if (!buffer || buffer.olderBuffer.messages.length > 0 || !buffer.hasMoreBefore) return;
    if (buffer.isLoadingInitial || buffer.isLoadingOlder || buffer.isLoadingNewer || !buffer.beforeCursor) return;
    const cursor = buffer.beforeCursor;
    try {
      const page = await requestPage(id, buffer.isDM, { limit: FETCH_PAGE_SIZE, before: cursor }, `${id}:prefetch-older`);
      const current = getBuffer(id);
      // A window that moved meanwhile (or a reserve filled by trimming) no longer borders this page.
      if (!current || current.beforeCursor !== cursor || current.olderBuffer.messages.length > 0) return;
      current.olderBuffer = { messages: ref(page.messages), cursor: page.before_ts, hasMore: page.hasMore };
    } catch (error) {
      log.debug(`Prefetch of older messages failed for ${id}:`, error);
    }
  });
}

export function prefetchNewerToBuffer(id: string): Promise<void> {
  return shared(`${id}:prefetch-newer`, async () => {
    const buffer = getBuffer(id);
    if (!buffer || buffer.newerBuffer.messages.length > 0 || !buffer.hasMoreAfter) return;
    if (buffer.isLoadingInitial || buffer.isLoadingOlder || buffer.isLoadingNewer) return;
    const cursor = buffer.afterCursor ?? lastCreatedAt(buffer);
    if (!cursor) return;
    try {
      const page = await requestPage(id, buffer.isDM, { limit: FETCH_PAGE_SIZE, after: cursor, sort: 'asc' }, `${id}:prefetch-newer`);
      const current = getBuffer(id);
      if (!current || (current.afterCursor ?? lastCreatedAt(current)) !== cursor || current.newerBuffer.messages.length > 0) return;
      current.newerBuffer = { messages: ref(page.messages), cursor: page.after_ts, hasMore: page.hasMore };
    } catch (error) {
      log.debug(`Prefetch of newer messages failed for ${id}:`, error);
    }
  });
}

// --- refresh and jump ----------------------------------------------------------------------------

export async function forceRefreshMessages(id: string, isDM = false): Promise<FetchResult> {
  const loaded = await loadPage(id, ensureBuffer(id, isDM), 'isLoadingInitial', { limit: FETCH_PAGE_SIZE, page: 1 }, `${id}:refresh`);
  if ('failure' in loaded) {
    if ('error' in loaded) log.error(`Force refresh failed for ${id}:`, loaded.error);
    return loaded.failure;
  }
  const { page, buffer: current } = loaded;
  const older = olderReserveBefore(current, page.messages);
  setWindow(current, windowFromLatestPage(current, page.messages));
  Object.assign(current, {
    olderBuffer: older,
    newerBuffer: emptyReserve(false),
    hasMoreBefore: page.hasMore || older.messages.length > 0,
    hasMoreAfter: false,
    beforeCursor: page.before_ts,
    afterCursor: null,
    gapCount: 0,
    ready: true,
  });
  bump(current);
  log.debug(`Force refreshed ${id} with ${page.messages.length} messages`);
  return { success: true, messages: page.messages };
}

export async function jumpToMessageFetch(id: string, messageId: string, isDM = false): Promise<FetchResult> {
  const buffer = ensureBuffer(id, isDM);
  const found = findInAllSegments(buffer, messageId);
  if (found?.segment === 'visible') {
    log.debug(`Jump to ${messageId}: already visible at index ${found.index}`);
    return { success: true, targetMessageFound: true };
  }
  if (found) {
    if (found.segment === 'olderBuffer') spliceOlderReserve(buffer);
    else spliceNewerReserve(buffer);
    bump(buffer);
    if (buffer._idSet.has(messageId)) return { success: true, targetMessageFound: true };
  }

  const query = { limit: FETCH_PAGE_SIZE, around: messageId };
  const loaded = await loadPage(id, buffer, 'isLoadingInitial', query, `${id}:jump`, { success: false, error: 'Channel evicted' });
  if ('failure' in loaded) return loaded.failure;
  const { page, buffer: current } = loaded;
  const older = olderReserveBefore(current, page.messages);
  setWindow(current, sortMessages(dedupeById(page.messages)));
  Object.assign(current, {
    olderBuffer: older,
    newerBuffer: emptyReserve(false),
    hasMoreBefore: page.hasMoreBefore ?? page.rawHasMore ?? true,
    hasMoreAfter: page.hasMoreAfter ?? true,
    beforeCursor: page.before_ts,
    afterCursor: page.after_ts,
    gapCount: 0,
    ready: true,
  });
  bump(current);
  const targetMessageFound = current._idSet.has(messageId);
  log.debug(`Jump to message ${messageId} in ${id}: found=${targetMessageFound}`);
  return { success: true, targetMessageFound };
}

// --- catching up ---------------------------------------------------------------------------------

/**
 * Where a catch-up starts: away from the live end, the end of the history the
 * window holds without a hole (the user's own messages are added even there,
 * and reading on from them would skip what lies between); at the live end,
 * the newest message the back end gave (an optimistic copy carries this
 * machine's clock, not the back end's).
 */
function catchUpCursor(buffer: MessageBuffer): string | null {
  if (buffer.hasMoreAfter && buffer.afterCursor) return buffer.afterCursor;
  return lastCreatedAt(buffer, true) ?? lastCreatedAt(buffer);
}

/** Reads what arrived after the window, up to six pages, and appends it. */
export function fetchNewerOnReconnect(id: string): Promise<void> {
  return shared(`${id}:catch-up`, async () => {
    const buffer = getBuffer(id);
    if (!buffer || !buffer.ready || buffer.messages.length === 0) return;
    let cursor = catchUpCursor(buffer);
    if (!cursor) return;
    let fetched = 0;
    try {
      for (let pageNumber = 1; pageNumber <= RECONNECT_MAX_PAGES; pageNumber += 1) {
        const page = await requestPage(id, buffer.isDM, { limit: FETCH_PAGE_SIZE, after: cursor, sort: 'asc' }, `${id}:catch-up`);
        const current = getBuffer(id);
        if (!current) return;
        if (page.messages.length === 0) {
          current.hasMoreAfter = false;
          current.gapCount = 0;
          current.newerBuffer = emptyReserve(false);
          bump(current);
          break;
        }
        const short = page.messages.length < FETCH_PAGE_SIZE;
        const moreExpected = page.hasMore && !short;
        const fresh = newMessagesFor(current, page.messages);
        fetched += fresh.length;
        addToWindow(current, fresh);
        if (page.after_ts) current.afterCursor = page.after_ts;
        current.hasMoreAfter = moreExpected && pageNumber === RECONNECT_MAX_PAGES;
        if (!current.hasMoreAfter) {
          current.gapCount = 0;
          current.newerBuffer = emptyReserve(false);
        }
        trimOldest(current);
        bump(current);
        if (short || !moreExpected) break;
        cursor = page.after_ts ?? page.messages[page.messages.length - 1]?.createdAt ?? cursor;
      }
    } catch (error) {
      log.debug(`Catch-up fetch failed for ${id}:`, error);
    }
    if (fetched > 0) log.debug(`Reconnect: fetched ${fetched} newer messages for ${id}`);
  });
}

/** Shows a conversation in the main pane: loads its first page, or catches it up when it is loaded. */
export function setActiveChannel(id: string, isDM = false): void {
  messageState.activeChannelId = id;
  messageState.isDMContext = isDM;
  const buffer = ensureBuffer(id, isDM);
  if (!buffer.ready) {
    fetchInitialMessages(id, isDM).catch((error) => log.error(`Failed to load initial messages for ${id}:`, error));
    evictLeastRecentlyUsed();
    return;
  }
  log.debug(`Activating ready buffer ${id}${buffer.hasMoreAfter || buffer.gapCount > 0 ? ' (also stale)' : ''}`);
  fetchNewerOnReconnect(id).catch((error) => log.error(`Failed catch-up fetch for ${id}:`, error));
}

/**
 * After a reconnection: every loaded buffer that is not on screen may have
 * missed messages, so it is marked away from the live end (it catches up when
 * opened); the open ones catch up now, in parallel.
 */
export async function fillReconnectGaps(): Promise<void> {
  const open = new Set(viewingChannels().map((entry) => entry.id));
  if (messageState.activeChannelId) open.add(messageState.activeChannelId);
  const toFill: string[] = [];
  for (const [id, buffer] of Object.entries(messageState.channels)) {
    if (!buffer.ready) continue;
    if (!open.has(id)) {
      if (!buffer.hasMoreAfter) {
        buffer.hasMoreAfter = true;
        buffer.afterCursor = lastCreatedAt(buffer, true) ?? buffer.afterCursor;
        bump(buffer);
      }
    } else if (!buffer.hasMoreAfter) {
      toFill.push(id);
    }
  }
  if (toFill.length === 0) return;
  log.info(`Filling reconnect gap for ${toFill.join(', ')}`);
  await Promise.all(
    toFill.map((id) => fetchNewerOnReconnect(id).catch((error) => log.error(`Gap fill failed: ${id}`, error))),
  );
}
