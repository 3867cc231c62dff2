// Typing notices from the socket into the typing store; this user's own
// notices (echoed by other tabs) are ignored.
import { attach, resolveContext, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
import { isObject, type Json } from '../records/index.ts';
import { clearTyping, setTyping, typingKey } from './typingStore.ts';

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value ? value : undefined;
}

/** The payload's user, unless it is missing or is me. */
function typist(payload: unknown, context?: ProcessorContext): (Json & { userId: string }) | null {
  if (!isObject(payload) || !text(payload.userId)) return null;
  if (payload.userId === resolveContext(context).userId) return null;
  return payload as Json & { userId: string };
}

function store(key: string, payload: Json & { userId: string }): void {
  const displayName = text(payload.displayName);
  setTyping(key, {
    userId: payload.userId,
    userName: displayName ?? text(payload.userName) ?? '',
    displayName,
    // The socket service moves `userAvatar` into `avatarUrl` for channel notices.
    userAvatar: text(payload.userAvatar) ?? text(payload.avatarUrl),
  });
}

export function handleTypingStart(payload: unknown, context?: ProcessorContext): void {
  const user = typist(payload, context);
  const channelId = user && text(user.channelId);
  if (user && channelId) store(typingKey(channelId, text(user.threadPostId)), user);
}

export function handleTypingStop(payload: unknown, context?: ProcessorContext): void {
  const user = typist(payload, context);
  const channelId = user && text(user.channelId);
  if (user && channelId) clearTyping(typingKey(channelId, text(user.threadPostId)), user.userId);
}

export function handleDmTypingStart(payload: unknown, context?: ProcessorContext): void {
  const user = typist(payload, context);
  if (user) store(user.userId, user);
}

export function handleDmTypingStop(payload: unknown, context?: ProcessorContext): void {
  const user = typist(payload, context);
  if (user) clearTyping(user.userId, user.userId);
}

export function registerTypingProcessors(router: ProcessorRouter): void {
  attach(router, 'TYPING_START', handleTypingStart);
  attach(router, 'TYPING_STOP', handleTypingStop);
  attach(router, 'DM_TYPING_START', handleDmTypingStart);
  attach(router, 'DM_TYPING_STOP', handleDmTypingStop);
}
