// The direct-message conversations: the list, most recent first, read in
// pages of 20, each with a preview of its last message. Every direct message
// sent or received moves its conversation to the top with its preview; one
// not listed yet is created there. Also: whether a conversation is refused
// because of a block, and the path of a user's conversation.
import { t } from '@lingui/core/macro';
import type { QueryClient } from '@tanstack/react-query';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { friendState, initialPagination, activeDmState } from '../friendStore/index.ts';
import { logger } from '../logger.ts';
import { seedPresence, type Presence } from '../people/index.ts';
import { directConversationId, isObject, isOnlineStatus, normalizeDmConversation, timeOf, type DmConversation, type Json, type Message } from '../records/index.ts';
import { list } from '../records/index.ts';

const log = logger('DmConversations');

function myUserId(): string {
  const user = authState.user;
  return user?.$id || user?.id || '';
}

function conversationPresence(conversation: DmConversation): Presence {
  const other = conversation.otherUser;
  const statusType =
    typeof other.statusType === 'string' && other.statusType ? other.statusType : other.isOnline === true ? 'online' : 'offline';
  return { userId: conversation.otherUserId, isOnline: isOnlineStatus(statusType), statusType };
}

// --- the list -------------------------------------------------------------------------------

/** Reads a page of conversations; page 1 (or a reset) replaces the list, later pages append. */
export async function getConversations(
  page = 1,
  limit = initialPagination().limit,
  reset = false,
): Promise<{ success: true; conversations: DmConversation[]; pagination: typeof friendState.conversationsPagination } | { success: false; error: string }> {
  if (reset) {
    friendState.conversations = [];
    friendState.conversationsPagination = initialPagination();
    page = 1;
  }
  friendState.conversationsLoading = true;
  try {
    const answer = await apiFetch<Json>(withQuery(API_ENDPOINTS.DM_CONVERSATIONS, { page, limit }));
    const rows = isObject(answer) ? list<Json>(answer.conversations).filter(isObject) : [];
    const conversations = rows.map(normalizeDmConversation).filter((conversation) => conversation.otherUserId);
    seedPresence(conversations.map(conversationPresence));
    const paging = isObject(answer) && isObject(answer.pagination) ? answer.pagination : {};
    const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
    const hasMore = rows.length >= limit && number(paging.page) * number(paging.limit) < number(paging.total);
    if (page === 1) {
      friendState.conversations = conversations;
    } else {
      const known = new Set(friendState.conversations.map((conversation) => conversation.otherUserId));
      friendState.conversations = [...friendState.conversations, ...conversations.filter((item) => !known.has(item.otherUserId))];
    }
    const pagination = {
      page: typeof paging.page === 'number' ? paging.page : page,
      limit: typeof paging.limit === 'number' ? paging.limit : limit,
      total: typeof paging.total === 'number' ? paging.total : conversations.length,
      hasMore,
    };
    friendState.conversationsPagination = pagination;
    return { success: true, conversations, pagination };
  } catch (error) {
    log.error('Fetching conversations failed:', error);
    return { success: false, error: error instanceof Error && error.message ? error.message : t`Failed to load conversations` };
  } finally {
    friendState.conversationsLoading = false;
  }
}

// --- previews ----------------------------------------------------------------------------------

function callPreview(message: Message): string {
  const status = message.callData?.status;
  if (status === 'missed' || status === 'unanswered') return t`Missed voice call`;
  if (status === 'declined') return t`Declined voice call`;
  if (status === 'cancelled') return t`Cancelled voice call`;
  const duration = message.callData?.duration ?? 0;
  if (duration > 0) {
    const minutes = Math.floor(duration / 60);
    const seconds = Math.floor(duration % 60);
    return t`Voice call — ${minutes}m ${seconds}s`;
  }
  return t`Voice call`;
}

function attachmentPreview(attachment: Json): string {
  const type = String(attachment.contentType || attachment.fileType || '').toLowerCase();
  if (type.startsWith('image/gif') || type === 'gif') return t`GIF`;
  if (type.startsWith('image/')) return t`Image`;
  if (type.startsWith('video/')) return t`Video`;
  if (type.startsWith('audio/')) return t`Audio`;
  return typeof attachment.filename === 'string' && attachment.filename ? attachment.filename : t`Attachment`;
}

/** The line a conversation shows for its last message. */
export function messagePreview(message: Message & { contentPreview?: string }): string {
  for (const value of [message.contentPreview, message.content]) {
    if (typeof value === 'string' && value.trim() !== '') return value;
  }
  if (message.messageType === 'call') return callPreview(message);
  const attachments = Array.isArray(message.attachments) ? (message.attachments as unknown as Json[]) : [];
  if (attachments.length > 1) return t`${attachments.length} attachments`;
  if (attachments.length === 1) return attachmentPreview(attachments[0]);
  return '';
}

// --- live updates -------------------------------------------------------------------------------------

