// Messages family: sending (idempotent per sender and nonce, slow mode, the channel's lock and
// rights), history pages with before/after/around cursors, one message, editing, deleting one or
// many, forwarding into another channel, and pins. The sender, their name and the time come from
// the token, the member record and the server's clock; identity fields in a body are ignored.
// Direct messages take the same sending, editing and deleting paths into routes/dms.ts.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { publishCreated, publishDeleted, publishMentionCounts, publishUpdated, unreadShares } from "../domain/messageEvents.js";
import { notifyChannelMessage } from "../domain/messageNotifications.js";
import {
  deleteMessages,
  editChannelMessage,
  lastSlowmodeSend,
  pinCount,
  pinMessage,
  pinnedMessages,
  setMessageEmbeds,
  storeChannelMessage,
  unpinMessage,
} from "../domain/messageWrites.js";
import {
  channelViewers,
  findByNonce,
  findChannelMessage,
  findMessage,
  isDirectRow,
  mentionedUserIds,
  messageAccess,
  messageNotFound,
  messageRecord,
  messageRecords,
  PAGE_SIZE_MAX,
  parseJson,
  readPage,
  resolveMentions,
  type Attachment,
  type MessageRow,
  type NewMessage,
} from "../domain/messages.js";
import { channelAccess, forbidden, isMember, notFound, type ChannelRow, type ServerAccess } from "../domain/servers.js";
import { refuseWhileTimedOut } from "./timeouts.js";
import { checkAutomod } from "./automod.js";
import { verificationShortfall } from "../domain/verificationLevels.js";
import { HttpError } from "../errors.js";
import { endTypingAfterSend } from "../realtime/typing.js";
import { linksOf, UNFURLED_TYPES, unfurlLinks, type Embed } from "../unfurler.js";
import { deleteDirectMessage, editDirectMessage, sendDirectMessage } from "./dms.js";
import { badRequest, bodyOf, queryOf, type Fields } from "./input.js";
import { attachmentResolver, editOf, historyAnswer, historyQuery, pageRequestOf, sendContentOf, vetStickers } from "./message-input.js";
import { nonceOf, optionalId, optionalTextList, requiredId } from "./server-input.js";

const MAX_PINS_PER_CHANNEL = 50;
const MAX_BULK_DELETE = 100;

type ChannelParams = { Params: { channelId: string } };
type MessageParams = { Params: { channelId: string; messageId: string } };

/** Refusals of a send carry the `type` the client's failure texts are keyed by. */
const sendRefusal = (status: number, code: string, message: string, type: string, extra: Fields = {}, headers: Record<string, string> = {}) =>
  new HttpError(status, code, message, headers, { type, ...extra });

