// The one place where the client writes messages. Sending: an optimistic copy
// under a temporary id (which is also the send's nonce) goes into the
// conversation's buffer at once, with a placeholder per uploaded file, and the
// message goes to the outgoing queue; a copy that failed can be sent again as
// it is, or removed. Editing and deleting change the buffer at once and undo
// the change when the back end refuses it. None of these throws: each answers
// a result record.
import { t } from '@lingui/core/macro';
import { ApiError, apiFetch } from '../api/index.ts';
import { API_ENDPOINTS, thrownErrorText } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { getJWT } from '../auth/index.ts';
import { updateConversationLastMessage } from '../dms/index.ts';
import { logger } from '../logger.ts';
import { createSendPromise, enqueue } from './queue.ts';
import { attachmentPlaceholders, isObject, UNKNOWN_USER, type Json, type Message } from '../records/index.ts';
import { serverStoreState } from '../serverStore/index.ts';
import {
  generateTempId,
  getBuffer,
  insertOptimistic,
  markOptimisticFailed,
  markOptimisticSending,
  receiveRealtimeMessage,
  removeOptimistic,
  restoreMessage,
  takeMessage,
  updateRealtimeMessage,
} from './actions.ts';
import { enrichMessages } from './fetch.ts';
import { removeDeletedPins } from './pins.ts';
import { messageState, type MessageBuffer } from '../messageStore/index.ts';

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

/** The game a play invite asks friends into. */
export interface PlayInvite {
  appId: string;
  coverHash: string;
  steamAppId: string;
}

/** Where a message goes: a direct conversation, or a channel of a server. */
export type MessageTarget = { isDirect: true; receiverId: string } | { serverId?: string | null; channelId?: string | null };

/**
 * Posts an invite to the game the user is playing, through the queue under a
 * nonce of its own (no copy is shown: the message arrives as any other).
 * Rejects with the refusal's text when it cannot be sent.
 */