/** Fills in the other user of a conversation created from a message that did not name them. */
async function lookUpOtherUser(otherUserId: string): Promise<void> {
  try {
    const answer = await apiFetch<Json>(joinPath(API_ENDPOINTS.USER_PROFILE, otherUserId), { auth: 'optional' });
    const user = isObject(answer?.user) ? answer.user : isObject(answer?.profile) ? answer.profile : answer;
    if (!isObject(user)) return;
    const name = (typeof user.name === 'string' && user.name) || (typeof user.username === 'string' && user.username) || '';
    if (!name) return;
    friendState.conversations = friendState.conversations.map((conversation) =>
      conversation.otherUserId !== otherUserId
        ? conversation
        : {
            ...conversation,
            otherUser: {
              ...conversation.otherUser,
              name,
              username: typeof user.username === 'string' ? user.username : conversation.otherUser.username,
              avatarUrl: typeof user.avatarUrl === 'string' && user.avatarUrl ? user.avatarUrl : conversation.otherUser.avatarUrl,
            },
          },
    );
  } catch {
    // The entry keeps the name it has.
  }
}

/**
 * A direct message with `otherUserId` was sent or received: its conversation
 * shows it and moves to the top, unless the listed one already shows a later
 * message.
 */
export function updateConversationLastMessage(otherUserId: string, message: Message & { contentPreview?: string; authorId?: string }): void {
  if (!otherUserId) return;
  const listed = friendState.conversations.find((conversation) => conversation.otherUserId === otherUserId);
  if (listed?.lastMessageAt && message.createdAt && timeOf(message.createdAt) < timeOf(listed.lastMessageAt)) return;
  const last = {
    lastMessageAt: message.createdAt || new Date().toISOString(),
    lastMessageId: message.id,
    lastMessageContent: messagePreview(message),
    lastMessageAuthorId: message.authorId || message.senderId,
  };
  const rest = friendState.conversations.filter((conversation) => conversation.otherUserId !== otherUserId);
  if (listed) {
    friendState.conversations = [{ ...listed, ...last }, ...rest];
    return;
  }
  // The sender's name names the other user only when they sent it.
  const fromOther = message.senderId === otherUserId;
  const senderName = fromOther && typeof message.senderName === 'string' && message.senderName ? message.senderName : '';
  const created: DmConversation = {
    id: otherUserId,
    otherUserId,
    otherUser: {
      id: otherUserId,
      name: senderName || t`User`,
      avatarUrl: fromOther ? (message.senderAvatar ?? undefined) : undefined,
    },
    ...last,
  };
  friendState.conversations = [created, ...rest];
  if (!senderName) void lookUpOtherUser(otherUserId);
}

/** A direct message (sent or received) as the message processor and the send path see it. */
export function onDirectMessage(message: Message): void {
  const me = myUserId();
  if (!me) return;
  updateConversationLastMessage(directConversationId(message, me), message);
}

export async function deleteDmConversation(otherUserId: string, queryClient?: QueryClient | null): Promise<{ success: boolean; error?: string }> {
  try {
    await apiFetch(API_ENDPOINTS.DM_DELETE_CONVERSATION(otherUserId), { method: 'DELETE' });
    applyDmConversationDeletion(otherUserId);
    void queryClient?.invalidateQueries({ queryKey: ['relationships', 'conversations'] });
    return { success: true };
  } catch (error) {
    log.error('Deleting the conversation failed:', error);
    return { success: false, error: error instanceof Error && error.message ? error.message : t`Failed to delete conversation` };
  }
}

/** What else goes with a deleted conversation (its unread count, its loaded messages); each feature joins from its own folder. */
const deletionHooks: ((otherUserId: string) => void)[] = [];

/** Joins the deletion of a conversation. */
export function onConversationDeleted(hook: (otherUserId: string) => void): void {
  deletionHooks.push(hook);
}

/** The conversation leaves the list, with its unread count and its loaded messages. */
export function applyDmConversationDeletion(otherUserId: string): void {
  friendState.conversations = friendState.conversations.filter((conversation) => conversation.otherUserId !== otherUserId);
  for (const hook of deletionHooks) hook(otherUserId);
}

// --- blocks -----------------------------------------------------------------------------------------------

export function markDmBlockedBy(userId: string): void {
  friendState.dmBlockedBy[userId] = true;
}

export function clearDmBlockedBy(userId: string): void {
  delete friendState.dmBlockedBy[userId];
}

export type DmBlockState = 'blocked_by_me' | 'blocked_by_them' | null;

/** Why direct messages with a user are refused, if they are. */
export function getDmBlockState(userId: string): DmBlockState {
  const me = myUserId();
  for (const row of friendState.blockedUsers) {
    if (row.blockedBy) {
      const pair = (row.userId === userId && row.friendId === me) || (row.userId === me && row.friendId === userId);
      if (pair) return row.blockedBy === me ? 'blocked_by_me' : 'blocked_by_them';
    } else if (row.id === userId) {
      return 'blocked_by_me';
    }
  }
  return friendState.dmBlockedBy[userId] ? 'blocked_by_them' : null;
}

// --- paths --------------------------------------------------------------------------------------------------

/** The path of a user's conversation: by their username when they have one, else by id. */
export function dmPath(user: { id?: string | null; username?: string | null }): string {
  const username = typeof user.username === 'string' ? user.username.trim() : '';
  return `/dm/${encodeURIComponent(username || String(user.id ?? ''))}`;
}

/** Whether the conversation with `userId` is the one on screen at `path`. */
export function isViewingDm(userId: string, path: string): boolean {
  if (!path.startsWith('/dm/')) return false;
  return activeDmState.activeDmUserId === userId || path === `/dm/${userId}`;
}

/** Where the files of a direct message to `userId` are uploaded. */
export function dmUploadUrl(userId: string): string {
  return API_ENDPOINTS.FILES_UPLOAD_DM(userId);
}
