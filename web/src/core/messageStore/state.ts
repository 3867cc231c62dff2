// The message store: one buffer per open conversation (a channel, or a direct
// conversation keyed by the other user's id) holding a bounded window of
// messages with a reserve on each side, plus the active conversation, the
// scroll records and the reply state.
//
// Message lists are immutable arrays held by reference: every change puts a
// new array in place and bumps the buffer's version, so views re-render on
// one number and valtio never wraps hundreds of message records in proxies.
import { proxy, ref } from 'valtio';
import type { Message } from '../records/index.ts';

export const MAX_VISIBLE = 200;
export const MAX_BUFFER = 150;
export const LRU_MAX_CHANNELS = 50;
export const FETCH_PAGE_SIZE = 50;
export const PREFETCH_DELAY_MS = 100;
export const RECONNECT_MAX_PAGES = 6;
export const MAX_GONE_REPLY_PARENTS = 500;

export interface Reserve {
  messages: readonly Message[];
  cursor: string | null;
  hasMore: boolean;
}

export interface MessageBuffer {
  /** The visible window, oldest first. */
  messages: readonly Message[];
  olderBuffer: Reserve;
  newerBuffer: Reserve;
  /** Ids of `messages` (not observed). */
  _idSet: Set<string>;
  beforeCursor: string | null;
  afterCursor: string | null;
  ready: boolean;
  hasMoreBefore: boolean;
  hasMoreAfter: boolean;
  isDM: boolean;
  isLoadingInitial: boolean;
  isLoadingOlder: boolean;
  isLoadingNewer: boolean;
  /** Nonces of optimistic copies waiting for their real message (not observed). */
  pendingNonces: Set<string>;
  gapCount: number;
  lastAccessTime: number;
  version: number;
  fetchError?: string;
}

export interface ScrollRecord {
  scrollOffset: number;
  isAtBottom: boolean;
  scrollSize: number;
  anchorKey: string | null;
  anchorOffset: number;
}

export interface ViewingEntry {
  isDM: boolean;
  refs: number;
}

export interface MessageState {
  channels: Record<string, MessageBuffer>;
  activeChannelId: string | null;
  isDMContext: boolean;
  viewing: Record<string, ViewingEntry>;
  scrollPositions: Record<string, ScrollRecord>;
  replyingTo: Message | null;
  replyMessages: Record<string, Message>;
  pendingReplyFetches: Record<string, true>;
  goneReplyParents: Record<string, true>;
  _ackTimers: Record<string, ReturnType<typeof setTimeout>>;
  _lastAckedDm: Record<string, { messageId: string; time: number }>;
  _pendingFetches: Map<string, Promise<unknown>>;
  _abortControllers: Record<string, AbortController>;
}

export function emptyReserve(hasMore: boolean): Reserve {
  return { messages: ref([]), cursor: null, hasMore };
}

export function createBuffer(isDM: boolean, now = Date.now()): MessageBuffer {
  return {
    messages: ref([]),
    olderBuffer: emptyReserve(true),
    newerBuffer: emptyReserve(false),
    _idSet: ref(new Set<string>()),
    beforeCursor: null,
    afterCursor: null,
    ready: false,
    hasMoreBefore: true,
    hasMoreAfter: false,
    isDM,
    isLoadingInitial: false,
    isLoadingOlder: false,
    isLoadingNewer: false,
    pendingNonces: ref(new Set<string>()),
    gapCount: 0,
    lastAccessTime: now,
    version: 0,
  };
}

/** An empty object held by reference (changes to it are not observed). */
export function refRecord<T>(): Record<string, T> {
  return ref({} as Record<string, T>);
}

export const messageState = proxy<MessageState>({
  channels: {},
  activeChannelId: null,
  isDMContext: false,
  viewing: refRecord<ViewingEntry>(),
  scrollPositions: refRecord<ScrollRecord>(),
  replyingTo: null,
  replyMessages: {},
  pendingReplyFetches: {},
  goneReplyParents: {},
  _ackTimers: refRecord<ReturnType<typeof setTimeout>>(),
  _lastAckedDm: refRecord<{ messageId: string; time: number }>(),
  _pendingFetches: ref(new Map<string, Promise<unknown>>()),
  _abortControllers: refRecord<AbortController>(),
});

/** Insertion order of `goneReplyParents` (message ids that look like numbers would sort in an object). */
export const goneReplyOrder = new Set<string>();

// --- window helpers ------------------------------------------------------------------

/** Milliseconds of a message's `createdAt`; missing or unparsable is 0. */
export function timeOfMessage(message: Pick<Message, 'createdAt'>): number {
  const value = message.createdAt;
  if (typeof value !== 'string' && typeof value !== 'number') return 0;
  const ms = Date.parse(value as string);
  return Number.isNaN(ms) ? 0 : ms;
}

function isTempId(id: unknown): boolean {
  return typeof id === 'string' && id.startsWith('temp_');
}

/** The window's order: by time; on equal times a temporary copy keeps its place, else by id. */
export function compareMessages(a: Message, b: Message): number {
  const difference = timeOfMessage(a) - timeOfMessage(b);
  if (difference !== 0) return difference;
  if (isTempId(a.id) || isTempId(b.id)) return 0;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** A sorted copy (the sort is stable, so equal temporary copies keep their order). */
export function sortMessages(list: readonly Message[]): Message[] {
  const keyed = list.map((message, index) => ({ message, index, time: timeOfMessage(message) }));
  keyed.sort((a, b) => {
    if (a.time !== b.time) return a.time - b.time;
    if (isTempId(a.message.id) || isTempId(b.message.id)) return a.index - b.index;
    return a.message.id < b.message.id ? -1 : a.message.id > b.message.id ? 1 : a.index - b.index;
  });
  return keyed.map((entry) => entry.message);
}

/** Messages with their first occurrence of each id kept. */
export function dedupeById(list: readonly Message[]): Message[] {
  const seen = new Set<string>();
  const out: Message[] = [];
  for (const message of list) {
    if (seen.has(message.id)) continue;
    seen.add(message.id);
    out.push(message);
  }
  return out;
}

/** Puts a new window in place, rebuilding the id set from it. */
export function setWindow(buffer: MessageBuffer, messages: Message[]): void {
  buffer.messages = ref(messages);
  buffer._idSet = ref(new Set(messages.map((message) => message.id)));
}

export function bump(buffer: MessageBuffer): void {
  buffer.version += 1;
}

/** The conversation id of a buffer object, or null when it is no longer stored. */
export function idOfBuffer(buffer: MessageBuffer): string | null {
  for (const [id, candidate] of Object.entries(messageState.channels)) if (candidate === buffer) return id;
  return null;
}
