// Operations on the buffers: creating and finding them, the active and viewed
// conversations, live messages with nonce reconciliation, edits, deletions,
// reactions, optimistic copies, scroll records and the reply state.
import { ref } from 'valtio';
import { logger } from '../logger.ts';
import { randomBase36 } from '../records/index.ts';
import type { Message, ReactionMap, ReactionUser } from '../records/index.ts';
import { readReactions } from '../records/index.ts';
import { applyHeldUpdate, clearHeldUpdates } from './heldUpdates.ts';
import { removeDeletedPins } from './pins.ts';
import {
  LRU_MAX_CHANNELS,
  MAX_GONE_REPLY_PARENTS,
  bump,
  createBuffer,
  emptyReserve,
  goneReplyOrder,
  messageState,
  refRecord,
  sortMessages,
  timeOfMessage,
  type MessageBuffer,
  type ScrollRecord,
} from '../messageStore/index.ts';
import { getBuffer, getLastMessageId, isViewing } from '../messageStore/index.ts';
import { insertLive } from './window.ts';
import { onConversationDeleted } from '../dms/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

export { getBuffer, getLastMessageId, isViewing };

const log = logger('MessageStore');

// --- buffers ---------------------------------------------------------------------------

/** The conversation's buffer, created when missing; stamps its access time. */
export function ensureBuffer(id: string, isDM = false): MessageBuffer {
  let buffer = messageState.channels[id];
  if (!buffer) {
    messageState.channels[id] = createBuffer(isDM);
    buffer = messageState.channels[id];
  } else {
    buffer.lastAccessTime = Date.now();
  }
  return buffer;
}


export function clearActiveChannel(): void {
  messageState.activeChannelId = null;
}

export function removeBuffer(id: string): void {
  delete messageState.channels[id];
  delete messageState.scrollPositions[id];
}

/** Puts a buffer back to its initial state, keeping the object. */
export function invalidateChannel(id: string): void {
  const buffer = getBuffer(id);
  if (!buffer) return;
  const fresh = createBuffer(buffer.isDM);
  Object.assign(buffer, {
    messages: fresh.messages,
    olderBuffer: fresh.olderBuffer,
    newerBuffer: fresh.newerBuffer,
    _idSet: fresh._idSet,
    beforeCursor: null,
    afterCursor: null,
    ready: false,
    hasMoreBefore: true,
    hasMoreAfter: false,
    isLoadingInitial: false,
    isLoadingOlder: false,
    isLoadingNewer: false,
    pendingNonces: fresh.pendingNonces,
    gapCount: 0,
  });
  bump(buffer);
}

/** Drops buffers beyond the limit, least recently used first; the active and viewed ones stay. */
export function evictLeastRecentlyUsed(): void {
  const ids = Object.keys(messageState.channels);
  if (ids.length <= LRU_MAX_CHANNELS) return;
  const candidates = ids
    .filter((id) => id !== messageState.activeChannelId && !isViewing(id))
    .sort((a, b) => messageState.channels[a].lastAccessTime - messageState.channels[b].lastAccessTime);
  for (const id of candidates.slice(0, ids.length - LRU_MAX_CHANNELS)) {
    log.debug(`LRU evicting channel ${id}`);
    removeBuffer(id);
  }
}

// --- the viewing registry -----------------------------------------------------------------

/** Counts one more view of a conversation; the answer releases it (once). */
export function markViewing(id: string, isDM = false): () => void {
  const entry = messageState.viewing[id];
  if (entry) entry.refs += 1;
  else messageState.viewing[id] = { isDM, refs: 1 };
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const current = messageState.viewing[id];
    if (!current) return;
    current.refs -= 1;
    if (current.refs <= 0) delete messageState.viewing[id];
  };
}


export function viewingChannels(): { id: string; isDM: boolean }[] {
  return Object.entries(messageState.viewing).map(([id, entry]) => ({ id, isDM: entry.isDM }));
}

export function clearViewing(): void {
  messageState.viewing = refRecord();
}

// --- live messages ----------------------------------------------------------------------

