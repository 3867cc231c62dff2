// Authentication family, recovery side: confirming an e-mail address, sending a new confirmation
// link, the forgotten-password link and the reset it leads to, and the password change of a
// signed-in user. Requests that send mail answer the same whether or not the address has an
// account, so they cannot be used to find out who is registered.
import type { FastifyInstance } from "fastify";
import { peekAccountToken, spendAccountToken, type TokenLookup } from "../domain/accountTokens.js";
import { findUserByEmail, findUserById, markEmailVerified, resetPassword, setPasswordHash } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import { revokeUserSessions } from "../auth/sessions.js";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import { requireMailDelivery } from "../mail.js";
import { badRequest, bodyOf, requiredEmail, requiredNewPassword, requiredPassword, requiredText } from "./input.js";
import { sendPasswordResetMail, sendVerificationMail } from "./mails.js";

const TOKEN_MAX_LENGTH = 512;

/** The refusal of a link token; the pages pick their text by "expired" / "invalid" in it. */
function tokenError(lookup: TokenLookup & { ok: false }, what: string): HttpError {
  return lookup.reason === "expired"
    ? new HttpError(400, "TOKEN_EXPIRED", `This ${what} link has expired. Ask for a new one.`)
    : new HttpError(400, "INVALID_TOKEN", `This ${what} link is invalid or has already been used.`);
}

export function authEmailRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db, config } = ctx;
  const limits = config.auth.rateLimits;
  const emailKey = (email: string) => email.trim().toLowerCase();

  app.post("/api/auth/verify-email", async (request) => {
    ctx.auth.limiter.consume(limits.verification, `verify:${request.ip}`);
    const token = requiredText(bodyOf(request), "token", TOKEN_MAX_LENGTH);
    const now = Date.now();
    const outcome = db.transaction(() => {
      const lookup = spendAccountToken(db, "verify_email", token, now);
      if (!lookup.ok) return lookup;
      const user = findUserById(db, lookup.row.user_id);
      // A link for an address the account no longer uses confirms nothing.
      if (!user || user.email.toLowerCase() !== lookup.row.email.toLowerCase()) {
        return { ok: false as const, reason: "invalid" as const };
      }
      markEmailVerified(db, user.id, now);
      return lookup;
    })();
    if (!outcome.ok) throw tokenError(outcome, "verification");
    return { success: true, message: "Email verified." };
  });

  app.post("/api/auth/resend-verification", async (request) => {
    const email = requiredEmail(bodyOf(request));
    ctx.auth.limiter.consume(limits.verification, `resend:${request.ip}`);
    ctx.auth.limiter.consume(limits.verification, `resend-to:${emailKey(email)}`);
    requireMailDelivery(ctx.auth.mailer);
    const user = findUserByEmail(db, email);
    if (user && user.email_verified === 0 && user.account_state !== "deleted") {
      sendVerificationMail(ctx, user, Date.now());
    }
    return { success: true, message: "If that address needs verifying, a new link is on its way." };
  });

  app.post("/api/auth/forgot-password", async (request) => {
    const email = requiredEmail(bodyOf(request));
    ctx.auth.limiter.consume(limits.passwordReset, `forgot:${request.ip}`);
    ctx.auth.limiter.consume(limits.passwordReset, `forgot-to:${emailKey(email)}`);
    requireMailDelivery(ctx.auth.mailer);
    const user = findUserByEmail(db, email);
    if (user && user.account_state !== "deleted") sendPasswordResetMail(ctx, user, Date.now());
    return { success: true, message: "If an account exists for that address, a reset link is on its way." };
  });

  app.post("/api/auth/reset-password", async (request) => {
    ctx.auth.limiter.consume(limits.passwordReset, `reset:${request.ip}`);
    const fields = bodyOf(request);
    const token = requiredText(fields, "token", TOKEN_MAX_LENGTH);
    const password = requiredNewPassword(fields, "password");
    // Check the link before the slow hash, and spend it only together with the change.
    const peek = peekAccountToken(db, "reset_password", token, Date.now());
    if (!peek.ok) throw tokenError(peek, "reset");
    const passwordHash = await ctx.auth.hashPassword(password);
    const now = Date.now();
    const outcome = db.transaction(() => {
      const lookup = spendAccountToken(db, "reset_password", token, now);
      if (!lookup.ok) return lookup;
      const userId = lookup.row.user_id;
      // The link reached the address, which proves it as well as a confirmation link would.
      resetPassword(db, userId, passwordHash, lookup.row.email, now);
      revokeUserSessions(db, userId, "password_reset", now);
      return lookup;
    })();
    if (!outcome.ok) throw tokenError(outcome, "reset");
    ctx.events.checkSessions(outcome.row.user_id);
    request.log.info({ userId: outcome.row.user_id }, "password reset; every session signed out");
    return { success: true, message: "Your password has been reset. Sign in with the new one." };
  });

  app.post("/api/auth/change-password", { preHandler: requireAuth(ctx) }, async (request) => {
    const me = authOf(request);
    ctx.auth.limiter.consume(limits.login, `change-password:${me.userId}`);
    const fields = bodyOf(request);
    const currentPassword = requiredPassword(fields, "currentPassword");
    const newPassword = requiredNewPassword(fields, "newPassword");
    if (newPassword === currentPassword) {
      throw badRequest("New password must be different from current password.", "SAME_PASSWORD");
    }
    if (!(await ctx.auth.checkPassword(currentPassword, me.user.password_hash))) {
      throw badRequest("Current password is incorrect.", "INVALID_CURRENT_PASSWORD");
    }
    const passwordHash = await ctx.auth.hashPassword(newPassword);
    const now = Date.now();
    db.transaction(() => {
      setPasswordHash(db, me.userId, passwordHash, now);
      revokeUserSessions(db, me.userId, "password_changed", now, me.sessionId);
    })();
    ctx.events.checkSessions(me.userId);
    return { success: true, message: "Password updated." };
  });
}
