// The realtime message events: new, edited and deleted messages, embeds,
// reactions, forum-thread links and acknowledgements made on the user's other
// devices, applied to the buffers. Messages of forum posts go to the thread
// store; direct messages also update the conversation list.
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath } from '../api/index.ts';
import { getUserById } from '../auth/index.ts';
import { updateConversationLastMessage } from '../dms/index.ts';
import { logger } from '../logger.ts';
import { attach, resolveContext, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
import {
  directConversationId,
  isObject,
  normalizeDirectMessage,
  normalizeSocketMessage,
  resolveDirectMessageSender,
  type Json,
  type Message,
} from '../records/index.ts';
import {
  appendPostMessage,
  applyPostReaction,
  clearPostReactions,
  patchPostMessage,
  removePostMessage,
} from '../threads/index.ts';
import {
  ackSuppression,
  clearDmUnreadCount,
  scheduleChannelAck,
  setLocalReadState,
  updateChannelUnreadCount,
  updateDmUnreadCount,
} from '../unread/index.ts';
import { hasWindowFocus } from '../util/index.ts';
import {
  addReaction,
  bulkRemoveMessages,
  deleteRealtimeMessage,
  getBuffer,
  isViewing,
  markReplyParentGone,
  receiveRealtimeMessage,
  removeAllReactionsFromMessage,
  removeEmojiReactionsFromMessage,
  removeReaction,
  updateRealtimeMessage,
  viewingChannels,
} from './actions.ts';
import { fetchNewerOnReconnect } from './fetch.ts';
import { applyHeldUpdate, holdUpdate } from './heldUpdates.ts';
import { updateReadStatus } from './readAck.ts';
import { messageState } from '../messageStore/index.ts';

const log = logger('messageProc');

export const SELF_HEAL_DELAY_MS = 250;
export const GAME_INVITE_EVENT = 'velmor:game-invite';

function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function me(context?: ProcessorContext): string {
  return resolveContext(context).userId;
}

// --- self-heal ------------------------------------------------------------------------------

const selfHealTimers = new Map<string, ReturnType<typeof setTimeout>>();

/** A live message was dropped because the window is back in history: catch up once, shortly. */
function scheduleSelfHeal(id: string): void {
  if (selfHealTimers.has(id)) return;
  selfHealTimers.set(
    id,
    setTimeout(() => {
      selfHealTimers.delete(id);
      fetchNewerOnReconnect(id).catch((error) => log.warn(`gap-fill self-heal failed for ${id}:`, error));
    }, SELF_HEAL_DELAY_MS),
  );
}

function selfHealIfDropped(id: string, added: boolean, mine: boolean): void {
  if (added || mine) return;
  const buffer = getBuffer(id);
  if (buffer?.ready && buffer.hasMoreAfter) scheduleSelfHeal(id);
}

// --- new messages ------------------------------------------------------------------------------

function announceGameInvite(payload: Json, myId: string): void {
  if (!Array.isArray(payload.embeds) || payload.senderId === myId) return;
  const invite = payload.embeds.find((embed): embed is Json => isObject(embed) && embed.type === 'game_invite');
  if (!invite || typeof window === 'undefined') return;
  window.dispatchEvent(
    new CustomEvent(GAME_INVITE_EVENT, {
      detail: {
        gameId: invite.gameId,
        fromId: text(invite.inviterId) ?? payload.senderId,
        fromName: text(invite.inviterName) ?? '',
      },
    }),
  );
}

async function handleDirectCreate(payload: Json, myId: string): Promise<void> {
  try {
    const conversation = directConversationId(payload as Pick<Message, 'senderId' | 'receiverId'>, myId);
    if (!conversation) return;
    const message = await resolveDirectMessageSender(normalizeDirectMessage(payload), getUserById);
    const mine = message.senderId === myId;
    const added = receiveRealtimeMessage(conversation, message, mine);
    selfHealIfDropped(conversation, added, mine);
    const author = isObject(payload.author) ? payload.author : {};
    const content = typeof message.content === 'string' ? message.content : '';
    updateConversationLastMessage(conversation, {
      id: message.id,
      content,
      contentPreview: content || undefined,
      createdAt: message.createdAt,
      authorId: message.senderId,
      senderId: message.senderId,
      senderName: text(author.name) ?? text(author.username) ?? message.senderName,
      senderAvatar: text(author.avatarUrl) ?? message.senderAvatar,
      messageType: message.messageType,
      callData: message.callData,
      attachments: message.attachments,
    });
    if (message.messageType === 'call') log.info(`Call message ${message.id} in conversation ${conversation}`);
    if (!mine && isViewing(conversation) && hasWindowFocus()) void updateReadStatus(conversation);
  } catch (error) {
    log.error('Error in DM MESSAGE_CREATE handler:', error);
  }
}

export function handleMessageCreate(payload: unknown, context?: ProcessorContext): void | Promise<void> {
  if (!isObject(payload)) return;
  const myId = me(context);
  try {
    announceGameInvite(payload, myId);
    const postId = text(payload.threadPostId);
    if (postId) {
      appendPostMessage(postId, applyHeldUpdate(normalizeSocketMessage(payload)), { own: payload.senderId === myId });
      return;
    }
    if (payload.isDirect === true) return handleDirectCreate(payload, myId);

    const channelId = text(payload.channelId);
    if (!channelId) return;
    const message = normalizeSocketMessage(payload);
    const mine = Boolean(myId) && message.senderId === myId;
    const added = receiveRealtimeMessage(channelId, message, mine);
    selfHealIfDropped(channelId, added, mine);
    if (!mine && isViewing(channelId) && hasWindowFocus()) scheduleChannelAck(channelId);
  } catch (error) {
    log.error('Error processing MESSAGE_CREATE:', error);
  }
}

// --- edits and deletions -----------------------------------------------------------------------

function isCallMessage(payload: Json): boolean {
  return payload.messageType === 'call' || payload.callData !== undefined;
}

/** The buffer of a direct event: the other user of the message. */
function directBufferOf(payload: Json, myId: string): string | null {
  if (!text(payload.senderId) && !text(payload.receiverId)) return null;
  return text(directConversationId(payload as Pick<Message, 'senderId' | 'receiverId'>, myId));
}

export function handleMessageUpdate(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  const messageId = text(payload.id);
  if (!messageId) return;
  const { reactions: _reactions, ...rest } = payload;
  const changes: Partial<Message> = { ...(rest as Partial<Message>), isEdited: isCallMessage(payload) ? undefined : true };
  const postId = text(payload.threadPostId);
  if (postId) {
    patchPostMessage(postId, { ...changes, id: messageId });
    return;
  }
  const bufferId = payload.isDirect === true ? directBufferOf(payload, me(context)) : text(payload.channelId);
  if (bufferId) updateRealtimeMessage(bufferId, messageId, changes);
}

export function handleMessageDelete(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  const messageId = text(payload.id);
  if (!messageId) return;
  const postId = text(payload.threadPostId);
  if (postId) {
    removePostMessage(postId, messageId);
    return;
  }
  markReplyParentGone(messageId);
  const bufferId = payload.isDirect === true ? directBufferOf(payload, me(context)) : text(payload.channelId);
  if (bufferId) deleteRealtimeMessage(bufferId, messageId);
}

export function handleMessageDeleteBulk(payload: unknown): void {
  if (!isObject(payload)) return;
  const channelId = text(payload.channelId);
  const ids = Array.isArray(payload.messageIds) ? payload.messageIds.filter((id): id is string => text(id) !== null) : [];
  if (!channelId || ids.length === 0) return;
  for (const id of ids) markReplyParentGone(id);
  bulkRemoveMessages(channelId, ids);
}

export function handleEmbedsUpdate(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload)) return;
  const messageId = text(payload.messageId);
  if (!messageId || !Array.isArray(payload.embeds)) return;
  const changes: Partial<Message> = { embeds: payload.embeds as Message['embeds'] };
  if (payload.isNsfw === true) changes.isNsfw = true;
  const postId = text(payload.threadPostId);
  if (postId) {
    patchPostMessage(postId, { ...changes, id: messageId });
    return;
  }
  const direct = payload.isDirect === true && text(payload.senderId) && text(payload.receiverId);
  const bufferId = direct ? directBufferOf(payload, me(context)) : text(payload.channelId);
  if (!bufferId || !updateRealtimeMessage(bufferId, messageId, changes)) holdUpdate(messageId, changes);
}