function nonceOf(message: Message): string | null {
  const nonce = message.nonce ?? message._nonce ?? message._tempId;
  return typeof nonce === 'string' && nonce !== '' ? nonce : null;
}

function isOptimistic(message: Message | undefined): boolean {
  return Boolean(message?._optimistic);
}

/** Replaces the optimistic copy at `index` by the real message and moves it to its place. */
function replaceCopy(buffer: MessageBuffer, index: number, message: Message): void {
  const copy = buffer.messages[index];
  const replacement: Message = {
    ...message,
    createdAt: timeOfMessage(message) > 0 ? message.createdAt : copy.createdAt,
  };
  if (copy.senderName) replacement.senderName = copy.senderName;
  if (copy.senderAvatar) replacement.senderAvatar = copy.senderAvatar;
  if (copy.senderUsername) replacement.senderUsername = copy.senderUsername;
  delete replacement._optimistic;
  delete replacement._tempId;
  delete replacement._nonce;
  delete replacement._status;

  const next = buffer.messages.slice();
  next[index] = replacement;
  let at = index;
  const time = timeOfMessage(replacement);
  if (at > 0 && !isOptimistic(next[at - 1]) && timeOfMessage(next[at - 1]) > time) {
    while (at > 0 && !isOptimistic(next[at - 1]) && timeOfMessage(next[at - 1]) > time) {
      next[at] = next[at - 1];
      at -= 1;
    }
  } else {
    while (at < next.length - 1 && !isOptimistic(next[at + 1]) && timeOfMessage(next[at + 1]) < time) {
      next[at] = next[at + 1];
      at += 1;
    }
  }
  next[at] = replacement;
  buffer._idSet.delete(copy.id);
  buffer._idSet.add(replacement.id);
  buffer.messages = ref(next);
}

/**
 * A message from the realtime connection or a send answer. Answers whether
 * the window changed. `force` adds it even when the window is away from the
 * live end (the user's own messages).
 */
export function receiveRealtimeMessage(id: string, incoming: Message, force = false): boolean {
  const buffer = getBuffer(id);
  if (!buffer || !buffer.ready) return false;
  const message = applyHeldUpdate(incoming);

  const nonce = nonceOf(message);
  if (nonce && buffer.pendingNonces.has(nonce)) {
    const index = buffer.messages.findIndex((item) => item._tempId === nonce || item._nonce === nonce);
    if (index !== -1) {
      const copy = buffer.messages[index];
      if (copy.id !== message.id && buffer._idSet.has(message.id)) {
        const next = buffer.messages.slice();
        next.splice(index, 1);
        buffer._idSet.delete(copy.id);
        buffer.messages = ref(next);
        buffer.pendingNonces.delete(nonce);
        bump(buffer);
        log.debug(`Nonce reconciliation: real ${message.id} already present — dropped optimistic ${nonce}`);
        return true;
      }
      replaceCopy(buffer, index, message);
      buffer.pendingNonces.delete(nonce);
      bump(buffer);
      return true;
    }
  }

  if (buffer.hasMoreAfter && !force) {
    buffer.gapCount += 1;
    log.debug(`Gap-dropped message ${message.id} (gapCount: ${buffer.gapCount})`);
    return false;
  }
  if (buffer._idSet.has(message.id)) return false;
  insertLive(buffer, message);
  bump(buffer);
  return true;
}

export type Segment = 'visible' | 'olderBuffer' | 'newerBuffer';

/** Where a message lies in a buffer. */
export function findInAllSegments(buffer: MessageBuffer, messageId: string): { segment: Segment; index: number } | null {
  const visible = buffer._idSet.has(messageId) ? buffer.messages.findIndex((message) => message.id === messageId) : -1;
  if (visible !== -1) return { segment: 'visible', index: visible };
  const older = buffer.olderBuffer.messages.findIndex((message) => message.id === messageId);
  if (older !== -1) return { segment: 'olderBuffer', index: older };
  const newer = buffer.newerBuffer.messages.findIndex((message) => message.id === messageId);
  if (newer !== -1) return { segment: 'newerBuffer', index: newer };
  return null;
}

