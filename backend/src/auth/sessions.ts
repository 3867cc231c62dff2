// Sessions and their refresh tokens. A sign-in opens a session with one refresh token; each
// refresh rotates it (the old one is marked, the new one stored). Presenting a token rotated
// moments ago is the ordinary race of two windows refreshing together and answers
// REFRESH_TOKEN_RACE; presenting one rotated longer ago means it was copied, and the whole session
// is revoked. All of it runs inside SQLite transactions on one connection, so two refreshes of
// the same token are strictly ordered.
import type { FastifyRequest } from "fastify";
import type { AppContext } from "../context.js";
import { newId } from "../db/ids.js";
import { findUserById, ownProfile, type UserRow } from "../domain/accounts.js";
import {
  findRefreshToken,
  findSession,
  insertSession,
  revokeSession,
  rotateRefreshToken,
  type SessionRow,
} from "../domain/sessions.js";
import { signAccessToken, tokenDigest, type Aal } from "./tokens.js";

export { findSession, liveSessions, revokeSession, revokeUserSessions, type SessionRow } from "../domain/sessions.js";

export interface ClientMeta {
  userAgent: string;
  ipAddress: string;
}

export function clientMeta(request: FastifyRequest): ClientMeta {
  const agent = request.headers["user-agent"];
  return { userAgent: typeof agent === "string" ? agent.slice(0, 512) : "", ipAddress: request.ip ?? "" };
}

/** The answer of every flow that signs someone in (login, second step, restore, refresh). */
export interface TokenAnswer {
  success: true;
  accessToken: string;
  refreshToken: string;
  sessionId: string;
  profile: ReturnType<typeof ownProfile>;
  emailVerified: boolean;
}

async function tokenAnswer(
  ctx: AppContext,
  user: UserRow,
  sessionId: string,
  aal: Aal,
  refreshToken: string,
  now: number,
): Promise<TokenAnswer> {
  const accessToken = await signAccessToken(
    ctx.auth.keys.jwt,
    { uid: user.id, email: user.email, username: user.username, aal, sid: sessionId },
    ctx.config.auth.accessTokenTtlMs,
    now,
  );
  return {
    success: true,
    accessToken,
    refreshToken,
    sessionId,
    profile: ownProfile(user),
    emailVerified: user.email_verified === 1,
  };
}

/** Opens a session for a user who just proved who they are. */
export async function startSession(
  ctx: AppContext,
  user: UserRow,
  aal: Aal,
  meta: ClientMeta,
  now: number = Date.now(),
): Promise<TokenAnswer> {
  const sessionId = newId(now);
  const refreshToken = insertSession(ctx.db, { id: sessionId, userId: user.id, aal, ...meta }, ctx.config.auth.refreshTokenTtlMs, now);
  return tokenAnswer(ctx, user, sessionId, aal, refreshToken, now);
}

export type RefreshRefusal = { status: number; code: string; message: string };

/** Rotates a refresh token; answers the new tokens or the refusal the client maps. */
export async function refreshSession(
  ctx: AppContext,
  presented: string,
  meta: ClientMeta,
  now: number = Date.now(),
): Promise<TokenAnswer | RefreshRefusal> {
  const { db } = ctx;
  const { refreshTokenTtlMs, refreshRaceWindowMs } = ctx.config.auth;
  // A refusal may end the session; its sockets are told once the change is committed.
  let endedFor: string | null = null;
  const outcome = db
    .transaction((): RefreshRefusal | { user: UserRow; session: SessionRow; refreshToken: string } => {
      const row = findRefreshToken(db, tokenDigest(presented));
      if (!row) return { status: 401, code: "INVALID_REFRESH_TOKEN", message: "Unknown refresh token" };
      const session = findSession(db, row.session_id);
      if (!session || session.revoked_at !== null) {
        return { status: 401, code: "SESSION_REVOKED", message: "This session has been signed out" };
      }
      if (row.rotated_at !== null) {
        if (now - row.rotated_at < refreshRaceWindowMs) {
          return {
            status: 409,
            code: "REFRESH_TOKEN_RACE",
            message: "This refresh token was just rotated by a parallel request",
          };
        }
        revokeSession(db, session.id, "refresh_token_reuse", now);
        endedFor = session.user_id;
        return {
          status: 401,
          code: "REFRESH_TOKEN_REVOKED",
          message: "This refresh token was already used; the session has been signed out",
        };
      }
      if (row.expires_at <= now) {
        revokeSession(db, session.id, "expired", now);
        endedFor = session.user_id;
        return { status: 401, code: "REFRESH_TOKEN_EXPIRED", message: "The session has expired" };
      }
      const user = findUserById(db, session.user_id);
      if (!user) return { status: 401, code: "USER_NOT_FOUND", message: "The account no longer exists" };
      if (user.account_state === "deleted" || user.hard_delete_at !== null) {
        return { status: 401, code: "ACCOUNT_DELETED", message: "The account has been deleted" };
      }
      if (user.account_state === "disabled") {
        return { status: 403, code: "ACCOUNT_DISABLED", message: "This account has been disabled" };
      }

      const refreshToken = rotateRefreshToken(db, row.token_hash, session.id, meta, refreshTokenTtlMs, now);
      return { user, session, refreshToken };
    })
    .immediate();
  if (endedFor !== null) ctx.events.checkSessions(endedFor);
  if ("code" in outcome) return outcome;
  return tokenAnswer(ctx, outcome.user, outcome.session.id, outcome.session.aal, outcome.refreshToken, now);
}
