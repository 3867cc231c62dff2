// Screening family: a member's screening status in one or many servers, accepting the rules, and
// the approval of members who wait for an admin. A member who gets through receives the server's
// entry again (now with its channels) as "SERVER_READY"; an approval is also announced as
// "SCREENING_APPROVED" to the member and to those who review the waiting list.
import type { FastifyInstance } from "fastify";
import { recordAuditEntry } from "../domain/audit.js";
import { findUserById, isoTime } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { hasPermission } from "../domain/permissions.js";
import { acceptScreening, approveMember, pendingApprovals, screeningStatus } from "../domain/screening.js";
import { buildServerReady } from "../domain/sessionBundle.js";
import { findServer, isMember, loadPermissionData, memberPermissions, notFound, serverAccess } from "../domain/servers.js";
import { badRequest, bodyOf } from "./input.js";
import { ID_MAX_LENGTH, requiredId } from "./server-input.js";

const BULK_MAX = 1000;

type Params = { Params: { serverId: string } };

export function screeningRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  const sendServerReady = (serverId: string, userId: string) => {
    const entry = buildServerReady(db, serverId, userId);
    if (entry) ctx.events.publish([userId], "SERVER_READY", { serverId, serverEntry: entry });
  };

  app.get<Params>("/api/servers/:serverId/screening-status", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { server } = serverAccess(db, request.params.serverId, userId);
    return { success: true, status: screeningStatus(db, server, userId) };
  });

  // Servers the caller is not a member of are left out of the answer.
  app.post("/api/servers/screening/bulk-status", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const ids = bodyOf(request).serverIds;
    if (!Array.isArray(ids) || ids.length > BULK_MAX || ids.some((id) => typeof id !== "string" || id.length > ID_MAX_LENGTH)) {
      throw badRequest(`"serverIds" must be a list of at most ${BULK_MAX} server ids.`);
    }
    const statuses: Record<string, string> = {};
    for (const id of new Set(ids as string[])) {
      const server = findServer(db, id);
      if (server && isMember(db, id, userId)) statuses[id] = screeningStatus(db, server, userId);
    }
    return { success: true, statuses };
  });

  app.post<Params>("/api/servers/:serverId/accept-screening", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { server } = serverAccess(db, request.params.serverId, userId);
    const before = screeningStatus(db, server, userId);
    const status = db.transaction(() => acceptScreening(db, server, userId, Date.now())).immediate();
    if (before !== "accepted" && status === "accepted") sendServerReady(server.id, userId);
    return { success: true, status };
  });

  app.get<Params>("/api/servers/:serverId/screening/pending", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("KICK_MEMBERS");
    const pending = pendingApprovals(db, access.server).map((entry) => ({ ...entry, acceptedAt: isoTime(entry.acceptedAt) }));
    return { success: true, pending };
  });

  // The body's `userId` is the member being approved; the approver comes from the token.
  app.post<Params>(
    "/api/servers/:serverId/screening/approve",
    { preHandler: requireAuth(ctx, { bodyUserIdIsTarget: true }) },
    async (request) => {
      const access = serverAccess(db, request.params.serverId, authOf(request).userId);
      access.require("KICK_MEMBERS");
      const targetId = requiredId(bodyOf(request), "userId", "user_id");
      const approved = db.transaction(() => approveMember(db, access.server, targetId)).immediate();
      if (!approved) throw notFound("NOT_PENDING_APPROVAL", "That member is not waiting for approval.");
      const serverId = access.server.id;
      sendServerReady(serverId, targetId);
      const data = loadPermissionData(db, findServer(db, serverId)!);
      const reviewers = [...data.memberRoles.keys()].filter((id) => hasPermission(memberPermissions(data, id), "KICK_MEMBERS"));
      ctx.events.publish(new Set([targetId, ...reviewers]), "SCREENING_APPROVED", { serverId, userId: targetId });
      recordAuditEntry(db, {
        serverId,
        actorId: access.userId,
        action: "member_screening_approve",
        targetType: "user",
        targetId,
        targetName: findUserById(db, targetId)?.display_name ?? null,
      });
      return { success: true, status: "accepted" };
    },
  );
}