/** Replaces one message wherever it lies; answers whether it was found. */
function replaceMessage(buffer: MessageBuffer, messageId: string, change: (message: Message) => Message): boolean {
  const found = findInAllSegments(buffer, messageId);
  if (!found) return false;
  if (found.segment === 'visible') {
    const next = buffer.messages.slice();
    next[found.index] = change(next[found.index]);
    buffer.messages = ref(next);
  } else {
    const reserve = buffer[found.segment];
    const next = reserve.messages.slice();
    next[found.index] = change(next[found.index]);
    reserve.messages = ref(next);
  }
  bump(buffer);
  return true;
}

/** Merges changes into a loaded message; answers whether it was found. */
export function updateRealtimeMessage(id: string, messageId: string, changes: Partial<Message>): boolean {
  const buffer = getBuffer(id);
  if (!buffer) return false;
  return replaceMessage(buffer, messageId, (message) => ({ ...message, ...changes }));
}

/** Removes a message from the pins, the window or a reserve; answers the removed message. */
export function deleteRealtimeMessage(id: string, messageId: string): Message | null {
  removeDeletedPins(id, [messageId]);
  return takeMessage(id, messageId)?.message ?? null;
}

/** Takes a message out of the window or the reserve where it lies (the pins are left alone). */
export function takeMessage(id: string, messageId: string): { message: Message; segment: Segment } | null {
  const buffer = getBuffer(id);
  if (!buffer) return null;
  const found = findInAllSegments(buffer, messageId);
  if (!found) return null;
  let removed: Message;
  if (found.segment === 'visible') {
    const next = buffer.messages.slice();
    [removed] = next.splice(found.index, 1);
    buffer._idSet.delete(messageId);
    buffer.messages = ref(next);
  } else {
    const reserve = buffer[found.segment];
    const next = reserve.messages.slice();
    [removed] = next.splice(found.index, 1);
    reserve.messages = ref(next);
  }
  bump(buffer);
  return { message: removed, segment: found.segment };
}

/**
 * Puts a message taken out by `takeMessage` back into the list it came from,
 * in time order (times compared as times: texts in other offsets or precisions
 * do not sort as text). Nothing happens when it is back already.
 */
export function restoreMessage(id: string, message: Message, segment: Segment): void {
  const buffer = getBuffer(id);
  if (!buffer || findInAllSegments(buffer, message.id)) return;
  if (segment === 'visible') {
    buffer._idSet.add(message.id);
    buffer.messages = ref(sortMessages([...buffer.messages, message]));
  } else {
    const reserve = buffer[segment];
    reserve.messages = ref(sortMessages([...reserve.messages, message]));
  }
  bump(buffer);
}

export function bulkRemoveMessages(id: string, messageIds: readonly string[]): void {
  removeDeletedPins(id, messageIds);
  const buffer = getBuffer(id);
  if (!buffer) return;
  const gone = new Set(messageIds);
  let changed = false;
  const keep = (list: readonly Message[]) => {
    const next = list.filter((message) => !gone.has(message.id));
    if (next.length !== list.length) changed = true;
    return next;
  };
  const window = keep(buffer.messages);
  if (window.length !== buffer.messages.length) {
    for (const messageId of gone) buffer._idSet.delete(messageId);
    buffer.messages = ref(window);
  }
  const older = keep(buffer.olderBuffer.messages);
  if (older.length !== buffer.olderBuffer.messages.length) buffer.olderBuffer.messages = ref(older);
  const newer = keep(buffer.newerBuffer.messages);
  if (newer.length !== buffer.newerBuffer.messages.length) buffer.newerBuffer.messages = ref(newer);
  if (changed) bump(buffer);
}

/** Changes the loaded messages of these conversations that `patch` answers changes for. */
export function patchLoadedMessages(ids: readonly string[], patch: (message: Message) => Partial<Message> | null): void {
  for (const id of ids) {
    const buffer = getBuffer(id);
    if (!buffer) continue;
    let changed = false;
    const apply = (list: readonly Message[]): readonly Message[] => {
      let next: Message[] | null = null;
      list.forEach((message, index) => {
        const changes = patch(message);
        if (!changes) return;
        next ??= list.slice();
        next[index] = { ...message, ...changes };
      });
      if (!next) return list;
      changed = true;
      return ref(next);
    };
    buffer.messages = apply(buffer.messages);
    buffer.olderBuffer.messages = apply(buffer.olderBuffer.messages);
    buffer.newerBuffer.messages = apply(buffer.newerBuffer.messages);
    if (changed) bump(buffer);
  }
}

