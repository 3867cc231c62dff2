// Direct messages family: sending to another user (through /send_message with `isDirect`), the
// conversation list, a conversation's history and single messages, closing a conversation on one's
// own side, and the direct halves of editing, deleting, reacting and acknowledging. Only the two
// users of a conversation ever see its messages or events; who may write to whom is
// domain/directMessagePolicy.ts.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import { findUserById } from "../domain/accounts.js";
import type { AppContext } from "../context.js";
import { mayDirectMessage } from "../domain/directMessagePolicy.js";
import {
  closeConversation,
  conversationBetween,
  conversationPage,
  dmMessageAccess,
  dmUnreadCount,
  moveDmPointer,
  participantsOf,
} from "../domain/directMessages.js";
import { notifyDirectMessage } from "../domain/messageNotifications.js";
import {
  deleteDirectMessageRow,
  editDirectMessageRow,
  findConversationMessage,
  storeDirectMessage,
  unreadByReceiver,
} from "../domain/messageWrites.js";
import {
  findByNonce,
  isDirectRow,
  messageNotFound,
  messageRecord,
  messageRecords,
  PAGE_SIZE_MAX,
  readPage,
  type DirectMessageRow,
} from "../domain/messages.js";
import { HttpError } from "../errors.js";
import { endTypingAfterSend } from "../realtime/typing.js";
import { badRequest, queryOf, type Fields } from "./input.js";
import { ackPointer, attachmentResolver, editOf, historyAnswer, historyQuery, pageRequestOf, sendContentOf, vetStickers } from "./message-input.js";
import { nonceOf, optionalInteger, requiredId } from "./server-input.js";

type PeerParams = { Params: { userId: string } };
type PeerMessageParams = { Params: { userId: string; messageId: string } };

/** The receiver's unread count of the conversation with the sender, as the count processor reads it. */
function publishDmCount(ctx: AppContext, readerId: string, peerId: string, conversationId: string, action?: "increment" | "decrement") {
  ctx.events.publish([readerId], "UNREAD_COUNT_UPDATE", {
    channelId: peerId,
    contentType: "dm",
    ...(action ? { action } : {}),
    count: dmUnreadCount(ctx.db, conversationId, readerId),
  });
}

/** POST /send_message with `isDirect`: a message to `receiverId`. Identity fields of the body are ignored. */
export function sendDirectMessage(ctx: AppContext, senderId: string, body: Fields) {
  const { db } = ctx;
  const receiverId = requiredId(body, "receiverId", "recipientId");
  const nonce = nonceOf(body);
  if (nonce) {
    const stored = findByNonce(db, senderId, nonce);
    if (stored && (!isDirectRow(stored) || stored.receiver_id !== receiverId)) {
      throw new HttpError(409, "NONCE_REUSED", "This nonce was already used for another message.");
    }
    if (stored) return messageRecord(db, stored);
  }
  const refusal = mayDirectMessage(db, senderId, receiverId);
  if (refusal) throw refusal;
  const parts = vetStickers(
    ctx.db,
    senderId,
    sendContentOf(body, ctx.config.messages.maxLength, attachmentResolver(ctx.db, ctx.publicUrl, senderId)),
    ctx.config.expressions.stickerMediaHosts,
    ctx.publicUrl(),
  );

  const now = Date.now();
  const row = storeDirectMessage(db, { ...parts, receiverId, senderId, nonce: nonce ?? null }, now);
  const record = messageRecord(db, row);
  ctx.events.publish([senderId, receiverId], "MESSAGE_CREATE", record);
  publishDmCount(ctx, receiverId, senderId, row.conversation_id, "increment");
  endTypingAfterSend(ctx, senderId, { recipientId: receiverId });
  notifyDirectMessage(ctx, row, record);
  return record;
}

/** POST /update_message of a direct message: its author only. */
export function editDirectMessage(ctx: AppContext, userId: string, messageId: string, body: Fields) {
  const { db } = ctx;
  const { row } = dmMessageAccess(db, messageId, userId);
  if (row.sender_id !== userId) throw new HttpError(403, "NOT_MESSAGE_AUTHOR", "You can only edit your own messages.");
  const edit = editOf(body, row, ctx.config.messages.maxLength);
  if (edit.unchanged) return messageRecord(db, row);
  const updated = editDirectMessageRow(db, row.id, edit.content, edit.attachments, Date.now());
  const record = messageRecord(db, updated);
  ctx.events.publish(participantsOf(updated), "MESSAGE_UPDATE", record);
  return record;
}

