// Read-state family: acknowledging a channel up to a message (or marking it unread from one), marking
// it read by time, and reading one channel's counts. The reader's other windows and devices are told
// ("MESSAGE_ACK" and their mention count). Direct conversations (`isDm`) are acknowledged by
// routes/dms.ts, which also answers their counts.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { publishAck } from "../domain/messageEvents.js";
import { findChannelMessage, messageNotFound } from "../domain/messages.js";
import { newestChannelMessage } from "../domain/messageWrites.js";
import { channelCounts, movePointer, readStateRecord } from "../domain/readState.js";
import { channelAccess, notFound } from "../domain/servers.js";
import { acknowledgeDirect } from "./dms.js";
import { ackPointer } from "./message-input.js";
import { bodyOf, type Fields } from "./input.js";
import { optionalId, requiredId } from "./server-input.js";

type ChannelParams = { Params: { channelId: string } };

export function unreadRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  const channelOf = (body: Fields, userId: string) => {
    const { channel } = channelAccess(db, requiredId(body, "channelId", "channel_id"), userId);
    const serverId = optionalId(body, "serverId");
    if (serverId && serverId !== channel.server_id) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
    return channel;
  };

  const answer = (userId: string, channel: { id: string; server_id: string }) => {
    const counts = channelCounts(db, userId, channel.id, channel.server_id);
    return {
      success: true,
      readState: readStateRecord(db, userId, channel.id, channel.server_id),
      unreadCount: counts.unread,
      mentionCount: counts.mentions,
    };
  };

  app.post("/api/unread/ack", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    if (body.isDm === true) return acknowledgeDirect(ctx, userId, body);
    const channel = channelOf(body, userId);
    // An unknown or deleted message answers 404: the client then marks the channel read by time.
    const row = findChannelMessage(db, channel.id, requiredId(body, "messageId", "message_id"));
    if (!row) throw messageNotFound();
    const { manual, pointer, through } = ackPointer(db, channel.id, row, body);
    if (movePointer(db, userId, channel.id, channel.server_id, pointer, through, manual, Date.now())) {
      publishAck(ctx, userId, channel, pointer ?? row.id, manual);
    }
    return answer(userId, channel);
  });

  app.post("/api/unread/mark-read", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const channel = channelOf(bodyOf(request), userId);
    const newest = newestChannelMessage(db, channel.id);
    if (newest && movePointer(db, userId, channel.id, channel.server_id, newest.id, newest.created_at, false, Date.now())) {
      publishAck(ctx, userId, channel, newest.id, false);
    }
    return answer(userId, channel);
  });

  app.get<ChannelParams>("/api/unread/channel/:channelId", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const { channel } = channelAccess(db, request.params.channelId, userId);
    const counts = channelCounts(db, userId, channel.id, channel.server_id);
    reply.header("Cache-Control", "no-store");
    return { success: true, count: counts.unread, mentionCount: counts.mentions };
  });
}