// --- reactions ----------------------------------------------------------------------------

/** A copy of the reaction map in the list form with objects. */
function reactionsOf(message: Message): ReactionMap {
  const source = message.reactions;
  if (typeof source === 'string') return readReactions(source);
  const copy: ReactionMap = {};
  for (const [key, users] of Object.entries(source ?? {})) {
    if (!Array.isArray(users)) {
      copy[key] = readReactions({ [key]: users })[key] ?? [];
      continue;
    }
    copy[key] = (users as unknown[])
      .map((user): ReactionUser | null =>
        typeof user === 'string' ? { userId: user } : user && typeof user === 'object' ? { ...(user as ReactionUser) } : null,
      )
      .filter((user): user is ReactionUser => user !== null);
  }
  return copy;
}

function changeReactions(id: string, messageId: string, change: (reactions: ReactionMap) => ReactionMap): void {
  const buffer = getBuffer(id);
  if (!buffer) return;
  replaceMessage(buffer, messageId, (message) => ({
    ...message,
    reactions: change(reactionsOf(message)),
    updatedAt: new Date().toISOString(),
  }));
}

export function addReaction(id: string, messageId: string, key: string, userId: string, userName?: string): void {
  changeReactions(id, messageId, (reactions) => {
    const users = reactions[key] ?? [];
    if (!users.some((user) => user.userId === userId)) reactions[key] = [...users, { userId, userName }];
    return reactions;
  });
}

export function removeReaction(id: string, messageId: string, key: string, userId: string): void {
  changeReactions(id, messageId, (reactions) => {
    const users = (reactions[key] ?? []).filter((user) => user.userId !== userId);
    if (users.length > 0) reactions[key] = users;
    else delete reactions[key];
    return reactions;
  });
}

export function removeAllReactionsFromMessage(id: string, messageId: string): void {
  changeReactions(id, messageId, () => ({}));
}

export function removeEmojiReactionsFromMessage(id: string, messageId: string, key: string): void {
  changeReactions(id, messageId, (reactions) => {
    delete reactions[key];
    return reactions;
  });
}

// --- optimistic copies ----------------------------------------------------------------------

/** "temp_", the time in ms, "_" and 9 random base-36 characters: a copy's id and its send's nonce. */
export function generateTempId(): string {
  return `temp_${Date.now()}_${randomBase36(9)}`;
}

/** Appends an optimistic copy of a message being sent (never trimmed away here). */
export function insertOptimistic(buffer: MessageBuffer, message: Message, tempId: string): void {
  const copy: Message = { ...message, _tempId: tempId, _nonce: tempId, _optimistic: true, _status: 'sending' };
  buffer.pendingNonces.add(tempId);
  buffer._idSet.add(copy.id);
  buffer.messages = ref([...buffer.messages, copy]);
  bump(buffer);
}

function isCopyOf(message: Message, nonce: string): boolean {
  return message._tempId === nonce || message._nonce === nonce;
}

/** Marks the copy of a nonce failed; each detail keeps its old value when the new one is missing. */
export function markOptimisticFailed(buffer: MessageBuffer, nonce: string, errorMessage?: string, type?: string, reason?: string): void {
  const index = buffer.messages.findIndex((message) => isCopyOf(message, nonce));
  if (index === -1) return;
  const copy = buffer.messages[index];
  const next = buffer.messages.slice();
  next[index] = {
    ...copy,
    _status: 'failed',
    _errorMessage: errorMessage ?? copy._errorMessage,
    _errorType: type ?? copy._errorType,
    _errorReason: reason ?? copy._errorReason,
  };
  buffer.messages = ref(next);
  bump(buffer);
}

