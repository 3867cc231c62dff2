// Authentication family, sign-in side: register, login (with its second step), refresh,
// sign-out of one or every session, the sessions list, the account status and the captcha
// configuration. Answers are the shapes the client's session module reads; see docs/auth.md.
import type { FastifyInstance } from "fastify";
import { issueAccountToken } from "../domain/accountTokens.js";
import {
  anonymiseUser,
  clearFailedSignIns,
  findUserByEmail,
  findUserById,
  finishFeatureTour,
  insertUser,
  isLocked,
  isoTime,
  lockedError,
  recordFailedSignIn,
  rehashPassword,
  usernameTaken,
  type UserRow,
} from "../domain/accounts.js";
import { isUnderage, readBirthYear, underageError } from "../auth/birth-year.js";
import { authOf, requireAuth, restrictionError } from "../auth/require-auth.js";
import { checkSecondFactor, hasTotp } from "../auth/second-factor.js";
import {
  clientMeta,
  findSession,
  liveSessions,
  refreshSession,
  revokeSession,
  revokeUserSessions,
  startSession,
} from "../auth/sessions.js";
import type { Aal } from "../auth/tokens.js";
import type { AppContext } from "../context.js";
import { newId } from "../db/ids.js";
import { HttpError } from "../errors.js";
import { requireMailDelivery } from "../mail.js";
import {
  badRequest,
  bodyOf,
  optionalText,
  requiredEmail,
  requiredNewPassword,
  requiredPassword,
  requiredText,
} from "./input.js";
import { sendVerificationMail } from "./mails.js";

export const USERNAME_PATTERN = /^[A-Za-z0-9_-]{3,20}$/;
export const DISPLAY_NAME_MAX = 32;
const TOKEN_MAX_LENGTH = 512;

const invalidCredentials = () => new HttpError(401, "INVALID_CREDENTIALS", "Invalid email or password.");

