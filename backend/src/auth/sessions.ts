// Sessions and their refresh tokens. A sign-in opens a session with one refresh token; each
// refresh rotates it (the old one is marked, the new one stored). Presenting a token rotated
// moments ago is the ordinary race of two windows refreshing together and answers
// REFRESH_TOKEN_RACE; presenting one rotated longer ago means it was copied, and the whole session
// is revoked. All of it runs inside SQLite transactions on one connection, so two refreshes of
// the same token are strictly ordered.
import type { FastifyRequest } from "fastify";
import type { AppContext } from "../context.js";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { findUserById, ownProfile, type UserRow } from "../domain/accounts.js";
import { newOpaqueToken, signAccessToken, tokenDigest, type Aal } from "./tokens.js";

export interface ClientMeta {
  userAgent: string;
  ipAddress: string;
}

export function clientMeta(request: FastifyRequest): ClientMeta {
  const agent = request.headers["user-agent"];
  return { userAgent: typeof agent === "string" ? agent.slice(0, 512) : "", ipAddress: request.ip ?? "" };
}

export interface SessionRow {
  id: string;
  user_id: string;
  aal: Aal;
  user_agent: string;
  ip_address: string;
  country: string;
  created_at: number;
  last_active_at: number;
  revoked_at: number | null;
  revoked_reason: string | null;
}

export function findSession(db: Database, id: string): SessionRow | undefined {
  return db.prepare("SELECT * FROM sessions WHERE id = ?").get(id) as SessionRow | undefined;
}

function storeRefreshToken(db: Database, sessionId: string, ttlMs: number, now: number): string {
  const token = newOpaqueToken();
  db.prepare(
    "INSERT INTO refresh_tokens (token_hash, session_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
  ).run(tokenDigest(token), sessionId, now, now + ttlMs);
  return token;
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
  const refreshToken = ctx.db.transaction(() => {
    // Ended sessions are kept a while so their tokens answer SESSION_REVOKED, then dropped.
    ctx.db
      .prepare("DELETE FROM sessions WHERE user_id = ? AND revoked_at IS NOT NULL AND revoked_at < ?")
      .run(user.id, now - ctx.config.auth.refreshTokenTtlMs);
    ctx.db
      .prepare(
        `INSERT INTO sessions (id, user_id, aal, user_agent, ip_address, created_at, last_active_at)
         VALUES (?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(sessionId, user.id, aal, meta.userAgent, meta.ipAddress, now, now);
    return storeRefreshToken(ctx.db, sessionId, ctx.config.auth.refreshTokenTtlMs, now);
  })();
  return tokenAnswer(ctx, user, sessionId, aal, refreshToken, now);
}

export type RefreshRefusal = { status: number; code: string; message: string };

interface TokenRow {
  token_hash: string;
  session_id: string;
  expires_at: number;
  rotated_at: number | null;
}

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
      const row = db
        .prepare("SELECT * FROM refresh_tokens WHERE token_hash = ?")
        .get(tokenDigest(presented)) as TokenRow | undefined;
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

      db.prepare("UPDATE refresh_tokens SET rotated_at = ? WHERE token_hash = ?").run(now, row.token_hash);
      // Rotated tokens are only needed until they would have expired anyway.
      db.prepare("DELETE FROM refresh_tokens WHERE session_id = ? AND expires_at <= ?").run(session.id, now);
      db.prepare(
        "UPDATE sessions SET last_active_at = ?, ip_address = ?, user_agent = CASE WHEN ? = '' THEN user_agent ELSE ? END WHERE id = ?",
      ).run(now, meta.ipAddress, meta.userAgent, meta.userAgent, session.id);
      const refreshToken = storeRefreshToken(db, session.id, refreshTokenTtlMs, now);
      return { user, session, refreshToken };
    })
    .immediate();
  if (endedFor !== null) ctx.events.checkSessions(endedFor);
  if ("code" in outcome) return outcome;
  return tokenAnswer(ctx, outcome.user, outcome.session.id, outcome.session.aal, outcome.refreshToken, now);
}

export function revokeSession(db: Database, sessionId: string, reason: string, now: number = Date.now()): boolean {
  const result = db
    .prepare("UPDATE sessions SET revoked_at = ?, revoked_reason = ? WHERE id = ? AND revoked_at IS NULL")
    .run(now, reason, sessionId);
  return result.changes > 0;
}

/** Signs a user out everywhere (but `keep`, when given); returns how many sessions ended. */
export function revokeUserSessions(
  db: Database,
  userId: string,
  reason: string,
  now: number = Date.now(),
  keep?: string,
): number {
  const ids = db
    .prepare("SELECT id FROM sessions WHERE user_id = ? AND revoked_at IS NULL AND id IS NOT ?")
    .all(userId, keep ?? null) as { id: string }[];
  for (const { id } of ids) revokeSession(db, id, reason, now);
  return ids.length;
}

/** Sessions that can still refresh, as the sessions list shows them. */
export function liveSessions(db: Database, userId: string, now: number = Date.now()): SessionRow[] {
  return db
    .prepare(
      `SELECT s.* FROM sessions s
       WHERE s.user_id = ? AND s.revoked_at IS NULL
         AND EXISTS (SELECT 1 FROM refresh_tokens t
                     WHERE t.session_id = s.id AND t.rotated_at IS NULL AND t.expires_at > ?)
       ORDER BY s.created_at DESC`,
    )
    .all(userId, now) as SessionRow[];
}
