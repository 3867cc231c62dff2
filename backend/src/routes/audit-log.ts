// Reading a server's audit log (members with the right to view it), paged, with a search text and
// an action filter. Entries are written by the routes that make the changes (domain/audit.ts).
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { auditLogPage } from "../domain/audit.js";
import { serverAccess } from "../domain/servers.js";
import { badRequest, optionalText, queryOf } from "./input.js";
import { optionalInteger } from "./server-input.js";

const ACTION = /^[a-z0-9_]{1,64}$/;

export function auditLogRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.get<{ Params: { serverId: string } }>("/api/servers/:serverId/audit-log", { preHandler: auth }, async (request, reply) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("VIEW_AUDIT_LOG");
    const query = queryOf(request);
    const limit = optionalInteger(query, "limit", 1, 100) ?? 10;
    const page = optionalInteger(query, "page", 1, 100_000) ?? 1;
    const search = optionalText(query, "search", 100)?.trim() || undefined;
    const action = optionalText(query, "action", 64)?.trim() || undefined;
    if (action !== undefined && !ACTION.test(action)) throw badRequest('"action" must be an action identifier.');
    reply.header("Cache-Control", "no-store");
    return { success: true, ...auditLogPage(db, access.server.id, { limit, page, search, action }) };
  });
}
