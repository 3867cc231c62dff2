// Sending a new message: an optimistic copy under a temporary id (which is
// also the send's nonce) goes into the conversation's buffer at once, with a
// placeholder per uploaded file, and the message goes to the outgoing queue.
// A copy that failed can be sent again as it is, or removed.
import { t } from '@lingui/core/macro';
import { ApiError, apiFetch } from '../api/apiFetch.ts';
import { API_ENDPOINTS } from '../api/endpoints.ts';
import { authState } from '../auth/authState.ts';
import { getJWT } from '../auth/session.ts';
import { updateConversationLastMessage } from '../friends/friendHooks.ts';
import { logger } from '../logger.ts';
import { createSendPromise, enqueue } from '../queue/messageQueue.ts';
import { attachmentPlaceholders, isObject, UNKNOWN_USER, type Json, type Message } from '../records/index.ts';
import { serverStoreState } from '../servers/state.ts';
import {
  generateTempId,
  getBuffer,
  insertOptimistic,
  markOptimisticFailed,
  markOptimisticSending,
  receiveRealtimeMessage,
  removeOptimistic,
} from './actions.ts';
import { enrichMessages } from './fetch.ts';
import { messageState, type MessageBuffer } from './state.ts';

const log = logger('messageSend');

export interface SendMessageRequest {
  content?: string;
  channelId?: string;
  serverId?: string;
  isDirect?: boolean;
  receiverId?: string;
  replyToId?: string | null;
  stickerIds?: string[];
  externalStickers?: unknown[];
  suppressNotifications?: boolean;
  [field: string]: unknown;
}

export interface SendResult {
  success: boolean;
  message?: Message;
  error?: string;
  type?: string;
  reason?: string;
  retryAfter?: number;
  wouldEmptyMessage?: boolean;
}

function nonEmpty(value: unknown): string | undefined {
  return typeof value === 'string' && value.trim() !== '' ? value : undefined;
}

/** The signed-in user as the copy shows them: their member nickname and avatar in a server. */
function senderDisplay(request: SendMessageRequest): { name: string; avatar: string | null; username: string | null } {
  const user = authState.user;
  let name = nonEmpty(user?.name) ?? t`You`;
  let avatar = nonEmpty(user?.avatarUrl) ?? null;
  if (!request.isDirect && request.serverId) {
    const member = serverStoreState.myMemberData[request.serverId];
    name = nonEmpty(member?.nickname) ?? name;
    avatar = nonEmpty(member?.avatarUrl) ?? avatar;
  }
  return { name, avatar, username: nonEmpty(user?.username) ?? null };
}

export async function sendMessage(request: SendMessageRequest, attachmentUrls?: string[]): Promise<SendResult> {
  const key = request.isDirect ? request.receiverId : request.channelId;
  if (!key) return { success: false, error: 'No channel ID' };
  const buffer = getBuffer(key);
  if (!buffer) return { success: false, error: 'Buffer not found' };

  const tempId = generateTempId();
  const sender = senderDisplay(request);
  const copy: Message = {
    id: tempId,
    _tempId: tempId,
    _nonce: tempId,
    _optimistic: true,
    _status: 'sending',
    content: request.content ?? '',
    channelId: request.channelId,
    serverId: request.serverId,
    senderId: authState.user?.$id || authState.user?.id,
    senderName: sender.name,
    senderAvatar: sender.avatar,
    senderUsername: sender.username,
    isDirect: request.isDirect,
    receiverId: request.receiverId ?? null,
    replyToId: request.replyToId ?? null,
    createdAt: new Date().toISOString(),
  } as Message;
  if (attachmentUrls) {
    copy.attachments = attachmentPlaceholders(attachmentUrls);
    copy._originalAttachmentUrls = [...attachmentUrls];
  }
  insertOptimistic(buffer, copy, tempId);

  if (request.isDirect && request.receiverId) {
    try {
      updateConversationLastMessage(request.receiverId, {
        id: tempId,
        content: copy.content,
        contentPreview: copy.content || undefined,
        createdAt: copy.createdAt,
        authorId: copy.senderId,
        senderId: copy.senderId,
        senderName: copy.senderName,
        senderAvatar: copy.senderAvatar ?? undefined,
        attachments: copy.attachments,
      });
    } catch {
      // The conversation row catches up with the next message.
    }
  }

  const token = await getJWT().catch(() => null);
  if (!token) {
    markOptimisticFailed(buffer, tempId, 'Not authenticated');
    return { success: false, error: 'Not authenticated' };
  }
  const payload: Json = { ...request, nonce: tempId, attachmentIds: attachmentUrls ?? [] };
  const completion = createSendPromise(tempId);
  enqueue(tempId, key, payload, token);
  return completion;
}