// --- forum thread links ------------------------------------------------------------------------------

export function handleThreadAttached(payload: unknown): void {
  if (!isObject(payload) || !isObject(payload.threadInfo)) return;
  const channelId = text(payload.channelId);
  const messageId = text(payload.messageId);
  const postId = text(payload.threadInfo.postId);
  if (!channelId || !messageId || !postId) return;
  const info = payload.threadInfo;
  updateRealtimeMessage(channelId, messageId, {
    threadInfo: {
      postId,
      title: typeof info.title === 'string' ? info.title : '',
      replyCount: typeof info.replyCount === 'number' ? info.replyCount : 0,
    },
  });
}

export function handleThreadPostUpdate(payload: unknown): void {
  if (!isObject(payload)) return;
  const channelId = text(payload.channelId);
  const sourceMessageId = text(payload.sourceMessageId);
  const postId = text(payload.id);
  if (!channelId || !sourceMessageId || !postId) return;
  const threadInfo: NonNullable<Message['threadInfo']> = {
    postId,
    title: typeof payload.title === 'string' ? payload.title : '',
    replyCount: typeof payload.replyCount === 'number' ? payload.replyCount : 0,
  };
  const lastReply = payload.lastReply;
  if (lastReply !== undefined && lastReply !== null && lastReply !== '' && !(isObject(lastReply) && Object.keys(lastReply).length === 0)) {
    threadInfo.lastReply = lastReply;
  }
  updateRealtimeMessage(channelId, sourceMessageId, { threadInfo });
}

