// Development only: fills a channel with a long history in one step, for tests and benchmarks that
// page through thousands of messages. The messages are dated in the past, one `intervalMs` apart,
// ending now (or after the channel's newest message), and no events are sent for them.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { seedChannelMessages } from "../domain/messageWrites.js";
import { channelAccess, isMember } from "../domain/servers.js";
import { badRequest, bodyOf, optionalText } from "./input.js";
import { optionalInteger, optionalTextList, requiredId } from "./server-input.js";

const MAX_SEED = 20_000;

export function devMessagesRoutes(app: FastifyInstance, ctx: AppContext): void {
  if (!ctx.config.devMode) return;
  const { db } = ctx;

  app.post("/api/dev/seed-messages", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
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
}