export function messagesRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  const maxLength = () => ctx.config.messages.maxLength;
  const isOnline = (userId: string) => ctx.realtime?.isOnline(userId) ?? false;

  /** The channel a write names, refusing a server the user is not in with the client's type. */
  const writableChannel = (userId: string, channelId: string, serverId: string | null | undefined) => {
    if (serverId && !isMember(db, serverId, userId)) {
      throw sendRefusal(403, "NOT_A_MEMBER", "You're not a member of this server.", "user_forbidden_not_member");
    }
    const found = channelAccess(db, channelId, userId);
    if (serverId && serverId !== found.channel.server_id) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
    return found;
  };

  /** Send rights, the lock, and slow mode (members with the bypass right are exempt). */
  const checkCanSend = (access: ServerAccess, channel: ChannelRow, now: number) => {
    refuseWhileTimedOut(db, access.server.id, access.userId, now);
    if (!access.can("SEND_MESSAGES", channel.id)) {
      throw sendRefusal(403, "MISSING_PERMISSIONS", "You don't have permission to send messages here.", "user_forbidden_no_send_permission");
    }
    if (channel.is_locked === 1 && !access.can("MANAGE_MESSAGES", channel.id)) {
      throw sendRefusal(403, "CHANNEL_LOCKED", "This channel is locked.", "channel_locked");
    }
    if (channel.slow_mode_seconds > 0 && !access.can("BYPASS_SLOWMODE", channel.id)) {
      const last = lastSlowmodeSend(db, channel.id, access.userId);
      const waitMs = last !== undefined ? last + channel.slow_mode_seconds * 1000 - now : 0;
      if (waitMs > 0) {
        const retryAfter = Math.ceil(waitMs / 1000);
        throw sendRefusal(429, "SLOWMODE_ACTIVE", "Slow mode is active. Please wait.", "slowmode_active", { retryAfter, reason: "slowmode" }, {
          "Retry-After": String(retryAfter),
        });
      }
    }
  };

  /**
   * Turns the links of a message into embeds in the background (a sender with the embed right)
   * and sends the new list to the channel's readers. Embeds of other kinds are kept.
   */
  const refreshLinkEmbeds = (access: ServerAccess, row: MessageRow, previous: Embed[]) => {
    if (!access.can("EMBED_LINKS", row.channel_id)) return;
    const hadLinks = previous.some((embed) => UNFURLED_TYPES.has(String(embed.type)));
    if (linksOf(row.content).length === 0 && !hadLinks) return;
    void unfurlLinks(row.content, ctx.config.messages).then((found) => {
      if (found.length === 0 && !hadLinks) return;
      const kept = previous.filter((embed) => !UNFURLED_TYPES.has(String(embed.type)));
      const embeds = [...kept, ...found];
      const stored = setMessageEmbeds(db, row.id, embeds);
      if (!stored) return;
      ctx.events.publish(channelViewers(access.data, row.channel_id), "MESSAGE_EMBEDS_UPDATE", {
        messageId: row.id,
        channelId: row.channel_id,
        serverId: row.server_id,
        embeds,
      });
    });
  };

  /**
   * The server's verification level and automatic moderation, for a send about to be stored.
   * Administrators pass both.
   */
  const guardSend = (access: ServerAccess, channel: ChannelRow, content: string, now: number) => {
    if (access.can("ADMINISTRATOR")) return;
    const shortfall = verificationShortfall(db, access.server.id, access.server.verification_level, access.userId, now);
    if (shortfall) {
      throw sendRefusal(403, "VERIFICATION_REQUIRED", "You don't meet this server's verification requirements.", "verification_required", {
        reason: shortfall,
      });
    }
    checkAutomod(ctx, access, channel, content, now);
  };

  /** Stores a new message with its mentions and slow-mode mark, then tells the viewers. */
  const createMessage = (access: ServerAccess, channel: ChannelRow, message: NewMessage, withMentions: boolean) => {
    const now = Date.now();
    const mentions = withMentions
      ? resolveMentions(db, access.data, channel.id, access.userId, message.content, isOnline)
      : { users: [], roleIds: [], everyone: false, notified: new Set<string>() };
    const row = storeChannelMessage(
      db,
      { ...message, mentions: mentions.users, mentionRoles: mentions.roleIds, mentionEveryone: mentions.everyone },
      mentions.notified,
      now,
    );
    const record = messageRecord(db, row);
    publishCreated(ctx, access.data, row, record, mentions.notified);
    endTypingAfterSend(ctx, access.userId, { channelId: channel.id });
    notifyChannelMessage(ctx, access.data, channel, row, record, withMentions ? mentions : null);
    if (message.messageType !== "forwarded") refreshLinkEmbeds(access, row, []);
    return record;
  };

  app.post("/send_message", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    if (body.isDirect === true) return sendDirectMessage(ctx, userId, body);
    const { channel, access } = writableChannel(userId, requiredId(body, "channelId", "channel_id"), optionalId(body, "serverId"));
    const nonce = nonceOf(body);
    // A repeated send (its answer was lost) answers the message already stored, whatever changed since.
    if (nonce) {
      const stored = findByNonce(db, userId, nonce);
      if (stored && stored.channel_id !== channel.id) {
        throw new HttpError(409, "NONCE_REUSED", "This nonce was already used for a message in another channel.");
      }
      if (stored) return messageRecord(db, stored);
    }
    checkCanSend(access, channel, Date.now());

    const parts = vetStickers(
      db,
      userId,
      sendContentOf(body, maxLength(), attachmentResolver(db, ctx.publicUrl, userId)),
      ctx.config.expressions.stickerMediaHosts,
      ctx.publicUrl(),
    );
    if (parts.attachments.length > 0 && !access.can("ATTACH_FILES", channel.id)) {
      throw sendRefusal(403, "MISSING_PERMISSIONS", "You don't have permission to attach files here.", "user_forbidden_no_attach_permission");
    }
    guardSend(access, channel, parts.content, Date.now());
    return createMessage(
      access,
      channel,
      { ...parts, channelId: channel.id, serverId: channel.server_id, senderId: userId, nonce: nonce ?? null },
      true,
    );
  });

  app.get<ChannelParams>("/api/messages/:channelId", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const { channel, access } = channelAccess(db, request.params.channelId, userId);
    const page = pageRequestOf(historyQuery(queryOf(request), PAGE_SIZE_MAX), (id) => findChannelMessage(db, channel.id, id));
    reply.header("Cache-Control", "no-store");
    // Without the history right a member sees only what arrives live.
    const { rows, hasMoreBefore, hasMoreAfter } = access.can("READ_MESSAGE_HISTORY", channel.id)
      ? readPage(db, channel.id, page)
      : { rows: [] as MessageRow[], hasMoreBefore: false, hasMoreAfter: false };
    return historyAnswer(messageRecords(db, rows), page, hasMoreBefore, hasMoreAfter);
  });

  app.get<MessageParams>("/api/messages/:channelId/:messageId", { preHandler: auth }, async (request, reply) => {
    const { channel, access } = channelAccess(db, request.params.channelId, authOf(request).userId);
    access.require("READ_MESSAGE_HISTORY", channel.id);
    const row = findChannelMessage(db, channel.id, request.params.messageId);
    if (!row) throw messageNotFound();
    reply.header("Cache-Control", "no-store");
    return { success: true, message: messageRecord(db, row) };
  });

  /** The id a body names, and whether it is a direct message (those go to routes/dms.ts). */
  const targetOf = (body: Fields) => {
    const id = requiredId(body, "message_id", "messageId");
    const found = findMessage(db, id);
    return { id, direct: found !== undefined && isDirectRow(found) };
  };

  app.post("/update_message", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const target = targetOf(body);
    if (target.direct) return editDirectMessage(ctx, userId, target.id, body);
    const { row, access } = messageAccess(db, target.id, userId);
    if (row.sender_id !== userId) throw forbidden("You can only edit your own messages.", "NOT_MESSAGE_AUTHOR");
    const { content, attachments, unchanged } = editOf(body, row, maxLength());
    if (unchanged) return messageRecord(db, row);

    const before = new Set(mentionedUserIds(db, row.id));
    const mentions =
      row.message_type === "forwarded"
        ? null
        : resolveMentions(db, access.data, row.channel_id, userId, content, isOnline);
    const updated = editChannelMessage(db, row, content, attachments, mentions, Date.now());
    const record = messageRecord(db, updated);
    publishUpdated(ctx, access.data, updated, record);
    if (updated.content !== row.content && row.message_type !== "forwarded") {
      refreshLinkEmbeds(access, updated, parseJson<Embed[]>(updated.embeds, []));
    }
    if (mentions) {
      const changed = [...before].filter((id) => !mentions.notified.has(id));
      for (const id of mentions.notified) if (!before.has(id)) changed.push(id);
      publishMentionCounts(ctx, updated, changed);
    }
    return record;
  });

  /** Deletes rows of one channel and tells the viewers, unread counts included. */
  const deleteRows = (access: ServerAccess, rows: MessageRow[]) => {
    if (rows.length === 0) return;
    const viewers = channelViewers(access.data, rows[0]!.channel_id);
    const shares = unreadShares(db, viewers, rows);
    deleteMessages(db, rows.map((row) => row.id));
    publishDeleted(ctx, viewers, rows, shares);
  };

  app.post("/delete_message", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const target = targetOf(bodyOf(request));
    if (target.direct) return deleteDirectMessage(ctx, userId, target.id);
    const { row, access } = messageAccess(db, target.id, userId);
    if (row.sender_id !== userId && !access.can("MANAGE_MESSAGES", row.channel_id)) {
      throw forbidden("You can only delete your own messages, unless you may manage messages here.");
    }
    deleteRows(access, [row]);
    return { success: true, id: row.id, message: "Message deleted" };
  });

  app.delete<ChannelParams>("/api/channels/:channelId/messages/bulk", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { channel, access } = writableChannel(userId, request.params.channelId, optionalId(body, "serverId"));
    access.require("MANAGE_MESSAGES", channel.id);
    const ids = optionalTextList(body, "messageIds", MAX_BULK_DELETE, 64);
    if (!ids || ids.length === 0) throw badRequest(`"messageIds" must list 1 to ${MAX_BULK_DELETE} message ids.`);
    const rows = ids
      .map((id) => findChannelMessage(db, channel.id, id))
      .filter((row): row is MessageRow => row !== undefined)
      .sort((a, b) => a.created_at - b.created_at);
    deleteRows(access, rows);
    return { success: true, deleted: rows.length, messageIds: rows.map((row) => row.id) };
  });

  app.post<MessageParams>("/api/channels/:channelId/messages/:messageId/forward", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const source = channelAccess(db, request.params.channelId, userId);
    source.access.require("READ_MESSAGE_HISTORY", source.channel.id);
    const original = findChannelMessage(db, source.channel.id, request.params.messageId);
    if (!original) throw messageNotFound();
    const target = writableChannel(userId, requiredId(body, "targetChannelId"), optionalId(body, "serverId"));
    if (target.channel.id === source.channel.id) throw badRequest("Can't forward to the same channel.", "SAME_CHANNEL");
    if (target.channel.type !== "text") throw badRequest("Messages can only be forwarded to text channels.", "NOT_A_TEXT_CHANNEL");
    checkCanSend(target.access, target.channel, Date.now());
    const attachments = parseJson<Attachment[]>(original.attachments, []);
    if (attachments.length > 0 && !target.access.can("ATTACH_FILES", target.channel.id)) {
      throw sendRefusal(403, "MISSING_PERMISSIONS", "You don't have permission to attach files there.", "user_forbidden_no_attach_permission");
    }
    guardSend(target.access, target.channel, original.content, Date.now());
    const author = messageRecord(db, original).senderName;
    const record = createMessage(
      target.access,
      target.channel,
      {
        channelId: target.channel.id,
        serverId: target.channel.server_id,
        senderId: userId,
        content: original.content,
        messageType: "forwarded",
        forwardedFrom: {
          authorName: author,
          channelId: source.channel.id,
          channelName: source.channel.name,
          serverId: source.channel.server_id,
          serverName: source.access.server.name,
          messageId: original.id,
        },
        attachments,
        stickerIds: parseJson<string[]>(original.sticker_ids, []),
      },
      // A forwarded copy notifies nobody again.
      false,
    );
    return { success: true, id: record.id, message: record };
  });

  // --- pins -------------------------------------------------------------------------------

  const pinRow = (row: MessageRow) => {
    const record = messageRecord(db, row);
    return { ...record, messageId: row.id, authorName: record.senderName, authorAvatar: record.senderAvatar };
  };

  app.get<ChannelParams>("/api/channels/:channelId/pins", { preHandler: auth }, async (request, reply) => {
    const { channel, access } = channelAccess(db, request.params.channelId, authOf(request).userId);
    reply.header("Cache-Control", "no-store");
    if (!access.can("READ_MESSAGE_HISTORY", channel.id)) return { success: true, pins: [], hasMore: false };
    const rows = pinnedMessages(db, channel.id);
    return { success: true, pins: rows.map(pinRow), hasMore: false };
  });

  /** The channel and message of a pin request, with the pin right checked. */
  const pinTarget = (userId: string, params: MessageParams["Params"], serverId: string | null | undefined) => {
    const { channel, access } = writableChannel(userId, params.channelId, serverId);
    access.require("PIN_MESSAGES", channel.id);
    const row = findChannelMessage(db, channel.id, params.messageId);
    if (!row) throw messageNotFound();
    return { channel, access, row };
  };

  const announcePin = (access: ServerAccess, row: MessageRow, userId: string) => {
    const pinned = row.pinned_at !== null;
    ctx.events.publish(channelViewers(access.data, row.channel_id), "CHANNEL_PINS_UPDATE", {
      channelId: row.channel_id,
      serverId: row.server_id,
      messageId: row.id,
      isPinned: pinned,
      pinnedBy: userId,
      pinnedAt: pinned ? new Date(row.pinned_at!).toISOString() : null,
      ...(pinned ? { message: pinRow(row) } : {}),
    });
  };

  app.put<MessageParams>("/api/channels/:channelId/pins/:messageId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel, access, row } = pinTarget(userId, request.params, optionalId(queryOf(request), "serverId"));
    if (row.pinned_at !== null) return { success: true, pin: pinRow(row) };
    if (pinCount(db, channel.id) >= MAX_PINS_PER_CHANNEL) {
      throw new HttpError(400, "TOO_MANY_PINS", `A channel can have at most ${MAX_PINS_PER_CHANNEL} pinned messages. Unpin one first.`);
    }
    const pinned = pinMessage(db, row.id, userId, Date.now());
    announcePin(access, pinned, userId);
    return { success: true, pin: pinRow(pinned) };
  });

  app.delete<MessageParams>("/api/channels/:channelId/pins/:messageId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { access, row } = pinTarget(userId, request.params, optionalId(queryOf(request), "serverId"));
    if (row.pinned_at === null) return { success: true };
    const unpinned = unpinMessage(db, row.id);
    announcePin(access, unpinned, userId);
    return { success: true };
  });
}
