// Sign-in sessions and their refresh tokens as stored: opening a session, looking tokens up by
// digest, rotating them, revoking sessions, and the live ones a user sees. The flows around them
// (token answers, the refresh race) are in auth/sessions.ts.
import type { Database } from "../db/database.js";
import { newOpaqueToken, tokenDigest, type Aal } from "../auth/tokens.js";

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

export interface RefreshTokenRow {
  token_hash: string;
  session_id: string;
  expires_at: number;
  rotated_at: number | null;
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

export interface NewSession {
  id: string;
  userId: string;
  aal: Aal;
  userAgent: string;
  ipAddress: string;
}

/** Opens a session with its first refresh token (answered in clear, stored as a digest). */
export function insertSession(db: Database, session: NewSession, refreshTtlMs: number, now: number): string {
  return db.transaction(() => {
    // Ended sessions are kept a while so their tokens answer SESSION_REVOKED, then dropped.
    db.prepare("DELETE FROM sessions WHERE user_id = ? AND revoked_at IS NOT NULL AND revoked_at < ?").run(session.userId, now - refreshTtlMs);
    db.prepare(
      `INSERT INTO sessions (id, user_id, aal, user_agent, ip_address, created_at, last_active_at)
       VALUES (?, ?, ?, ?, ?, ?, ?)`,
    ).run(session.id, session.userId, session.aal, session.userAgent, session.ipAddress, now, now);
    return storeRefreshToken(db, session.id, refreshTtlMs, now);
  })();
}

export function findRefreshToken(db: Database, digest: string): RefreshTokenRow | undefined {
  return db.prepare("SELECT * FROM refresh_tokens WHERE token_hash = ?").get(digest) as RefreshTokenRow | undefined;
}

/**
 * Marks a refresh token rotated and stores its successor; the session is marked active from the
 * client's address (and agent, when it sent one). Answers the new token in clear.
 */
export function rotateRefreshToken(
  db: Database,
  tokenHash: string,
  sessionId: string,
  meta: { userAgent: string; ipAddress: string },
  refreshTtlMs: number,
  now: number,
): string {
  db.prepare("UPDATE refresh_tokens SET rotated_at = ? WHERE token_hash = ?").run(now, tokenHash);
  // Rotated tokens are only needed until they would have expired anyway.
  db.prepare("DELETE FROM refresh_tokens WHERE session_id = ? AND expires_at <= ?").run(sessionId, now);
  db.prepare(
    "UPDATE sessions SET last_active_at = ?, ip_address = ?, user_agent = CASE WHEN ? = '' THEN user_agent ELSE ? END WHERE id = ?",
  ).run(now, meta.ipAddress, meta.userAgent, meta.userAgent, sessionId);
  return storeRefreshToken(db, sessionId, refreshTtlMs, now);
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
