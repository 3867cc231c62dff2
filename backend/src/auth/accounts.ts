// Account records: reading users, the profile shapes the client merges over its token-built user,
// the sign-in rules that depend only on the row (lock, deletion, state), and the final step of a
// deletion once its grace period is over.
import type { AuthConfig } from "../config.js";
import type { Database } from "../db/database.js";
import { HttpError } from "../errors.js";

export interface UserRow {
  id: string;
  email: string;
  username: string;
  display_name: string;
  password_hash: string;
  email_verified: 0 | 1;
  created_at: number;
  updated_at: number;
  account_state: "active" | "pending_review" | "disabled" | "deleted";
  disabled_reason: string | null;
  banned_at: number | null;
  birth_year: number | null;
  feature_tour_pending: 0 | 1;
  failed_logins: number;
  locked_until: number | null;
  totp_secret: string | null;
  totp_pending_secret: string | null;
  totp_last_step: number | null;
  deletion_requested_at: number | null;
  hard_delete_at: number | null;
  deletion_reason: string | null;
}

export function findUserById(db: Database, id: string): UserRow | undefined {
  return db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
}

/** Case-insensitive (the column is NOCASE); surrounding spaces are not part of an address. */
export function findUserByEmail(db: Database, email: string): UserRow | undefined {
  return db.prepare("SELECT * FROM users WHERE email = ?").get(email.trim()) as UserRow | undefined;
}

export function findUserByUsername(db: Database, username: string): UserRow | undefined {
  return db.prepare("SELECT * FROM users WHERE username = ?").get(username.trim()) as UserRow | undefined;
}

/** Milliseconds since the epoch as the ISO text the client reads, or null. */
export function isoTime(ms: number | null): string | null {
  return ms === null ? null : new Date(ms).toISOString();
}

/** What anyone may see of a user. */
export function publicProfile(user: UserRow) {
  return {
    id: user.id,
    $id: user.id,
    name: user.display_name,
    username: user.username,
    avatarUrl: "",
    bannerUrl: "",
    bio: "",
    customStatus: "",
    pronouns: "",
    isBot: false,
    createdAt: isoTime(user.created_at),
    isBanned: user.banned_at !== null,
    bannedAt: isoTime(user.banned_at),
  };
}

/** The signed-in user's own record: the public one plus the address and its state. */
export function ownProfile(user: UserRow) {
  return {
    ...publicProfile(user),
    email: user.email,
    emailVerified: user.email_verified === 1,
    emailVerification: user.email_verified === 1,
  };
}

export function isPendingDeletion(user: UserRow): boolean {
  return user.hard_delete_at !== null;
}

export function isLocked(user: UserRow, now: number): boolean {
  return user.locked_until !== null && user.locked_until > now;
}

export function lockedError(lockedUntil: number, now: number): HttpError {
  const retryAfter = Math.max(1, Math.ceil((lockedUntil - now) / 1000));
  return new HttpError(
    423,
    "ACCOUNT_LOCKED",
    "Too many failed sign-in attempts. The account is locked for a while; try again later.",
    { "Retry-After": String(retryAfter) },
    { lockedUntil: isoTime(lockedUntil), retryAfter },
  );
}

/**
 * Counts a failed password or code. Reaching the threshold locks the account for the lock time
 * and starts the count again; the answer is the lock's end then, else null.
 */
export function recordFailedSignIn(
  db: Database,
  userId: string,
  config: Pick<AuthConfig, "lockThreshold" | "lockDurationMs">,
  now: number,
): number | null {
  // Incremented in SQL: several wrong attempts may be checked at the same time.
  const row = db
    .prepare("UPDATE users SET failed_logins = failed_logins + 1 WHERE id = ? RETURNING failed_logins")
    .get(userId) as { failed_logins: number } | undefined;
  if (!row || row.failed_logins < config.lockThreshold) return null;
  const until = now + config.lockDurationMs;
  db.prepare("UPDATE users SET failed_logins = 0, locked_until = ? WHERE id = ?").run(until, userId);
  return until;
}

export function clearFailedSignIns(db: Database, userId: string): void {
  db.prepare("UPDATE users SET failed_logins = 0, locked_until = NULL WHERE id = ?").run(userId);
}

/**
 * The end of a deletion: the row stays (messages and other records keep pointing at it) but
 * every personal detail and credential goes, and the account can never sign in again.
 */
export function anonymiseUser(db: Database, userId: string, now: number): void {
  db.transaction(() => {
    db.prepare(
      `UPDATE users SET email = 'deleted-' || id || '@deleted.invalid', username = 'deleted-' || id,
         display_name = 'Deleted User', password_hash = '!', email_verified = 0,
         account_state = 'deleted', disabled_reason = NULL, birth_year = NULL,
         failed_logins = 0, locked_until = NULL, totp_secret = NULL, totp_pending_secret = NULL,
         totp_last_step = NULL, deletion_reason = NULL, hard_delete_at = NULL, updated_at = ?
       WHERE id = ?`,
    ).run(now, userId);
    db.prepare("DELETE FROM sessions WHERE user_id = ?").run(userId);
    db.prepare("DELETE FROM account_tokens WHERE user_id = ?").run(userId);
    db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").run(userId);
    db.prepare("DELETE FROM server_members WHERE user_id = ?").run(userId);
  })();
}

/** Finishes every deletion whose grace period is over; returns how many. */
export function purgeDeletedAccounts(db: Database, now: number): number {
  const due = db
    .prepare("SELECT id FROM users WHERE hard_delete_at IS NOT NULL AND hard_delete_at <= ?")
    .all(now) as { id: string }[];
  for (const { id } of due) anonymiseUser(db, id, now);
  return due.length;
}
