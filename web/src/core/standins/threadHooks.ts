// What the message processor asks of the forum thread store: messages that
// belong to a forum post go there instead of a channel buffer. The store
// arrives with the forum issue; until then these do nothing.
import type { Message } from '../records/index.ts';

/** A new message of a post (`own`: sent by the signed-in user). */
export function appendPostMessage(_postId: string, _message: Message, _options: { own?: boolean } = {}): void {}

/** Merges changes (carrying the message id) into a post's message; answers whether one changed. */
export function patchPostMessage(_postId: string, _changes: Partial<Message> & { id: string }): boolean {
  return false;
}

export function removePostMessage(_postId: string, _messageId: string): void {}

export function applyPostReaction(
  _postId: string,
  _messageId: string,
  _key: string,
  _userId: string,
  _userName: string | undefined,
  _added: boolean,
): void {}

/** Without a key every reaction of the message goes, with one only that key. */
export function clearPostReactions(_postId: string, _messageId: string, _key?: string): void {}