export async function sendPlayInvite(target: MessageTarget, invite: PlayInvite): Promise<void> {
  const key = 'receiverId' in target ? target.receiverId : (target.channelId ?? '');
  const token = await getJWT().catch(() => null);
  if (!token) throw new Error('Not authenticated');
  const nonce = generateTempId();
  const completion = createSendPromise(nonce);
  enqueue(nonce, key, { content: '', nonce, playInvite: { ...invite }, ...target }, token);
  const result = await completion;
  if (!result.success) throw new Error(result.error);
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
    const message = thrownErrorText(error) ?? String(error);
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

// --- editing and deleting --------------------------------------------------------------

export interface EditResult {
  success: boolean;
  error?: string;
  wouldEmptyMessage?: boolean;
}

/** A message of a buffer's window: with a hint only that buffer; else the active one, then every other. */
function findMessage(messageId: string, channelHint?: string | null): { key: string; buffer: MessageBuffer; message: Message } | null {
  const look = (key: string): { key: string; buffer: MessageBuffer; message: Message } | null => {
    const buffer = messageState.channels[key];
    if (!buffer || !buffer._idSet.has(messageId)) return null;
    const message = buffer.messages.find((item) => item.id === messageId);
    return message ? { key, buffer, message } : null;
  };
  if (channelHint) return look(channelHint);
  const active = messageState.activeChannelId;
  if (active) {
    const found = look(active);
    if (found) return found;
  }
  for (const key of Object.keys(messageState.channels)) {
    if (key === active) continue;
    const found = look(key);
    if (found) return found;
  }
  return null;
}

function errorText(error: unknown): string {
  return thrownErrorText(error) ?? String(error);
}

function urlOf(attachment: unknown): string | null {
  return isObject(attachment) && typeof attachment.url === 'string' && attachment.url !== '' ? attachment.url : null;
}

/**
 * Changes a message's text (and, with `keepUrls`, keeps only those of its
 * attachments). Shown at once; the old text and files come back when the
 * back end refuses.
 */
export async function editMessage(messageId: string, content: string, keepUrls?: string[], channelHint?: string | null): Promise<EditResult> {
  const found = findMessage(messageId, channelHint);
  if (!found) {
    log.warn(`Edit: message ${messageId} not found`);
    return { success: false, error: 'Message not found' };
  }
  const { key, buffer, message } = found;
  const before = { content: message.content, isEdited: message.isEdited, attachments: message.attachments };
  const local: Partial<Message> = { content, isEdited: true, _editing: true };
  if (keepUrls) {
    const keep = new Set(keepUrls);
    local.attachments = (message.attachments ?? []).filter((attachment) => {
      const url = urlOf(attachment);
      return url !== null && keep.has(url);
    });
  }
  updateRealtimeMessage(key, messageId, local);

  const body: Json = { message_id: messageId, content };
  if (keepUrls) body.attachments = [...keepUrls];
  if (buffer.isDM) body.receiverId = key;

  const undo = (): void => {
    const restored: Partial<Message> = { content: before.content, isEdited: before.isEdited, _editing: false };
    if (keepUrls) restored.attachments = before.attachments;
    updateRealtimeMessage(key, messageId, restored);
  };

  let answer: Json;
  try {
    const response = await apiFetch<unknown>(API_ENDPOINTS.UPDATE_MESSAGE, { method: 'POST', body });
    answer = isObject(response) ? response : {};
  } catch (error) {
    undo();
    return { success: false, error: errorText(error) };
  }
  if (typeof answer.id !== 'string' || answer.id === '') {
    undo();
    return { success: false, error: nonEmpty(answer.message) ?? 'Edit failed' };
  }
  const [edited] = enrichMessages([answer]);
  updateRealtimeMessage(key, messageId, {
    ...edited,
    content: typeof answer.content === 'string' ? answer.content : content,
    isEdited: true,
    _editing: false,
    createdAt: message.createdAt,
    timestamp: message.timestamp ?? message.createdAt,
  });
  return { success: true };
}

/** Takes one file off a message: an edit that keeps the others. A message left empty is not edited. */
export async function removeMessageAttachment(messageId: string, url: string, channelHint?: string | null): Promise<EditResult> {
  const found = findMessage(messageId, channelHint);
  if (!found) return { success: false, error: 'Message not found' };
  const { key, message } = found;
  const remaining = (message.attachments ?? []).map(urlOf).filter((other): other is string => other !== null && other !== url);
  if (remaining.length === 0 && (message.content ?? '').trim() === '') {
    return { success: false, wouldEmptyMessage: true, error: 'Would empty the message' };
  }
  return editMessage(messageId, message.content ?? '', remaining, key);
}

/**
 * Deletes a message: it leaves the list at once and comes back, in its place
 * by time, when the back end does not confirm the deletion.
 */
export async function deleteMessage(messageId: string, channelHint?: string | null): Promise<EditResult> {
  const found = findMessage(messageId, channelHint);
  if (!found) return { success: false, error: 'Message not found' };
  const { key, buffer, message } = found;
  const taken = takeMessage(key, messageId);

  const body: Json = { message_id: messageId };
  if (buffer.isDM) {
    const me = authState.user?.$id || authState.user?.id;
    body.receiverId = message.senderId === me ? key : message.senderId;
  }

  let failure: string;
  try {
    const response = await apiFetch<unknown>(API_ENDPOINTS.DELETE_MESSAGE, { method: 'POST', body });
    const answer: Json = isObject(response) ? response : {};
    if (answer.success === true || answer.success === 'true') {
      if (!buffer.isDM) removeDeletedPins(key, [messageId]);
      return { success: true };
    }
    failure = nonEmpty(answer.message) ?? 'Delete failed';
  } catch (error) {
    failure = errorText(error);
  }
  if (taken) restoreMessage(key, taken.message, taken.segment);
  return { success: false, error: failure };
}

/** Whether the message is loaded and has at least one file. */
export function messageHasAttachments(messageId: string, channelHint?: string | null): boolean {
  const found = findMessage(messageId, channelHint);
  return Boolean(found && Array.isArray(found.message.attachments) && found.message.attachments.length > 0);
}