export function handleThreadPostDelete(payload: unknown): void {
  if (!isObject(payload)) return;
  const channelId = text(payload.channelId);
  const sourceMessageId = text(payload.sourceMessageId);
  if (!channelId || !sourceMessageId) return;
  updateRealtimeMessage(channelId, sourceMessageId, { threadInfo: undefined });
}

// --- reactions ------------------------------------------------------------------------------------------

function windowHolds(id: string, messageId: string): boolean {
  return getBuffer(id)?._idSet.has(messageId) ?? false;
}

/** The buffer a reaction event applies to, or null when no open buffer fits. */
function reactionBufferOf(payload: Json, messageId: string, myId: string): string | null {
  const open = viewingChannels().map((entry) => entry.id);
  if (messageState.activeChannelId) open.push(messageState.activeChannelId);
  const holding = open.find((id) => windowHolds(id, messageId));
  if (holding) return holding;

  const channelId = text(payload.channelId);
  if (payload.isDirect !== true && channelId && open.includes(channelId) && getBuffer(channelId)?.isDM === false) return channelId;

  const active = messageState.activeChannelId;
  const involvesMe = payload.senderId === myId || payload.receiverId === myId;
  if (payload.isDirect === true && involvesMe && active && getBuffer(active)?.isDM) return active;
  return null;
}

function reactionName(payload: Json): string {
  return text(payload.displayName) ?? text(payload.userName) ?? 'Unknown';
}

function handleReactionChange(added: boolean) {
  return (payload: unknown, context?: ProcessorContext) => {
    if (!isObject(payload)) return;
    const messageId = text(payload.messageId);
    const key = text(payload.reactionType);
    const userId = text(payload.userId);
    if (!messageId || !key) return;
    const postId = text(payload.threadPostId);
    if (postId) {
      if (userId) applyPostReaction(postId, messageId, key, userId, added ? reactionName(payload) : undefined, added);
      return;
    }
    const bufferId = reactionBufferOf(payload, messageId, me(context));
    if (!bufferId || !userId) return;
    if (added) addReaction(bufferId, messageId, key, userId, reactionName(payload));
    else removeReaction(bufferId, messageId, key, userId);
  };
}

export const handleReactionAdd = handleReactionChange(true);
export const handleReactionRemove = handleReactionChange(false);

