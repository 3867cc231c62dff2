// Requests of the message menu that touch more than one message or the read pointer: deleting a
// selection of messages, and marking a message unread.
import { API_ENDPOINTS, apiFetch } from '../api/index.ts';
import { bulkRemoveMessages } from '../messages/index.ts';
import { ackSuppression } from '../unread/index.ts';

/** Deletes messages of a channel in one request (needs the manage-messages right). */
export async function bulkDeleteMessages(channelId: string, serverId: string | null, messageIds: readonly string[]): Promise<string[]> {
  const path = API_ENDPOINTS.CHANNEL_MESSAGES_BULK(channelId);
  const answer = (await apiFetch<{ messageIds?: string[] }>(path, { method: 'DELETE', body: { messageIds, ...(serverId ? { serverId } : {}) } })) ?? {};
  const deleted = Array.isArray(answer.messageIds) ? answer.messageIds : [...messageIds];
  bulkRemoveMessages(channelId, deleted);
  return deleted;
}

/**
 * Moves the read pointer back so that a message is the first unread one. The channel is kept
 * from being read again at once while the user stays in it.
 */
export async function markMessageUnread(target: { channelId: string; serverId: string | null; isDm: boolean; messageId: string; beforeMessage: boolean }): Promise<void> {
  ackSuppression.add(target.channelId);
  await apiFetch(API_ENDPOINTS.UNREAD_ACK, {
    method: 'POST',
    body: { channelId: target.channelId, messageId: target.messageId, serverId: target.serverId, isDm: target.isDm, manual: true, beforeMessage: target.beforeMessage },
  });
}

/** The user left the channel: it may be read again. */
export function releaseManualUnread(channelId: string): void {
  ackSuppression.delete(channelId);
}
