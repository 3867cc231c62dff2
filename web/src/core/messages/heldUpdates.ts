// Changes to messages that are not loaded yet (an embed update that overtakes
// its message): held for a minute and merged into the message when it
// arrives. The table is bounded; the entry held longest makes room.
import { logger } from '../logger.ts';
import type { Message } from '../records/index.ts';

const log = logger('MessageStore');

export const MAX_HELD_UPDATES = 200;
export const HELD_UPDATE_TTL_MS = 60_000;

interface HeldUpdate {
  changes: Partial<Message>;
  timer: ReturnType<typeof setTimeout>;
}

const held = new Map<string, HeldUpdate>();

function expireLater(messageId: string): ReturnType<typeof setTimeout> {
  return setTimeout(() => held.delete(messageId), HELD_UPDATE_TTL_MS);
}

/** Holds changes for a message that is not loaded; later changes of the same id win field by field. */
export function holdUpdate(messageId: string, changes: Partial<Message>): void {
  const existing = held.get(messageId);
  if (existing) {
    clearTimeout(existing.timer);
    existing.changes = { ...existing.changes, ...changes };
    existing.timer = expireLater(messageId);
    return;
  }
  if (held.size >= MAX_HELD_UPDATES) {
    const oldest = held.keys().next().value as string;
    clearTimeout(held.get(oldest)!.timer);
    held.delete(oldest);
  }
  held.set(messageId, { changes: { ...changes }, timer: expireLater(messageId) });
}

/** The message with its held changes merged over it (once), or the message unchanged. */
export function applyHeldUpdate(message: Message): Message {
  if (held.size === 0) return message;
  const entry = held.get(message.id);
  if (!entry) return message;
  clearTimeout(entry.timer);
  held.delete(message.id);
  log.debug(`Applied a held update to ${message.id} on arrival`);
  return { ...message, ...entry.changes };
}

export function clearHeldUpdates(): void {
  for (const entry of held.values()) clearTimeout(entry.timer);
  held.clear();
}

export function heldUpdateCount(): number {
  return held.size;
}
