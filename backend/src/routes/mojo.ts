// Reputation points of the signed-in user: the summary only its owner sees, and the dismissal of
// the dashboard's getting-started strip.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { dismissMojoStrip, mojoSummary } from "../domain/mojo.js";

export function mojoRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.get("/api/users/@me/mojo", { preHandler: auth }, async (request, reply) => {
    reply.header("Cache-Control", "no-store");
    return { success: true, mojo: mojoSummary(db, authOf(request).userId, Date.now()) };
  });

  app.post("/api/users/@me/mojo/dismiss", { preHandler: auth }, async (request) => {
    dismissMojoStrip(db, authOf(request).userId, Date.now());
    return { success: true };
  });
}
