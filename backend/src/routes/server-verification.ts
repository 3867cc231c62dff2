// Server verification: any member reads the server's state; a member with MANAGE_SERVER asks for
// verification (again only after a rejection). The decision is made elsewhere; development mode
// has a route in routes/dev.ts to make it.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { requestVerification, verificationRecord } from "../domain/serverVerification.js";
import { serverAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText } from "./input.js";

export const VERIFICATION_REASON_MAX = 1000;

type ServerParams = { Params: { serverId: string } };

export function serverVerificationRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.get<ServerParams>("/api/servers/:serverId/verification", { preHandler: auth }, async (request, reply) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    reply.header("Cache-Control", "no-store");
    return { success: true, verification: verificationRecord(db, access.server.id) };
  });

  app.post<ServerParams>("/api/servers/:serverId/verification/request", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_SERVER");
    const reason = optionalText(bodyOf(request), "reason", VERIFICATION_REASON_MAX + 64)?.trim() ?? "";
    if (reason === "") throw badRequest('"reason" is required.');
    if (reason.length > VERIFICATION_REASON_MAX) throw badRequest(`"reason" must be at most ${VERIFICATION_REASON_MAX} characters.`);
    const current = verificationRecord(db, access.server.id);
    if (current.state === "pending") throw new HttpError(409, "VERIFICATION_PENDING", "A verification request is already in review.");
    if (current.state === "approved") throw new HttpError(409, "ALREADY_VERIFIED", "This server is already verified.");
    requestVerification(db, access.server.id, userId, reason, Date.now());
    return { success: true, verification: verificationRecord(db, access.server.id) };
  });
}
