// What the conversation list asks of the unread counts and the message
// buffers when a conversation is closed. Those arrive with their own issue;
// until then the count is cleared here in its least form and there are no
// buffers to drop.
import { serverStoreState } from '../servers/state.ts';

/** The conversation's unread count goes, and it counts as read now. */
export function clearDmUnreadCount(otherUserId: string): void {
  delete serverStoreState.dmUnreadCounts[otherUserId];
  serverStoreState.lastReadAt[otherUserId] = new Date().toISOString();
}

/** Drops the conversation's loaded messages. */
export function dropConversationBuffer(_otherUserId: string): void {}
