// Reports to a server's moderators: a member reports another member, or a message they can read in
// one of the server's channels. The reporter, the server and the message come from the session and
// the store, never from the body; a message report keeps a copy of the message for the queue.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { findChannelMessage, messageNotFound, messageRecord } from "../domain/messages.js";
import { SERVER_REPORT_REASONS, storeServerReport, type ServerReportReason } from "../domain/serverReports.js";
import { channelAccess, isMember, notFound, serverAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, type Fields } from "./input.js";
import { requiredId } from "./server-input.js";

export const SERVER_REPORT_DESCRIPTION_MAX = 1000;

interface ServerParams {
  serverId: string;
}

function reasonOf(fields: Fields): ServerReportReason {
  const reason = fields.reason;
  if (typeof reason !== "string" || !(SERVER_REPORT_REASONS as readonly string[]).includes(reason)) {
    throw badRequest(`"reason" must be one of ${SERVER_REPORT_REASONS.join(", ")}.`);
  }
  return reason as ServerReportReason;
}

const descriptionOf = (fields: Fields) => (optionalText(fields, "description", SERVER_REPORT_DESCRIPTION_MAX) ?? "").trim();

export function serverReportsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.post<{ Params: ServerParams }>("/api/servers/:serverId/reports/user", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const serverId = request.params.serverId;
    serverAccess(db, serverId, userId);
    const fields = bodyOf(request);
    const targetId = requiredId(fields, "target_user_id", "targetUserId");
    const reason = reasonOf(fields);
    const description = descriptionOf(fields);
    if (targetId === userId) throw new HttpError(400, "CANNOT_TARGET_SELF", "You cannot report yourself.");
    if (!isMember(db, serverId, targetId)) throw notFound("MEMBER_NOT_FOUND", "That user is not a member of this server.");
    const id = storeServerReport(db, { serverId, reporterId: userId, type: "user", targetUserId: targetId, reason, description }, Date.now());
    return { success: true, reportId: id };
  });

  app.post<{ Params: ServerParams }>("/api/servers/:serverId/reports/message", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const serverId = request.params.serverId;
    serverAccess(db, serverId, userId);
    const fields = bodyOf(request);
    const messageId = requiredId(fields, "message_id", "messageId");
    const channelId = requiredId(fields, "channel_id", "channelId");
    const reason = reasonOf(fields);
    const description = descriptionOf(fields);
    // Only a message the reporter can read, in a channel of this server.
    const { channel, access } = channelAccess(db, channelId, userId);
    if (channel.server_id !== serverId || !access.can("READ_MESSAGE_HISTORY", channel.id)) throw messageNotFound();
    const row = findChannelMessage(db, channel.id, messageId);
    if (!row) throw messageNotFound();
    const id = storeServerReport(
      db,
      {
        serverId,
        reporterId: userId,
        type: "message",
        targetUserId: row.sender_id,
        messageId: row.id,
        channelId: channel.id,
        reason,
        description,
        messageSnapshot: messageRecord(db, row),
      },
      Date.now(),
    );
    return { success: true, reportId: id };
  });
}
