// How a buffer's window grows, shrinks and takes in its reserves. The window
// never holds more than MAX_VISIBLE messages: what is cut at one end goes to
// the reserve on that side, which stays contiguous with the window (the
// message next to the window is the last one a full reserve would give up).
import { logger } from '../logger.ts';
import type { Message } from '../records/index.ts';
import {
  MAX_BUFFER,
  MAX_VISIBLE,
  compareMessages,
  emptyReserve,
  sortMessages,
  type MessageBuffer,
  type Reserve,
} from '../messageStore/index.ts';
import { ref } from 'valtio';

const log = logger('MessageStore');

function createdAtOf(message: Message | undefined): string | null {
  return message && typeof message.createdAt === 'string' && message.createdAt !== '' ? message.createdAt : null;
}

/** Changes a reserve in place (live messages trim on every arrival; a new object would be wrapped anew each time). */
function setReserve(target: Reserve, messages: Message[], cursor: string | null, hasMore: boolean): void {
  target.messages = ref(messages);
  if (cursor !== null && target.cursor !== cursor) target.cursor = cursor;
  if (target.hasMore !== hasMore) target.hasMore = hasMore;
}

/** After messages were added at the new end: the oldest beyond the limit move to the older reserve. */
export function trimOldest(buffer: MessageBuffer): void {
  const window = buffer.messages;
  if (window.length <= MAX_VISIBLE) return;
  const excess = window.length - MAX_VISIBLE;
  const kept = window.slice(excess);
  buffer.messages = ref(kept);
  moveToOlderReserve(buffer, window.slice(0, excess), kept);
}

/** Messages cut from the start of the window (now `kept`) join the end of the older reserve. */
function moveToOlderReserve(buffer: MessageBuffer, cut: readonly Message[], kept: readonly Message[]): void {
  for (const message of cut) buffer._idSet.delete(message.id);
  // The cut messages are newer than everything the reserve holds.
  const older = buffer.olderBuffer.messages;
  let hasMore = buffer.olderBuffer.hasMore;
  const drop = Math.max(0, older.length + cut.length - MAX_BUFFER);
  if (drop > 0) hasMore = true;
  // One copy: this runs for every live message once the window is full.
  const reserve: Message[] = new Array(older.length + cut.length - drop);
  let at = 0;
  for (let i = drop; i < older.length; i += 1) reserve[at++] = older[i];
  for (let i = Math.max(0, drop - older.length); i < cut.length; i += 1) reserve[at++] = cut[i];
  setReserve(buffer.olderBuffer, reserve, createdAtOf(reserve[0]), hasMore);
  if (!buffer.hasMoreBefore) buffer.hasMoreBefore = true;
  buffer.beforeCursor = createdAtOf(kept[0]) ?? buffer.beforeCursor;
  // Checked first: the text would be built for every live message otherwise.
  if (log.enabled && log.verbose) log.debug(`Trimmed ${cut.length} oldest messages → olderBuffer`);
}

/** After messages were added at the old end: the newest beyond the limit move to the newer reserve. */
export function trimNewest(buffer: MessageBuffer): void {
  const window = buffer.messages;
  if (window.length <= MAX_VISIBLE) return;
  const excess = window.length - MAX_VISIBLE;
  const cut = window.slice(MAX_VISIBLE);
  const kept = window.slice(0, MAX_VISIBLE);
  for (const message of cut) buffer._idSet.delete(message.id);
  buffer.messages = ref(kept);

  // The cut messages are older than everything the reserve holds.
  let reserve = [...cut, ...buffer.newerBuffer.messages];
  let hasMore = buffer.newerBuffer.hasMore;
  if (reserve.length > MAX_BUFFER) {
    reserve = reserve.slice(0, MAX_BUFFER);
    hasMore = true;
  }
  setReserve(buffer.newerBuffer, reserve, createdAtOf(reserve[reserve.length - 1]), hasMore);
  buffer.hasMoreAfter = true;
  buffer.afterCursor = createdAtOf(kept[kept.length - 1]) ?? buffer.afterCursor;
  log.debug(`Trimmed ${excess} newest messages → newerBuffer`);
}

/**
 * Messages of `incoming` that are not in the window yet. A page message that
 * carries the nonce of an optimistic copy still in the window replaces it.
 */
export function newMessagesFor(buffer: MessageBuffer, incoming: readonly Message[]): Message[] {
  const fresh: Message[] = [];
  const seen = new Set<string>();
  for (const message of incoming) {
    if (buffer._idSet.has(message.id) || seen.has(message.id)) continue;
    seen.add(message.id);
    fresh.push(message);
  }
  if (buffer.pendingNonces.size > 0) {
    for (const message of fresh) {
      const nonce = typeof message.nonce === 'string' ? message.nonce : null;
      if (nonce && buffer.pendingNonces.has(nonce)) dropOptimisticCopy(buffer, nonce);
    }
  }
  return fresh;
}

