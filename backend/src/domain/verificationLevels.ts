// What a server's verification level asks of a member before they may send in its channels:
// 1 a confirmed address; 2 also an account older than 5 minutes; 3 also an account older than
// 5 days and a membership older than 30 minutes.
import type { Database } from "../db/database.js";

const MINUTE_MS = 60_000;
const DAY_MS = 24 * 60 * MINUTE_MS;

export type VerificationShortfall = "email_not_verified" | "account_too_new" | "member_too_new";

export function verificationShortfall(db: Database, serverId: string, level: number, userId: string, now: number): VerificationShortfall | null {
  if (level <= 0) return null;
  const row = db
    .prepare(
      `SELECT u.email_verified, u.created_at, m.joined_at FROM users u
       JOIN server_members m ON m.user_id = u.id AND m.server_id = ? WHERE u.id = ?`,
    )
    .get(serverId, userId) as { email_verified: number; created_at: number; joined_at: number } | undefined;
  if (!row) return null;
  if (row.email_verified !== 1) return "email_not_verified";
  const minimumAge = level >= 3 ? 5 * DAY_MS : level === 2 ? 5 * MINUTE_MS : 0;
  if (now - row.created_at < minimumAge) return "account_too_new";
  if (level >= 3 && now - row.joined_at < 30 * MINUTE_MS) return "member_too_new";
  return null;
}
