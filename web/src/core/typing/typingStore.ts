// Who is typing where. A channel's key is its id (inside a forum post, the
// channel id, ":" and the post id); a direct conversation's key is the other
// user's id. An entry lives 8 s after its last refresh, so a typist who keeps
// typing (a start every few seconds) stays listed and one who stopped
// without a stop notice disappears on their own.
//
// Subscribers are told of real changes only: a refresh of an entry whose
// name and avatar did not change only moves its time stamp.
import { logger } from '../logger.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('TypingStore');

export const TYPING_TTL_MS = 8000;

export interface TypingEntry {
  userId: string;
  userName: string;
  displayName?: string;
  userAvatar?: string;
  timestamp: number;
}

export type TypingMap = ReadonlyMap<string, TypingEntry>;
export type TypingListener = (key: string, users: TypingMap) => void;

const EMPTY: TypingMap = new Map();
const byKey = new Map<string, Map<string, TypingEntry>>();
const keyListeners = new Map<string, Set<TypingListener>>();
const globalListeners = new Set<TypingListener>();

/** The store key of a channel, of a forum post inside it, or of a direct conversation (the other user's id). */
export function typingKey(channelId: string, threadPostId?: string | null): string {
  return threadPostId ? `${channelId}:${threadPostId}` : channelId;
}

function notify(key: string): void {
  const users = byKey.get(key) ?? EMPTY;
  for (const listener of [...(keyListeners.get(key) ?? []), ...globalListeners]) {
    try {
      listener(key, users);
    } catch {
      // A listener's failure is its own.
    }
  }
}

/** Replaces the key's map, so views holding the old one see a new object. */
function write(key: string, users: Map<string, TypingEntry>): void {
  if (users.size === 0) byKey.delete(key);
  else byKey.set(key, users);
  notify(key);
}

function scheduleExpiry(key: string, userId: string): void {
  setTimeout(() => {
    const users = byKey.get(key);
    const entry = users?.get(userId);
    if (!users || !entry || Date.now() - entry.timestamp < TYPING_TTL_MS) return;
    const next = new Map(users);
    next.delete(userId);
    write(key, next);
  }, TYPING_TTL_MS);
}

/** Stores or refreshes a typist under a key. */
export function setTyping(key: string, entry: Omit<TypingEntry, 'timestamp'>): void {
  const users = byKey.get(key);
  const existing = users?.get(entry.userId);
  const stamped: TypingEntry = { ...entry, timestamp: Date.now() };
  if (users && existing && existing.userName === entry.userName && existing.userAvatar === entry.userAvatar) {
    users.set(entry.userId, stamped);
  } else {
    const next = new Map(users ?? []);
    next.set(entry.userId, stamped);
    write(key, next);
  }
  scheduleExpiry(key, entry.userId);
}

export function clearTyping(key: string, userId: string): void {
  const users = byKey.get(key);
  if (!users?.has(userId)) return;
  const next = new Map(users);
  next.delete(userId);
  write(key, next);
}

/** The typists of a channel (or a post inside it); a shared empty map when nobody types. */
export function getTypingUsers(channelId: string, threadPostId?: string | null): TypingMap {
  return byKey.get(typingKey(channelId, threadPostId)) ?? EMPTY;
}

/** Subscribes to one key, or to every change without a channel; answers the unsubscribe function. */
export function subscribeTyping(listener: TypingListener, channelId?: string | null, threadPostId?: string | null): () => void {
  if (!channelId) {
    globalListeners.add(listener);
    return () => globalListeners.delete(listener);
  }
  const key = typingKey(channelId, threadPostId);
  const set = keyListeners.get(key) ?? new Set<TypingListener>();
  set.add(listener);
  keyListeners.set(key, set);
  return () => {
    set.delete(listener);
    if (set.size === 0) keyListeners.delete(key);
  };
}

/** Forgets every typist (sign-out, tests); subscribers stay. */
export function resetTyping(): void {
  const keys = [...byKey.keys()];
  byKey.clear();
  for (const key of keys) notify(key);
  log.debug('Typing store cleared');
}

onSignOut('stores', resetTyping);