/** The buffer key and buffer holding the copy of a temporary id. */
function findCopy(tempId: string): { key: string; buffer: MessageBuffer; copy: Message } | null {
  for (const [key, buffer] of Object.entries(messageState.channels)) {
    const copy = buffer.messages.find((message) => message._tempId === tempId || message._nonce === tempId);
    if (copy) return { key, buffer, copy };
  }
  return null;
}

/** Sends a failed copy again (directly, not through the queue), under the same nonce. */
export async function retryMessage(tempId: string): Promise<SendResult> {
  const found = findCopy(tempId);
  if (!found) return { success: false, error: 'Message not found' };
  const { key, copy } = found;
  markOptimisticSending(found.buffer, tempId);

  const body: Json = {
    content: copy.content,
    channelId: copy.channelId ?? '',
    serverId: copy.serverId ?? '',
    isDirect: copy.isDirect ?? false,
    attachmentIds: copy._originalAttachmentUrls ?? [],
    nonce: tempId,
  };
  if (copy.receiverId) body.receiverId = copy.receiverId;
  if (copy.replyToId) body.replyToId = copy.replyToId;

  const failCopy = (error: string, type?: string, reason?: string) => {
    const buffer = getBuffer(key);
    if (buffer) markOptimisticFailed(buffer, tempId, error, type, reason);
  };

  let answer: Json;
  try {
    const response = await apiFetch<unknown>(API_ENDPOINTS.SEND_MESSAGE, { method: 'POST', body });
    answer = isObject(response) ? response : {};
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : String(error);
    if (!(error instanceof ApiError)) log.warn(`Resend of ${tempId} failed:`, error);
    failCopy(message);
    return { success: false, error: message };
  }

  if (typeof answer.id !== 'string' || answer.id === '') {
    const error = nonEmpty(answer.message) ?? 'Retry failed';
    const type = nonEmpty(answer.type);
    const reason = nonEmpty(answer.reason);
    failCopy(error, type, reason);
    return { success: false, error, type, reason };
  }

  const [enriched] = enrichMessages([answer]);
  const answerName = nonEmpty(enriched.senderName);
  const message: Message = {
    ...enriched,
    nonce: tempId,
    _nonce: tempId,
    senderName: answerName && answerName !== UNKNOWN_USER ? answerName : copy.senderName,
    senderAvatar: enriched.senderAvatar ?? copy.senderAvatar,
    senderUsername: enriched.senderUsername ?? copy.senderUsername,
    attachments: Array.isArray(enriched.attachments) && enriched.attachments.length > 0 ? enriched.attachments : copy.attachments,
  };
  receiveRealtimeMessage(key, message, true);
  return { success: true, message };
}

/** Removes a copy (a failed send the user gives up); nothing is sent. */
export function cancelOptimisticMessage(tempId: string): void {
  for (const buffer of Object.values(messageState.channels)) {
    if (buffer.messages.some((message) => message._tempId === tempId || message._nonce === tempId)) removeOptimistic(buffer, tempId);
  }
}