/** POST /delete_message of a direct message: its author only; the receiver's count follows. */
export function deleteDirectMessage(ctx: AppContext, userId: string, messageId: string) {
  const { db } = ctx;
  const { row } = dmMessageAccess(db, messageId, userId);
  if (row.sender_id !== userId) throw new HttpError(403, "MISSING_PERMISSIONS", "You can only delete your own direct messages.");
  const wasUnread = unreadByReceiver(db, row);
  deleteDirectMessageRow(db, row);
  ctx.events.publish(participantsOf(row), "MESSAGE_DELETE", {
    id: row.id,
    messageId: row.id,
    channelId: null,
    serverId: null,
    senderId: row.sender_id,
    receiverId: row.receiver_id,
    isDirect: true,
  });
  if (wasUnread) publishDmCount(ctx, row.receiver_id, row.sender_id, row.conversation_id, "decrement");
  return { success: true, id: row.id, message: "Message deleted" };
}

/** POST /api/unread/ack with `isDm`: `channelId` is the other user; moves the reader's pointer. */
export function acknowledgeDirect(ctx: AppContext, userId: string, body: Fields) {
  const { db } = ctx;
  const peerId = requiredId(body, "channelId", "channel_id");
  const conversation = conversationBetween(db, userId, peerId);
  const row = conversation
    ? findConversationMessage(db, conversation.id, requiredId(body, "messageId", "message_id"))
    : undefined;
  if (!conversation || !row) throw messageNotFound();
  const { manual, pointer, through } = ackPointer(db, { conversationId: conversation.id }, row, body);
  if (moveDmPointer(db, conversation.id, userId, pointer, through, manual, Date.now())) {
    ctx.events.publish([userId], "MESSAGE_ACK", { channelId: peerId, messageId: pointer ?? row.id, userId, isDm: true, manual, serverId: null });
    publishDmCount(ctx, userId, peerId, conversation.id);
  }
  const count = dmUnreadCount(db, conversation.id, userId);
  return { success: true, unreadCount: count, mentionCount: 0 };
}

export function dmsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  /** The other user of a conversation path; 404 for users that do not exist. */
  const peerOf = (userId: string) => {
    const peer = findUserById(db, userId);
    if (!peer) throw new HttpError(404, "USER_NOT_FOUND", "User not found.");
    return peer;
  };

  app.get("/api/dm/conversations", { preHandler: auth }, async (request, reply) => {
    const query = queryOf(request);
    const page = optionalInteger(query, "page", 1, 100_000) ?? 1;
    const limit = optionalInteger(query, "limit", 1, 100) ?? 20;
    reply.header("Cache-Control", "no-store");
    return { success: true, ...conversationPage(ctx, authOf(request).userId, page, limit) };
  });

  app.get<PeerParams>("/api/dm/:userId", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const peer = peerOf(request.params.userId);
    const conversation = conversationBetween(db, userId, peer.id);
    const find = (id: string) =>
      conversation
        ? findConversationMessage(db, conversation.id, id)
        : undefined;
    const page = pageRequestOf(historyQuery(queryOf(request), PAGE_SIZE_MAX), find);
    reply.header("Cache-Control", "no-store");
    const { rows, hasMoreBefore, hasMoreAfter } = conversation
      ? readPage(db, { conversationId: conversation.id }, page)
      : { rows: [] as DirectMessageRow[], hasMoreBefore: false, hasMoreAfter: false };
    return historyAnswer(messageRecords(db, rows), page, hasMoreBefore, hasMoreAfter);
  });

  app.get<PeerMessageParams>("/api/dm/:userId/:messageId", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const { row, peerId } = dmMessageAccess(db, request.params.messageId, userId);
    if (peerId !== request.params.userId) throw messageNotFound();
    reply.header("Cache-Control", "no-store");
    return { success: true, message: messageRecord(db, row) };
  });

  // Closing is one-sided: the other user keeps the conversation; a newer message reopens it.
  app.delete<PeerParams>("/api/dm/:userId/conversation", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const peer = peerOf(request.params.userId);
    const conversation = conversationBetween(db, userId, peer.id);
    if (conversation) closeConversation(db, conversation, userId, Date.now());
    ctx.events.publish([userId], "DM_CONVERSATION_DELETE", { otherUserId: peer.id });
    return { success: true };
  });

  app.get<PeerParams>("/api/unread/dm/:userId", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const peer = peerOf(request.params.userId);
    if (peer.id === userId) throw badRequest("That is your own id.");
    const conversation = conversationBetween(db, userId, peer.id);
    reply.header("Cache-Control", "no-store");
    return { success: true, count: conversation ? dmUnreadCount(db, conversation.id, userId) : 0, mentionCount: 0 };
  });
}