/** Sets a copy back to "sending" (a resend). */
export function markOptimisticSending(buffer: MessageBuffer, nonce: string): void {
  const index = buffer.messages.findIndex((message) => isCopyOf(message, nonce));
  if (index === -1) return;
  const next = buffer.messages.slice();
  next[index] = { ...next[index], _status: 'sending' };
  buffer.messages = ref(next);
  bump(buffer);
}

export function removeOptimistic(buffer: MessageBuffer, nonce: string): void {
  const index = buffer.messages.findIndex((message) => isCopyOf(message, nonce));
  buffer.pendingNonces.delete(nonce);
  if (index === -1) return;
  const next = buffer.messages.slice();
  const [copy] = next.splice(index, 1);
  buffer._idSet.delete(copy.id);
  buffer.messages = ref(next);
  bump(buffer);
}


export function dismissGap(buffer: MessageBuffer): void {
  buffer.gapCount = 0;
}

// --- scroll records --------------------------------------------------------------------------

export function saveScrollPosition(
  id: string,
  scrollOffset: number,
  isAtBottom: boolean,
  scrollSize: number,
  anchorKey: string | null = null,
  anchorOffset = 0,
): void {
  messageState.scrollPositions[id] = { scrollOffset, isAtBottom, scrollSize, anchorKey, anchorOffset };
}

export function getScrollPosition(id: string): ScrollRecord | null {
  return messageState.scrollPositions[id] ?? null;
}

export function clearScrollPosition(id: string): void {
  delete messageState.scrollPositions[id];
}

// --- replies ----------------------------------------------------------------------------------

export function setReplyingTo(message: Message | null): void {
  messageState.replyingTo = message ? { ...message } : null;
}

function findInWindow(id: string | null | undefined, messageId: string): Message | null {
  const buffer = getBuffer(id);
  if (!buffer || !buffer._idSet.has(messageId)) return null;
  return buffer.messages.find((message) => message.id === messageId) ?? null;
}

/** A reply parent from the windows of the hinted, active and viewed conversations, else the reply cache. */
export function getReplyMessage(messageId: string, hintId?: string | null): Message | null {
  const candidates = [hintId, messageState.activeChannelId, ...Object.keys(messageState.viewing)];
  for (const id of candidates) {
    const found = findInWindow(id, messageId);
    if (found) return found;
  }
  return messageState.replyMessages[messageId] ?? null;
}

/** Records a reply parent as deleted (bounded: the earliest record makes room). */
export function markReplyParentGone(messageId: string): void {
  if (!goneReplyOrder.has(messageId)) {
    if (goneReplyOrder.size >= MAX_GONE_REPLY_PARENTS) {
      const earliest = goneReplyOrder.values().next().value as string;
      goneReplyOrder.delete(earliest);
      delete messageState.goneReplyParents[earliest];
    }
    goneReplyOrder.add(messageId);
    messageState.goneReplyParents[messageId] = true;
  }
  delete messageState.replyMessages[messageId];
}

/** Drops cached reply parents that are now in the main list. */
export function cleanupReplyMessages(messageIds: readonly string[]): void {
  for (const messageId of messageIds) delete messageState.replyMessages[messageId];
}

// --- sign-out ------------------------------------------------------------------------------------

/** Sign-out or a new browsing session: everything but the viewing registry and the gone reply parents. */
export function clearAllMessages(): void {
  clearHeldUpdates();
  messageState.channels = {};
  messageState.activeChannelId = null;
  messageState.isDMContext = false;
  messageState.scrollPositions = refRecord();
  messageState.replyingTo = null;
  messageState.replyMessages = {};
  messageState.pendingReplyFetches = {};
  for (const timer of Object.values(messageState._ackTimers)) clearTimeout(timer);
  messageState._ackTimers = refRecord();
  messageState._lastAckedDm = refRecord();
  messageState._pendingFetches.clear();
  for (const controller of Object.values(messageState._abortControllers)) controller.abort();
  messageState._abortControllers = refRecord();
}

export { emptyReserve };

onSignOut('stores', clearAllMessages);
// A deleted conversation takes its loaded messages along.
onConversationDeleted(removeBuffer);
