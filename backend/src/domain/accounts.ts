// Account records: reading users, the profile shapes the client merges over its token-built user,
// the sign-in rules that depend only on the row (lock, deletion, state), the final step of a
// deletion once its grace period is over, and every change of the users row (registration,
// passwords, address confirmation, birth year, state, deletion, the authenticator and its
// recovery codes).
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
  onboarding_pending: 0 | 1;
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

// --- account changes ----------------------------------------------------------------------------

export const usernameTaken = (db: Database, username: string) => db.prepare("SELECT 1 FROM users WHERE username = ?").get(username) !== undefined;

export interface NewUser {
  id: string;
  email: string;
  username: string;
  displayName: string;
  passwordHash: string;
  birthYear: number | null;
  now: number;
  /** Made while the onboarding gate is on: the onboarding page first. */
  onboardingPending?: boolean;
}

/** A new, unverified account that still has the feature tour to see. */
export function insertUser(db: Database, user: NewUser): void {
  db.prepare(
    `INSERT INTO users (id, email, username, display_name, password_hash, email_verified, birth_year,
                        feature_tour_pending, onboarding_pending, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, 0, ?, 1, ?, ?, ?)`,
  ).run(user.id, user.email, user.username, user.displayName, user.passwordHash, user.birthYear, user.onboardingPending ? 1 : 0, user.now, user.now);
}

/** Stores a new hash of the same password, unless the password changed meanwhile. */
export function rehashPassword(db: Database, userId: string, oldHash: string, newHash: string): void {
  db.prepare("UPDATE users SET password_hash = ? WHERE id = ? AND password_hash = ?").run(newHash, userId, oldHash);
}

export function setPasswordHash(db: Database, userId: string, passwordHash: string, now: number): void {
  db.prepare("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?").run(passwordHash, now, userId);
}

/**
 * A password set through a reset link: the lock goes, and the address the link reached counts as
 * confirmed when it is still the account's. Every reset link of the user is spent with it.
 */
export function resetPassword(db: Database, userId: string, passwordHash: string, linkEmail: string, now: number): void {
  db.prepare(
    `UPDATE users SET password_hash = ?, failed_logins = 0, locked_until = NULL, updated_at = ?,
       email_verified = CASE WHEN email = ? THEN 1 ELSE email_verified END
     WHERE id = ?`,
  ).run(passwordHash, now, linkEmail, userId);
  db.prepare("DELETE FROM account_tokens WHERE user_id = ? AND purpose = 'reset_password'").run(userId);
}

export function markEmailVerified(db: Database, userId: string, now: number): void {
  db.prepare("UPDATE users SET email_verified = 1, updated_at = ? WHERE id = ?").run(now, userId);
}

export function finishFeatureTour(db: Database, userId: string, now: number): void {
  db.prepare("UPDATE users SET feature_tour_pending = 0, onboarding_pending = 0, updated_at = ? WHERE id = ?").run(now, userId);
}

/** Sets the account's first-run tour pending again (a development switch). */
export function restartFeatureTour(db: Database, userId: string, now: number): void {
  db.prepare("UPDATE users SET feature_tour_pending = 1, updated_at = ? WHERE id = ?").run(now, userId);
}

export function setBirthYear(db: Database, userId: string, birthYear: number, now: number): void {
  db.prepare("UPDATE users SET birth_year = ?, updated_at = ? WHERE id = ?").run(birthYear, now, userId);
}

/** A birth year under the minimum age: stored, and the account disabled for it. */
export function disableUnderage(db: Database, userId: string, birthYear: number, now: number): void {
  db.prepare(
    `UPDATE users SET birth_year = ?, account_state = 'disabled', disabled_reason = 'underage', updated_at = ?
     WHERE id = ?`,
  ).run(birthYear, now, userId);
}

export function setAccountState(db: Database, userId: string, state: string, reason: string | null, now: number): void {
  db.prepare("UPDATE users SET account_state = ?, disabled_reason = ?, updated_at = ? WHERE id = ?").run(state, reason, now, userId);
}

export function scheduleDeletion(db: Database, userId: string, hardDeleteAt: number, reason: string | null, now: number): void {
  db.prepare(
    `UPDATE users SET deletion_requested_at = ?, hard_delete_at = ?, deletion_reason = ?, updated_at = ?
     WHERE id = ?`,
  ).run(now, hardDeleteAt, reason, now, userId);
}

export function cancelDeletion(db: Database, userId: string, now: number): void {
  db.prepare(
    `UPDATE users SET deletion_requested_at = NULL, hard_delete_at = NULL, deletion_reason = NULL,
       updated_at = ? WHERE id = ?`,
  ).run(now, userId);
}

/** Of the given ids, those of banned accounts. */
export function bannedUserIds(db: Database, ids: string[]): Set<string> {
  if (ids.length === 0) return new Set();
  const rows = db.prepare(`SELECT id FROM users WHERE banned_at IS NOT NULL AND id IN (${ids.map(() => "?").join(", ")})`).all(...ids) as {
    id: string;
  }[];
  return new Set(rows.map((row) => row.id));
}

// --- authenticator ------------------------------------------------------------------------------

export function setPendingTotpSecret(db: Database, userId: string, sealed: string, now: number): void {
  db.prepare("UPDATE users SET totp_pending_secret = ?, updated_at = ? WHERE id = ?").run(sealed, now, userId);
}

export function confirmTotp(db: Database, userId: string, now: number): void {
  db.prepare("UPDATE users SET totp_secret = totp_pending_secret, totp_pending_secret = NULL, updated_at = ? WHERE id = ?").run(now, userId);
}

/** Turns the authenticator off; its recovery codes go with it. */
export function disableTotp(db: Database, userId: string, now: number): void {
  db.transaction(() => {
    db.prepare(
      `UPDATE users SET totp_secret = NULL, totp_pending_secret = NULL, totp_last_step = NULL, updated_at = ?
       WHERE id = ?`,
    ).run(now, userId);
    db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").run(userId);
  })();
}

/** Remembers the authenticator step last accepted (enrolment: no other secret is enabled). */
export function setTotpStep(db: Database, userId: string, step: number): void {
  db.prepare("UPDATE users SET totp_last_step = ? WHERE id = ?").run(step, userId);
}

/**
 * Moves the accepted step forward; false when that step or a later one was already accepted
 * (conditional in SQL, so two requests with the same code cannot both pass).
 */
export function advanceTotpStep(db: Database, userId: string, step: number): boolean {
  return (
    db.prepare("UPDATE users SET totp_last_step = ? WHERE id = ? AND (totp_last_step IS NULL OR totp_last_step < ?)").run(step, userId, step)
      .changes > 0
  );
}

/** Spends a recovery code by its digest; false when the user has no such code. */
export function spendRecoveryCode(db: Database, userId: string, digest: string): boolean {
  return db.prepare("DELETE FROM recovery_codes WHERE user_id = ? AND code_hash = ?").run(userId, digest).changes > 0;
}

/** Replaces the user's recovery codes with these digests. */
export function storeRecoveryCodes(db: Database, userId: string, digests: string[], now: number): void {
  db.transaction(() => {
    db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").run(userId);
    const insert = db.prepare("INSERT INTO recovery_codes (user_id, code_hash, created_at) VALUES (?, ?, ?)");
    for (const digest of digests) insert.run(userId, digest, now);
  })();
}

export const recoveryCodeCount = (db: Database, userId: string) =>
  (db.prepare("SELECT COUNT(*) AS n FROM recovery_codes WHERE user_id = ?").get(userId) as { n: number }).n;
