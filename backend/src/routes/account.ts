// Account deletion and restoration. Deleting signs the account out everywhere and schedules the
// end after a grace period; signing in during it hands out a one-time restore token (only after
// every factor the account has was proven), which the restore endpoint turns into a session.
import type { FastifyInstance } from "fastify";
import { spendAccountToken } from "../domain/accountTokens.js";
import { cancelDeletion, findUserById, isoTime, scheduleDeletion } from "../domain/accounts.js";
import { ownedServers } from "../domain/servers.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import { clientMeta, revokeUserSessions, startSession } from "../auth/sessions.js";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, requiredPassword, requiredText } from "./input.js";

const DAY_MS = 86_400_000;
const REASON_MAX_LENGTH = 2000;

export function accountRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db, config } = ctx;

  app.post("/api/users/me/delete", { preHandler: requireAuth(ctx) }, async (request) => {
    const me = authOf(request);
    ctx.auth.limiter.consume(config.auth.rateLimits.login, `delete:${me.userId}`);
    const fields = bodyOf(request);
    const currentPassword = requiredPassword(fields, "currentPassword");
    const reason = optionalText(fields, "reason", REASON_MAX_LENGTH)?.trim() || null;
    if (!(await ctx.auth.checkPassword(currentPassword, me.user.password_hash))) {
      throw badRequest("Current password is incorrect.", "INVALID_CURRENT_PASSWORD");
    }
    const servers = ownedServers(db, me.userId);
    if (servers.length > 0) {
      throw new HttpError(
        409,
        "OWNS_SERVERS",
        "Transfer ownership of your servers or delete them before deleting your account.",
        {},
        { servers },
      );
    }
    const now = Date.now();
    const graceDays = config.auth.deletionGraceDays;
    const hardDeleteAt = now + graceDays * DAY_MS;
    db.transaction(() => {
      scheduleDeletion(db, me.userId, hardDeleteAt, reason, now);
      revokeUserSessions(db, me.userId, "account_deleted", now);
    })();
    ctx.events.checkSessions(me.userId);
    request.log.info({ userId: me.userId, hardDeleteAt }, "account deletion scheduled");
    return { success: true, hardDeleteAt: isoTime(hardDeleteAt), graceDays };
  });

  app.post("/api/users/me/restore", async (request) => {
    ctx.auth.limiter.consume(config.auth.rateLimits.login, `restore:${request.ip}`);
    const token = requiredText(bodyOf(request), "restoreToken", 512);
    const now = Date.now();
    const restored = db.transaction(() => {
      const lookup = spendAccountToken(db, "restore_account", token, now);
      if (!lookup.ok) return null;
      const user = findUserById(db, lookup.row.user_id);
      if (!user || user.hard_delete_at === null || user.hard_delete_at <= now) return null;
      cancelDeletion(db, user.id, now);
      return { user: findUserById(db, user.id)!, aal: lookup.row.aal ?? "aal1" };
    })();
    if (!restored) {
      throw new HttpError(
        400,
        "INVALID_RESTORE_TOKEN",
        "This restore link is invalid or has expired. Sign in again to restore your account.",
      );
    }
    request.log.info({ userId: restored.user.id }, "account restored");
    return startSession(ctx, restored.user, restored.aal, clientMeta(request), now);
  });
}
