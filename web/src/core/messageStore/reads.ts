// Reads of the message buffers that other data features need (the unread
// counts) without importing the message actions.
import { messageState, type MessageBuffer } from './state.ts';

export function getBuffer(id: string | null | undefined): MessageBuffer | null {
  return id ? (messageState.channels[id] ?? null) : null;
}

export function isViewing(id: string): boolean {
  return Boolean(messageState.viewing[id]);
}

/** The newest real message id of the window: not optimistic, not failed, not temporary. */
export function getLastMessageId(id: string): string | null {
  const buffer = getBuffer(id);
  if (!buffer) return null;
  for (let index = buffer.messages.length - 1; index >= 0; index -= 1) {
    const message = buffer.messages[index];
    if (!message.id || message._optimistic || message._status === 'failed' || message.id.startsWith('temp_')) continue;
    return message.id;
  }
  return null;
}