/** Removes the optimistic copy of a nonce from the window; answers whether there was one. */
export function dropOptimisticCopy(buffer: MessageBuffer, nonce: string): boolean {
  const index = buffer.messages.findIndex((message) => message._tempId === nonce || message._nonce === nonce);
  buffer.pendingNonces.delete(nonce);
  if (index === -1) return false;
  const copy = buffer.messages[index];
  const next = buffer.messages.slice();
  next.splice(index, 1);
  if (!next.some((message) => message.id === copy.id)) buffer._idSet.delete(copy.id);
  buffer.messages = ref(next);
  return true;
}

/** Adds messages (not yet in the window) and sorts; the caller trims. */
export function addToWindow(buffer: MessageBuffer, messages: readonly Message[]): void {
  if (messages.length === 0) return;
  for (const message of messages) buffer._idSet.add(message.id);
  buffer.messages = ref(sortMessages([...buffer.messages, ...messages]));
}

/**
 * Inserts one live message at its place, searching from the new end (where
 * live messages land), and trims the window back to its limit in the same
 * copy: this runs for every message that arrives.
 */
export function insertLive(buffer: MessageBuffer, message: Message): void {
  const window = buffer.messages;
  let index = window.length;
  while (index > 0 && compareMessages(window[index - 1], message) > 0) index -= 1;
  const excess = Math.max(0, window.length + 1 - MAX_VISIBLE);
  buffer._idSet.add(message.id);
  if (excess > index) {
    // It belongs among the messages that leave the window: the general path.
    const next = window.slice();
    next.splice(index, 0, message);
    buffer.messages = ref(next);
    trimOldest(buffer);
    return;
  }
  const next: Message[] = new Array(window.length + 1 - excess);
  let at = 0;
  for (let i = excess; i < index; i += 1) next[at++] = window[i];
  next[at++] = message;
  for (let i = index; i < window.length; i += 1) next[at++] = window[i];
  buffer.messages = ref(next);
  if (excess > 0) moveToOlderReserve(buffer, window.slice(0, excess), next);
}

/** Splices the whole older reserve into the window; answers the messages that joined. */
export function spliceOlderReserve(buffer: MessageBuffer): Message[] {
  const reserve: Reserve = buffer.olderBuffer;
  const joined = newMessagesFor(buffer, reserve.messages);
  buffer.olderBuffer = emptyReserve(true);
  addToWindow(buffer, joined);
  buffer.hasMoreBefore = reserve.hasMore;
  if (reserve.cursor) buffer.beforeCursor = reserve.cursor;
  trimNewest(buffer);
  return joined;
}

/** Splices the whole newer reserve into the window; answers the messages that joined. */
export function spliceNewerReserve(buffer: MessageBuffer): Message[] {
  const reserve: Reserve = buffer.newerBuffer;
  const joined = newMessagesFor(buffer, reserve.messages);
  buffer.newerBuffer = emptyReserve(false);
  addToWindow(buffer, joined);
  buffer.hasMoreAfter = reserve.hasMore;
  if (reserve.cursor) buffer.afterCursor = reserve.cursor;
  if (!reserve.hasMore) buffer.gapCount = 0;
  trimOldest(buffer);
  return joined;
}

/**
 * The older reserve after the window is replaced by a page that does not
 * continue it (a refresh or a jump): the messages of the old window and its
 * older reserve that are older than the page, when the old window reaches
 * the page (it holds the page's first message), so the reserve stays
 * contiguous; otherwise an empty reserve, and paging asks the back end.
 */
export function olderReserveBefore(buffer: MessageBuffer, page: readonly Message[]): Reserve {
  const first = page[0];
  if (!first || !buffer._idSet.has(first.id)) return emptyReserve(true);
  const older = [...buffer.olderBuffer.messages, ...buffer.messages].filter(
    (message) => !message._optimistic && compareMessages(message, first) < 0,
  );
  if (older.length === 0) return { ...emptyReserve(buffer.olderBuffer.hasMore || buffer.hasMoreBefore) };
  let reserve = older;
  let hasMore = buffer.olderBuffer.messages.length > 0 ? buffer.olderBuffer.hasMore : buffer.hasMoreBefore;
  if (reserve.length > MAX_BUFFER) {
    reserve = reserve.slice(reserve.length - MAX_BUFFER);
    hasMore = true;
  }
  return { messages: ref(reserve), cursor: createdAtOf(reserve[0]), hasMore };
}
