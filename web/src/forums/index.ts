// Forum posts and their messages. The realtime message processor hands the
// messages that belong to a post here instead of to a channel buffer; the
// client keeps no post threads, so they are dropped.
import type { Message } from '../core/records/index.ts';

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
