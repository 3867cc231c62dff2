// Reports to a server's moderators: a member reports another member, or a message they can read in
// one of the server's channels. The reporter, the server and the message come from the session and
// the store, never from the body; a message report keeps a copy of the message for the queue.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { findChannelMessage, messageNotFound, messageRecord } from "../domain/messages.js";
import { recordAuditEntry } from "../domain/audit.js";
import { findUserById } from "../domain/accounts.js";
import { publishDeleted, unreadShares } from "../domain/messageEvents.js";
import { deleteMessages } from "../domain/messageWrites.js";
import { channelViewers } from "../domain/messages.js";
import {
  findServerReport,
  REPORT_RESOLUTIONS,
  resolveServerReport,
  SERVER_REPORT_REASONS,
  serverReportPage,
  serverReportRecord,
  storeServerReport,
  type ReportResolution,
  type ServerReportReason,
} from "../domain/serverReports.js";
import { channelAccess, isMember, notFound, serverAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf, type Fields } from "./input.js";
import { banMember, kickMember, refuseUnlessOutranks } from "./moderation.js";
import { optionalInteger, requiredId } from "./server-input.js";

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

export const RESOLUTION_NOTE_MAX = 1000;

function choice<T extends string>(fields: Fields, name: string, values: readonly T[]): T | undefined {
  const value = fields[name];
  if (value === undefined || value === null || value === "" || value === "all") return undefined;
  if (typeof value !== "string" || !(values as readonly string[]).includes(value)) throw badRequest(`"${name}" must be one of ${values.join(", ")}.`);
  return value as T;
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

  app.get<{ Params: ServerParams }>("/api/servers/:serverId/reports", { preHandler: auth }, async (request, reply) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_SERVER");
    const query = queryOf(request);
    const status = choice(query, "status", ["pending", "resolved"] as const);
    const type = choice(query, "type", ["user", "message"] as const);
    const limit = optionalInteger(query, "limit", 1, 100) ?? 20;
    const page = optionalInteger(query, "page", 1, 100_000) ?? 1;
    reply.header("Cache-Control", "no-store");
    const found = serverReportPage(db, access.server.id, { status, type, limit, page });
    return { success: true, ...found, pages: Math.max(1, Math.ceil(found.total / limit)) };
  });

  // Resolving may act on the target: kick, ban and delete_message need the resolver's own right
  // (and rank) for that action, checked before anything changes; warn and dismiss are recorded.
  app.post<{ Params: { serverId: string; reportId: string } }>(
    "/api/servers/:serverId/reports/:reportId/resolve",
    { preHandler: auth },
    async (request) => {
      const { userId } = authOf(request);
      const access = serverAccess(db, request.params.serverId, userId);
      access.require("MANAGE_SERVER");
      const fields = bodyOf(request);
      const action = choice(fields, "action", REPORT_RESOLUTIONS);
      if (!action) throw badRequest(`"action" must be one of ${REPORT_RESOLUTIONS.join(", ")}.`);
      const note = (optionalText(fields, "resolution_note", RESOLUTION_NOTE_MAX) ?? "").trim();
      const report = findServerReport(db, access.server.id, request.params.reportId);
      if (!report) throw notFound("REPORT_NOT_FOUND", "Report not found.");
      if (report.status !== "open") throw new HttpError(409, "REPORT_ALREADY_RESOLVED", "This report was already resolved.");
      const targetId = report.target_user_id;
      const carryOut = prepareResolution(access, action, report.channel_id, report.message_id, targetId);
      carryOut();
      const now = Date.now();
      if (!resolveServerReport(db, report.id, userId, action, note, now)) {
        throw new HttpError(409, "REPORT_ALREADY_RESOLVED", "This report was already resolved.");
      }
      recordAuditEntry(db, {
        serverId: access.server.id,
        actorId: userId,
        action: "report_resolve",
        targetType: "user",
        targetId,
        targetName: findUserById(db, targetId)?.display_name ?? null,
        reason: note || null,
        details: { report_id: report.id, report_type: report.type, resolution: action },
      });
      return { success: true, report: serverReportRecord(findServerReport(db, access.server.id, report.id)!) };
    },
  );

  /** Checks the resolver may carry out the action and answers the step that does it. */
  const prepareResolution = (
    access: ReturnType<typeof serverAccess>,
    action: ReportResolution,
    channelId: string | null,
    messageId: string | null,
    targetId: string,
  ): (() => void) => {
    const nothing = () => {};
    if (action === "kick") {
      access.require("KICK_MEMBERS");
      if (!access.data.memberRoles.has(targetId)) return nothing; // gone already: nothing to carry out
      refuseUnlessOutranks(access, targetId, "remove");
      return () => kickMember(ctx, access, targetId, "Resolved a report");
    }
    if (action === "ban") {
      access.require("BAN_MEMBERS");
      if (access.data.memberRoles.has(targetId) || targetId === access.userId) refuseUnlessOutranks(access, targetId, "ban");
      return () => banMember(ctx, access, targetId, "Resolved a report");
    }
    if (action === "delete_message") {
      if (!channelId || !messageId) throw badRequest("Only a message report can delete its message.");
      access.require("MANAGE_MESSAGES", channelId);
      return () => {
        const row = findChannelMessage(db, channelId, messageId);
        if (!row) return; // deleted already
        const viewers = channelViewers(access.data, channelId);
        const shares = unreadShares(db, viewers, [row]);
        deleteMessages(db, [row.id]);
        publishDeleted(ctx, viewers, [row], shares);
        recordAuditEntry(db, {
          serverId: access.server.id,
          actorId: access.userId,
          action: "message_delete",
          targetType: "user",
          targetId: row.sender_id,
          targetName: findUserById(db, row.sender_id)?.display_name ?? null,
          details: { channel_id: channelId, message_id: row.id },
        });
      };
    }
    return nothing;
  };
}
