// Development only: fills a channel with a long history in one step, for tests and benchmarks that
// page through thousands of messages. The messages are dated in the past, one `intervalMs` apart,
// ending now (or after the channel's newest message), and no events are sent for them. With
// `otherUserId` in place of `channelId` it fills the direct conversation with that user instead. A
// second route inserts messages with given embeds and attachments (cards and media for tests), sent
// to the channel's readers as new messages.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { publishCreated } from "../domain/messageEvents.js";
import { messageRecord, type Attachment } from "../domain/messages.js";
import { seedChannelMessages, seedDirectMessages, storeChannelMessage } from "../domain/messageWrites.js";
import { findUserById } from "../domain/accounts.js";
import { channelAccess, isMember } from "../domain/servers.js";
import { badRequest, bodyOf, optionalText, type Fields } from "./input.js";
import { optionalInteger, optionalTextList, requiredId } from "./server-input.js";

const MAX_SEED = 20_000;
const MAX_MEDIA_MESSAGES = 500;

/** A list of JSON records under `name` (at most `max`). */
function recordList(value: unknown, name: string, max: number): Record<string, unknown>[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value) || value.length > max || value.some((item) => typeof item !== "object" || item === null || Array.isArray(item))) {
    throw badRequest(`"${name}" must be a list of at most ${max} records.`);
  }
  return value as Record<string, unknown>[];
}

export function devMessagesRoutes(app: FastifyInstance, ctx: AppContext): void {
  if (!ctx.config.devMode) return;
  const { db } = ctx;

  /** A direct conversation of the caller with another user, seeded the same way. */
  const seedConversation = (userId: string, otherId: string, body: Fields) => {
    if (otherId === userId || !findUserById(db, otherId)) throw badRequest('"otherUserId" must name another user.');
    const count = optionalInteger(body, "count", 1, MAX_SEED) ?? 100;
    const intervalMs = optionalInteger(body, "intervalMs", 1, 86_400_000) ?? 1000;
    const prefix = optionalText(body, "content", 200) ?? "Message";
    const senders = optionalTextList(body, "senderIds", 20, 64) ?? [userId];
    if (senders.length === 0 || senders.some((id) => id !== userId && id !== otherId)) throw badRequest('"senderIds" must name the two users.');
    const rows = seedDirectMessages(db, [userId, otherId], senders, prefix, count, intervalMs);
    return {
      success: true,
      count: rows.length,
      firstId: rows[0]!.id,
      lastId: rows[rows.length - 1]!.id,
      oldestCreatedAt: new Date(rows[0]!.created_at).toISOString(),
      newestCreatedAt: new Date(rows[rows.length - 1]!.created_at).toISOString(),
    };
  };

  app.post("/api/dev/seed-messages", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const otherId = body.otherUserId;
    if (typeof otherId === "string" && otherId !== "") return seedConversation(userId, otherId, body);
    const { channel } = channelAccess(db, requiredId(body, "channelId"), userId);
    const count = optionalInteger(body, "count", 1, MAX_SEED) ?? 100;
    const intervalMs = optionalInteger(body, "intervalMs", 1, 86_400_000) ?? 1000;
    const prefix = optionalText(body, "content", 200) ?? "Message";
    const senders = optionalTextList(body, "senderIds", 20, 64) ?? [userId];
    if (senders.length === 0) throw badRequest('"senderIds" must name at least one member.');
    for (const id of senders) if (!isMember(db, channel.server_id, id)) throw badRequest(`User ${id} is not a member of this server.`);

    const rows = seedChannelMessages(db, channel, senders, prefix, count, intervalMs);
    const first = rows[0]!;
    const last = rows[rows.length - 1]!;
    return {
      success: true,
      count: rows.length,
      firstId: first.id,
      lastId: last.id,
      oldestCreatedAt: new Date(first.created_at).toISOString(),
      newestCreatedAt: new Date(last.created_at).toISOString(),
    };
  });

  app.post("/api/dev/media-messages", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { channel, access } = channelAccess(db, requiredId(body, "channelId"), userId);
    const list = recordList(body.messages, "messages", MAX_MEDIA_MESSAGES);
    if (list.length === 0) throw badRequest('"messages" must hold at least one message.');
    const ids: string[] = [];
    for (const entry of list) {
      const senderId = typeof entry.senderId === "string" ? entry.senderId : userId;
      if (!isMember(db, channel.server_id, senderId)) throw badRequest(`User ${senderId} is not a member of this server.`);
      const content = typeof entry.content === "string" ? entry.content.slice(0, 4000) : "";
      const embeds = recordList(entry.embeds, "embeds", 10);
      const attachments = recordList(entry.attachments, "attachments", 20) as unknown as Attachment[];
      const row = storeChannelMessage(
        db,
        { channelId: channel.id, serverId: channel.server_id, senderId, content, embeds, attachments },
        new Set(),
        Date.now(),
      );
      publishCreated(ctx, access.data, row, messageRecord(db, row), new Set());
      ids.push(row.id);
    }
    return { success: true, messageIds: ids };
  });
}
