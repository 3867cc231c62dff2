// Development-only helpers, registered only when development mode is on: the mailbox where the
// account e-mails land, so a developer or a test can follow a verification or reset link.
import type { FastifyInstance } from "fastify";
import type { AppContext } from "../context.js";
import { optionalText, queryOf } from "./input.js";

export function devRoutes(app: FastifyInstance, ctx: AppContext): void {
  const mailbox = ctx.auth.mailbox;
  if (!ctx.config.devMode || !mailbox) return;

  app.get("/api/dev/mailbox", async (request, reply) => {
    reply.header("Cache-Control", "no-store");
    const to = optionalText(queryOf(request), "to", 320);
    return { success: true, messages: mailbox.list(to) };
  });
}