export function handleReactionRemoveAll(payload: unknown): void {
  if (!isObject(payload)) return;
  const messageId = text(payload.messageId);
  if (!messageId) return;
  const postId = text(payload.threadPostId);
  if (postId) clearPostReactions(postId, messageId);
  else if (text(payload.channelId)) removeAllReactionsFromMessage(payload.channelId as string, messageId);
}

export function handleReactionRemoveEmoji(payload: unknown): void {
  if (!isObject(payload)) return;
  const messageId = text(payload.messageId);
  const key = text(payload.reactionType);
  if (!messageId || !key) return;
  const postId = text(payload.threadPostId);
  if (postId) clearPostReactions(postId, messageId, key);
  else if (text(payload.channelId)) removeEmojiReactionsFromMessage(payload.channelId as string, messageId, key);
}

// --- acknowledgements from the user's other devices ----------------------------------------------------

async function unreadFromBackEnd(id: string, isDm: boolean): Promise<number> {
  try {
    const path = joinPath(API_ENDPOINTS.BASE_URL, 'api', 'unread', isDm ? 'dm' : 'channel', id);
    const answer = await apiFetch<Json>(path);
    return typeof answer?.count === 'number' ? Math.max(1, answer.count) : 1;
  } catch {
    return 1;
  }
}

export async function handleMessageAck(payload: unknown, context?: ProcessorContext): Promise<void> {
  if (!isObject(payload)) return;
  const channelId = text(payload.channelId);
  const messageId = text(payload.messageId);
  const myId = me(context);
  if (!channelId || !messageId || !myId || payload.userId !== myId) return;
  const isDm = payload.isDm === true;
  const serverId = text(payload.serverId);

  if (payload.manual === true) {
    ackSuppression.add(channelId);
    const buffer = getBuffer(channelId);
    const index = buffer ? buffer.messages.findIndex((message) => message.id === messageId) : -1;
    const count = buffer && index !== -1 ? Math.max(1, buffer.messages.length - 1 - index) : await unreadFromBackEnd(channelId, isDm);
    if (isDm) updateDmUnreadCount(channelId, count);
    else updateChannelUnreadCount(channelId, count, serverId);
    return;
  }

  ackSuppression.delete(channelId);
  if (isDm) clearDmUnreadCount(channelId);
  else updateChannelUnreadCount(channelId, 0, serverId);
  setLocalReadState(channelId, messageId);
}

// --- full resync ----------------------------------------------------------------------------------------

export function handleSessionFullSync(): void {
  const ids = new Set(viewingChannels().map((entry) => entry.id));
  if (messageState.activeChannelId) ids.add(messageState.activeChannelId);
  for (const id of ids) {
    log.info(`SESSION_FULL_SYNC: refetching newer messages for ${id}`);
    fetchNewerOnReconnect(id).catch((error) => log.error(`SESSION_FULL_SYNC catch-up failed for ${id}:`, error));
  }
}

export function registerMessageProcessors(router: ProcessorRouter): void {
  attach(router, 'MESSAGE_CREATE', handleMessageCreate);
  attach(router, 'MESSAGE_UPDATE', handleMessageUpdate);
  attach(router, 'MESSAGE_DELETE', handleMessageDelete);
  attach(router, 'MESSAGE_DELETE_BULK', handleMessageDeleteBulk);
  attach(router, 'MESSAGE_ACK', handleMessageAck);
  attach(router, 'MESSAGE_EMBEDS_UPDATE', handleEmbedsUpdate);
  attach(router, 'message:thread_attached', handleThreadAttached);
  attach(router, 'THREAD_POST_UPDATE', handleThreadPostUpdate);
  attach(router, 'THREAD_POST_DELETE', handleThreadPostDelete);
  attach(router, 'MESSAGE_REACTION_ADD', handleReactionAdd);
  attach(router, 'MESSAGE_REACTION_REMOVE', handleReactionRemove);
  attach(router, 'MESSAGE_REACTION_REMOVE_ALL', handleReactionRemoveAll);
  attach(router, 'MESSAGE_REACTION_REMOVE_EMOJI', handleReactionRemoveEmoji);
  attach(router, 'SESSION_FULL_SYNC', handleSessionFullSync);
}
