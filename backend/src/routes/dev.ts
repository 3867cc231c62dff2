// Development-only helpers, registered only when development mode is on: the mailbox where the
// account e-mails land, so a developer or a test can follow a verification or reset link; and
// switches for states the client has no way to produce itself (an account under review or
// disabled, an account's first-run tour pending again, an invite past its expiry, a decided server
// verification, a decided bot or app review).
import type { FastifyInstance } from "fastify";
import { findUserByEmail, restartFeatureTour, setAccountState } from "../domain/accounts.js";
import { seed } from "../domain/seed.js";
import { expireInviteCode } from "../domain/serverWrites.js";
import { decideVerification, verificationRecord } from "../domain/serverVerification.js";
import { findServer } from "../domain/servers.js";
import { findBot, setOfficial, setReviewState } from "../domain/bots.js";
import { findClient, setClientReview } from "../domain/oauth2.js";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf, requiredEmail, requiredText } from "./input.js";

const ACCOUNT_STATES = new Set(["active", "pending_review", "disabled"]);

export function devRoutes(app: FastifyInstance, ctx: AppContext): void {
  if (!ctx.config.devMode) return;
  const { db } = ctx;
  const mailbox = ctx.auth.mailbox;

  if (mailbox) {
    app.get("/api/dev/mailbox", async (request, reply) => {
      reply.header("Cache-Control", "no-store");
      const to = optionalText(queryOf(request), "to", 320);
      return { success: true, messages: mailbox.list(to) };
    });
  }

  // `state` "pending_review" shows the client its waiting page, "active" lets it in again,
  // "disabled" (with an optional `reason` such as "underage") signs the account out everywhere.
  app.post("/api/dev/accounts/state", async (request) => {
    const fields = bodyOf(request);
    const user = findUserByEmail(db, requiredEmail(fields));
    if (!user || user.account_state === "deleted") throw new HttpError(404, "USER_NOT_FOUND", "No such account.");
    const state = requiredText(fields, "state", 32);
    if (!ACCOUNT_STATES.has(state)) throw badRequest('"state" must be "active", "pending_review" or "disabled".');
    const reason = state === "disabled" ? optionalText(fields, "reason", 64)?.trim() || null : null;
    setAccountState(db, user.id, state, reason, Date.now());
    ctx.events.checkSessions(user.id);
    return { success: true, userId: user.id, state };
  });

  // The first-run tour of an account pending again, as for a newly registered one.
  app.post("/api/dev/accounts/feature-tour", async (request) => {
    const user = findUserByEmail(db, requiredEmail(bodyOf(request)));
    if (!user || user.account_state === "deleted") throw new HttpError(404, "USER_NOT_FOUND", "No such account.");
    restartFeatureTour(db, user.id, Date.now());
    return { success: true, userId: user.id, featureTourPending: true };
  });

  // The demo data of `npm run seed` (the demo account and server, the onboarding servers), made or found.
  app.post("/api/dev/seed", async () => {
    const result = await seed(db, ctx.config);
    return { success: true, userId: result.user.id, serverId: result.server.id, onboardingServers: result.onboardingServers };
  });

  app.post("/api/dev/invites/expire", async (request) => {
    const code = requiredText(bodyOf(request), "invite_code", 64).trim();
    if (!expireInviteCode(db, code, Date.now())) throw new HttpError(404, "INVITE_CODE_NOT_FOUND", "No server has this invite code.");
    return { success: true };
  });

  // Decides a server's verification: `decision` "approved" or "rejected" (with `reason`).
  app.post<{ Params: { serverId: string } }>("/api/dev/servers/:serverId/verification", async (request) => {
    const fields = bodyOf(request);
    const server = findServer(db, request.params.serverId);
    if (!server) throw new HttpError(404, "SERVER_NOT_FOUND", "Server not found.");
    const decision = requiredText(fields, "decision", 16);
    if (decision !== "approved" && decision !== "rejected") throw badRequest('"decision" must be "approved" or "rejected".');
    const reason = optionalText(fields, "reason", 1000)?.trim() || null;
    decideVerification(db, server.id, decision === "approved", reason, Date.now());
    return { success: true, verification: verificationRecord(db, server.id) };
  });

  // Stands in for the service's staff: decides a bot's review (`official` marks it as built by the
  // service's own team) or an OAuth2 app's review.
  const decisionOf = (fields: Record<string, unknown>) => {
    const decision = requiredText(fields, "decision", 16);
    if (decision !== "approved" && decision !== "rejected") throw badRequest('"decision" must be "approved" or "rejected".');
    return { decision: decision as "approved" | "rejected", reason: decision === "rejected" ? optionalText(fields, "reason", 1000)?.trim() || null : null };
  };

  app.post<{ Params: { botId: string } }>("/api/dev/bots/:botId/review", async (request) => {
    const fields = bodyOf(request);
    if (!findBot(db, request.params.botId)) throw new HttpError(404, "BOT_NOT_FOUND", "Bot not found.");
    const { decision, reason } = decisionOf(fields);
    setReviewState(db, request.params.botId, decision, reason, Date.now());
    if (typeof fields.official === "boolean") setOfficial(db, request.params.botId, fields.official);
    return { success: true, botReviewState: decision };
  });

  app.post<{ Params: { clientId: string } }>("/api/dev/oauth2/clients/:clientId/review", async (request) => {
    if (!findClient(db, request.params.clientId)) throw new HttpError(404, "CLIENT_NOT_FOUND", "OAuth2 client not found.");
    const { decision, reason } = decisionOf(bodyOf(request));
    setClientReview(db, request.params.clientId, decision, reason, Date.now());
    return { success: true, review_state: decision };
  });
}