export function authRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db, config } = ctx;
  const limits = config.auth.rateLimits;

  app.get("/api/auth/captcha-config", async () => ({ enabled: false, siteKey: "", enforcement: "off" }));

  app.post("/api/auth/register", async (request, reply) => {
    ctx.auth.limiter.consume(limits.register, `register:${request.ip}`);
    const fields = bodyOf(request);
    const now = Date.now();
    const email = requiredEmail(fields);
    const username = requiredText(fields, "username", 64).trim();
    if (!USERNAME_PATTERN.test(username)) {
      throw badRequest(
        "Username must be 3 to 20 characters: letters, numbers, underscores and hyphens.",
        "INVALID_USERNAME",
      );
    }
    const name = (optionalText(fields, "name", 256) ?? "").trim() || username;
    if (name.length > DISPLAY_NAME_MAX) {
      throw badRequest(`Display name must be at most ${DISPLAY_NAME_MAX} characters.`, "INVALID_NAME");
    }
    const password = requiredNewPassword(fields, "password");
    const birthYear = readBirthYear(fields.birthYear, now);
    if (isUnderage(birthYear, now)) throw underageError();
    const verify = config.auth.requireEmailVerification;
    if (verify) requireMailDelivery(ctx.auth.mailer);

    const passwordHash = await ctx.auth.hashPassword(password);
    const userId = newId(now);
    db.transaction(() => {
      if (findUserByEmail(db, email)) {
        throw new HttpError(409, "EMAIL_TAKEN", "An account with this email already exists.");
      }
      if (usernameTaken(db, username)) {
        throw new HttpError(409, "USERNAME_TAKEN", "Username is already taken.");
      }
      insertUser(db, { id: userId, email, username, displayName: name, passwordHash, birthYear, now, onboardingPending: config.auth.onboardingGate });
    }).immediate();
    const user = findUserById(db, userId)!;
    request.log.info({ userId }, "account registered");

    if (ctx.auth.mailer.available) sendVerificationMail(ctx, user, now);
    reply.status(201);
    if (verify) {
      return {
        success: true,
        userId,
        emailVerified: false,
        message: `Account created. We sent a verification link to ${email}: open it, then sign in.`,
      };
    }
    return startSession(ctx, user, "aal1", clientMeta(request), now);
  });

  app.post("/api/auth/login", async (request, reply) => {
    ctx.auth.limiter.consume(limits.login, `login:${request.ip}`);
    const fields = bodyOf(request);
    const email = requiredEmail(fields);
    const password = requiredPassword(fields, "password");
    const totpCode = optionalText(fields, "totpCode", 64)?.trim();
    let now = Date.now();

    let found = findUserByEmail(db, email);
    if (found && found.hard_delete_at !== null && found.hard_delete_at <= now) {
      anonymiseUser(db, found.id, now); // the grace period is over: finish the deletion now
      found = undefined;
    }
    if (found?.account_state === "deleted") found = undefined;
    if (found && isLocked(found, now)) throw lockedError(found.locked_until!, now);

    const matches = await ctx.auth.checkPassword(password, found?.password_hash ?? null);
    now = Date.now();
    if (!found) throw invalidCredentials();
    const failed = () => {
      const lockedUntil = recordFailedSignIn(db, found.id, config.auth, now);
      return lockedUntil === null ? null : lockedError(lockedUntil, now);
    };
    if (!matches) throw failed() ?? invalidCredentials();
    // Re-read: another request may have locked or changed the account while scrypt ran.
    let user: UserRow = findUserById(db, found.id)!;
    if (isLocked(user, now)) throw lockedError(user.locked_until!, now);

    let aal: Aal = "aal1";
    if (hasTotp(user)) {
      if (!totpCode) {
        return { success: false, requires2FA: true, userId: user.id, message: "Two-factor authentication required." };
      }
      if (!checkSecondFactor(ctx, user, totpCode, now)) {
        throw failed() ?? new HttpError(401, "INVALID_2FA_CODE", "That code is invalid.");
      }
      aal = "aal2";
    }
    clearFailedSignIns(db, user.id);
    if (ctx.auth.needsRehash(user.password_hash)) {
      const rehashed = await ctx.auth.hashPassword(password);
      rehashPassword(db, user.id, user.password_hash, rehashed);
    }
    user = findUserById(db, user.id)!;

    if (user.hard_delete_at !== null) {
      const restoreToken = issueAccountToken(db, "restore_account", user, config.auth.restoreTokenTtlMs, now, aal);
      throw new HttpError(403, "ACCOUNT_PENDING_DELETION", "This account is scheduled for deletion.", {}, {
        restoreToken,
        hardDeleteAt: isoTime(user.hard_delete_at),
      });
    }
    if (config.auth.requireEmailVerification && user.email_verified === 0) {
      throw new HttpError(403, "EMAIL_NOT_VERIFIED", "Please verify your email address before signing in.", {}, {
        email: user.email,
      });
    }
    // Accounts under review may sign in (they see the waiting page); disabled ones may not.
    if (user.account_state === "disabled") throw restrictionError(user)!;
    reply.status(200);
    return startSession(ctx, user, aal, clientMeta(request), now);
  });

  app.post("/api/auth/refresh", async (request) => {
    const refreshToken = requiredText(bodyOf(request), "refreshToken", TOKEN_MAX_LENGTH);
    const outcome = await refreshSession(ctx, refreshToken, clientMeta(request));
    if ("code" in outcome) throw new HttpError(outcome.status, outcome.code, outcome.message);
    return outcome;
  });

  // A client whose access token expired while it slept can still end its session.
  const signOutAuth = requireAuth(ctx, { allowRestricted: true, expiredGraceMs: config.auth.refreshTokenTtlMs });
  app.post("/api/auth/logout", { preHandler: signOutAuth }, async (request) => {
    const me = authOf(request);
    const sessionId = optionalText(bodyOf(request), "sessionId", 64);
    if (sessionId !== undefined && sessionId !== "" && sessionId !== me.sessionId) {
      throw new HttpError(403, "SESSION_MISMATCH", "That session id is not the one of this access token.");
    }
    revokeSession(db, me.sessionId, "logout");
    ctx.events.checkSessions(me.userId);
    return { success: true };
  });

  app.post("/api/auth/logout-all", { preHandler: signOutAuth }, async (request) => {
    const { userId } = authOf(request);
    const revoked = revokeUserSessions(db, userId, "logout_all");
    ctx.events.checkSessions(userId);
    return { success: true, revoked };
  });

  const sessionAuth = requireAuth(ctx, { allowRestricted: true });
  app.get("/api/auth/sessions", { preHandler: sessionAuth }, async (request) => {
    const me = authOf(request);
    return {
      success: true,
      sessions: liveSessions(db, me.userId).map((session) => ({
        sessionId: session.id,
        userAgent: session.user_agent,
        country: session.country,
        ipAddress: session.ip_address,
        createdAt: isoTime(session.created_at),
        lastActiveAt: isoTime(session.last_active_at),
        current: session.id === me.sessionId,
      })),
    };
  });

  app.delete<{ Params: { sessionId: string } }>(
    "/api/auth/sessions/:sessionId",
    { preHandler: sessionAuth },
    async (request) => {
      const me = authOf(request);
      const session = findSession(db, request.params.sessionId);
      // Another user's session is answered exactly like one that does not exist.
      if (!session || session.user_id !== me.userId || session.revoked_at !== null) {
        throw new HttpError(404, "SESSION_NOT_FOUND", "No such active session.");
      }
      revokeSession(db, session.id, "signed_out_remotely");
      ctx.events.checkSessions(me.userId);
      return { success: true };
    },
  );

  // An account made while the onboarding gate was on is answered with the gate's 403 until it
  // completes onboarding; the application root then shows the onboarding page.
  app.get("/api/auth/status", { preHandler: requireAuth(ctx) }, async (request) => {
    const { user } = authOf(request);
    if (user.onboarding_pending === 1) {
      throw new HttpError(403, "ONBOARDING_INCOMPLETE", "Finish onboarding first.", {}, { type: "onboarding_incomplete" });
    }
    return {
      success: true,
      emailVerified: user.email_verified === 1,
      featureTourPending: user.feature_tour_pending === 1,
      needsBirthYear: user.birth_year === null,
      totpEnabled: hasTotp(user),
    };
  });

  app.post("/api/auth/complete-onboarding", { preHandler: requireAuth(ctx) }, async (request) => {
    finishFeatureTour(db, authOf(request).userId, Date.now());
    return { success: true };
  });
}
