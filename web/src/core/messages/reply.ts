// Reply parents that are in no loaded window: fetched one at a time, cached,
// and remembered as gone when the back end no longer has them.
import { ApiError, apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath } from '../api/index.ts';
import { logger } from '../logger.ts';
import { isObject, type Json, type Message } from '../records/index.ts';
import { getReplyMessage, markReplyParentGone } from './actions.ts';
import { enrichMessages } from './fetch.ts';
import { messageState } from '../messageStore/index.ts';

const log = logger('MessageReply');

export async function fetchReplyMessage(messageId: string, conversationId: string, isDM?: boolean): Promise<Message | null> {
  const known = getReplyMessage(messageId, conversationId);
  if (known && !known._placeholder) return known;
  if (messageState.goneReplyParents[messageId] || messageState.pendingReplyFetches[messageId]) return null;

  messageState.pendingReplyFetches[messageId] = true;
  const direct = isDM ?? messageState.isDMContext;
  const base = direct ? API_ENDPOINTS.DM_MESSAGES_CACHED : API_ENDPOINTS.CHANNEL_MESSAGES_CACHED;
  try {
    const answer = await apiFetch<Json>(joinPath(base, conversationId, messageId));
    const raw = answer?.message;
    if (isObject(raw) && typeof raw.id === 'string' && raw.id !== '') {
      const [message] = enrichMessages([raw]);
      messageState.replyMessages[messageId] = message;
      return message;
    }
    markReplyParentGone(messageId);
    return null;
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) {
      markReplyParentGone(messageId);
      log.debug(`Reply parent ${messageId} is gone (404) — will not refetch`);
    } else {
      log.error('Error fetching reply message:', error);
    }
    return null;
  } finally {
    delete messageState.pendingReplyFetches[messageId];
  }
}
