// Read acknowledgement of direct conversations: the badge clears at once, the
// request follows 3 s after the last call (so a burst of messages costs one
// request), a conversation already acknowledged up to its newest message is
// not acknowledged again (the layout, the open conversation and its timer all
// ask), and what is still pending goes out keep-alive when the page unloads.
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { serverStoreState } from '../serverStore/index.ts';
import { clearDmUnreadCount, sendKeepAlive, setLocalReadState } from '../unread/index.ts';
import { getLastMessageId } from './actions.ts';
import { messageState } from '../messageStore/index.ts';

const log = logger('MessageReadAck');

export const DM_ACK_DEBOUNCE_MS = 3000;

type AckResult = { success: true } | { success: false; error: string };

/** Callers waiting on a conversation's pending acknowledgement: each gets its answer. */
const waiters = new Map<string, ((result: AckResult) => void)[]>();

function answerWaiters(otherUserId: string, result: AckResult): void {
  const list = waiters.get(otherUserId) ?? [];
  waiters.delete(otherUserId);
  for (const resolve of list) resolve(result);
}

function signedIn(): boolean {
  return authState.isAuthenticated && Boolean(authState.user);
}

async function sendDmAck(otherUserId: string): Promise<AckResult> {
  const fromBuffer = getLastMessageId(otherUserId);
  const messageId = fromBuffer ?? serverStoreState.localReadMessageIds[otherUserId];
  if (!messageId) return { success: true };
  try {
    await apiFetch(API_ENDPOINTS.UNREAD_ACK, { method: 'POST', body: { channelId: otherUserId, messageId, isDm: true } });
    if (fromBuffer) setLocalReadState(otherUserId, fromBuffer);
    messageState._lastAckedDm[otherUserId] = { messageId, time: Date.now() };
    return { success: true };
  } catch (error) {
    log.error('Error updating DM read status:', error);
    return { success: false, error: error instanceof Error ? error.message : String(error) };
  }
}

/** Acknowledges a direct conversation as read up to its newest message. */
export function updateReadStatus(otherUserId: string): Promise<AckResult> {
  if (!signedIn()) return Promise.resolve({ success: false, error: 'Not authenticated' });
  clearDmUnreadCount(otherUserId);

  const last = messageState._lastAckedDm[otherUserId];
  if (last && last.messageId === getLastMessageId(otherUserId)) {
    return Promise.resolve({ success: true });
  }

  const pending = messageState._ackTimers[otherUserId];
  if (pending !== undefined) clearTimeout(pending);
  return new Promise((resolve) => {
    waiters.set(otherUserId, [...(waiters.get(otherUserId) ?? []), resolve]);
    messageState._ackTimers[otherUserId] = setTimeout(() => {
      delete messageState._ackTimers[otherUserId];
      void sendDmAck(otherUserId).then((result) => answerWaiters(otherUserId, result));
    }, DM_ACK_DEBOUNCE_MS);
  });
}

/** "beforeunload": every pending direct acknowledgement goes out at once, keep-alive. */
export function flushPendingAcks(): void {
  const conversations = Object.keys(messageState._ackTimers);
  for (const otherUserId of conversations) clearTimeout(messageState._ackTimers[otherUserId]);
  for (const otherUserId of conversations) delete messageState._ackTimers[otherUserId];
  for (const otherUserId of conversations) answerWaiters(otherUserId, { success: true });
  const token = authState.jwt;
  if (!token) return;
  for (const otherUserId of conversations) {
    const messageId = getLastMessageId(otherUserId) ?? serverStoreState.localReadMessageIds[otherUserId];
    if (!messageId) continue;
    sendKeepAlive(API_ENDPOINTS.UNREAD_ACK, token, { channelId: otherUserId, messageId, isDm: true });
  }
}
