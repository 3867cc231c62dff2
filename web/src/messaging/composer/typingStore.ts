// Who is typing where, fed by the realtime typing events. The data layer's
// own typing store takes this file's place when it arrives (the same names:
// `getTypingUsers`, `subscribeTyping`); until then this least form registers
// its processor on the event router the first time a composer asks for it.
import { eventRouter, type EventRouter } from '../../core/realtime/index.ts';

export interface TypingUser {
  userId: string;
  userName: string;
  displayName?: string;
  userAvatar?: string | null;
  timestamp: number;
}

export type TypingMap = Readonly<Record<string, TypingUser>>;

const EXPIRY_MS = 8000;
const EMPTY: TypingMap = Object.freeze({});

const byKey = new Map<string, TypingMap>();
const keyListeners = new Map<string, Set<() => void>>();
const allListeners = new Set<() => void>();

export function typingKey(channelId: string, threadPostId?: string | null): string {
  return threadPostId ? `${channelId}:${threadPostId}` : channelId;
}

export function getTypingUsers(channelId: string, threadPostId?: string | null): TypingMap {
  return byKey.get(typingKey(channelId, threadPostId)) ?? EMPTY;
}

/** Subscribes to one key, or to every change without a channel; answers the unsubscribe. */
export function subscribeTyping(listener: () => void, channelId?: string | null, threadPostId?: string | null): () => void {
  if (!channelId) {
    allListeners.add(listener);
    return () => allListeners.delete(listener);
  }
  const key = typingKey(channelId, threadPostId);
  let set = keyListeners.get(key);
  if (!set) keyListeners.set(key, (set = new Set()));
  set.add(listener);
  return () => {
    set.delete(listener);
    if (set.size === 0 && keyListeners.get(key) === set) keyListeners.delete(key);
  };
}

function notify(key: string): void {
  for (const listener of [...(keyListeners.get(key) ?? []), ...allListeners]) {
    try {
      listener();
    } catch {
      // A listener's failure is its own.
    }
  }
}

export function storeTyping(key: string, user: Omit<TypingUser, 'timestamp'>, now = Date.now()): void {
  const map = byKey.get(key) ?? EMPTY;
  const previous = map[user.userId];
  byKey.set(key, { ...map, [user.userId]: { ...user, timestamp: now } });
  // A refresh of the same user only moves the time: nobody is told.
  if (!previous || previous.userName !== user.userName || previous.userAvatar !== user.userAvatar) notify(key);
  setTimeout(() => expire(key, user.userId), EXPIRY_MS);
}

function expire(key: string, userId: string): void {
  const entry = byKey.get(key)?.[userId];
  if (entry && Date.now() - entry.timestamp >= EXPIRY_MS) removeTyping(key, userId);
}

export function removeTyping(key: string, userId: string): void {
  const map = byKey.get(key);
  if (!map?.[userId]) return;
  const { [userId]: _gone, ...rest } = map;
  if (Object.keys(rest).length === 0) byKey.delete(key);
  else byKey.set(key, rest);
  notify(key);
}

type Payload = Record<string, unknown>;
const str = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

export function registerTypingProcessors(router: EventRouter): void {
  const start = (key: string | undefined, payload: Payload, myId: string) => {
    const userId = str(payload.userId);
    if (!key || !userId || userId === myId) return;
    storeTyping(key, {
      userId,
      userName: str(payload.displayName) ?? str(payload.userName) ?? '',
      displayName: str(payload.displayName),
      userAvatar: (payload.userAvatar as string | null | undefined) ?? null,
    });
  };
  const stop = (key: string | undefined, payload: Payload) => {
    const userId = str(payload.userId);
    if (key && userId) removeTyping(key, userId);
  };
  const channelKey = (payload: Payload) => {
    const channelId = str(payload.channelId);
    return channelId ? typingKey(channelId, str(payload.threadPostId)) : undefined;
  };
  router.register('TYPING_START', (payload, context) => start(channelKey(payload as Payload), payload as Payload, context.userId));
  router.register('TYPING_STOP', (payload) => stop(channelKey(payload as Payload), payload as Payload));
  router.register('DM_TYPING_START', (payload, context) => start(str((payload as Payload).userId), payload as Payload, context.userId));
  router.register('DM_TYPING_STOP', (payload) => stop(str((payload as Payload).userId), payload as Payload));
}

let registered = false;

export function ensureTypingProcessors(): void {
  if (registered) return;
  registered = true;
  registerTypingProcessors(eventRouter);
}
