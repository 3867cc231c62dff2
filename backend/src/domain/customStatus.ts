// The presence status a user picks (online, idle, do not disturb, invisible) and the custom text
// and emoji beside their name. The user's own windows always see what was picked; everyone else
// sees an invisible user, or one without a live connection, as offline and without text.
import type { Database } from "../db/database.js";

export const STATUS_TYPES = ["online", "idle", "dnd", "invisible"] as const;
export type StatusType = (typeof STATUS_TYPES)[number];

/** Longest custom text, in characters as the user counts them (code points). */
export const STATUS_TEXT_MAX = 128;
export const STATUS_EMOJI_MAX = 64;

export interface CustomStatus {
  statusType: StatusType;
  statusText: string;
  statusEmoji: string;
}

/** What others are told: "offline" is never stored, only shown. */
export interface SeenStatus {
  statusType: StatusType | "offline";
  statusText: string;
  statusEmoji: string;
  isOnline: boolean;
}

export const DEFAULT_STATUS: CustomStatus = { statusType: "online", statusText: "", statusEmoji: "" };

interface StatusRow {
  status_type: StatusType;
  status_text: string;
  status_emoji: string;
}

export function loadCustomStatus(db: Database, userId: string): CustomStatus {
  const row = db
    .prepare("SELECT status_type, status_text, status_emoji FROM user_custom_status WHERE user_id = ?")
    .get(userId) as StatusRow | undefined;
  if (!row) return { ...DEFAULT_STATUS };
  return { statusType: row.status_type, statusText: row.status_text, statusEmoji: row.status_emoji };
}

export function saveCustomStatus(db: Database, userId: string, status: CustomStatus, now: number): void {
  db.prepare(
    `INSERT INTO user_custom_status (user_id, status_type, status_text, status_emoji, updated_at) VALUES (?, ?, ?, ?, ?)
     ON CONFLICT (user_id) DO UPDATE SET status_type = excluded.status_type, status_text = excluded.status_text,
       status_emoji = excluded.status_emoji, updated_at = excluded.updated_at`,
  ).run(userId, status.statusType, status.statusText, status.statusEmoji, now);
}

/** The user's status as their own windows show it. */
export function ownStatus(status: CustomStatus): SeenStatus {
  return { ...status, isOnline: status.statusType !== "invisible" };
}

/** The user's status as others see it, given whether the user has a live connection. */
export function seenStatus(status: CustomStatus, connected: boolean): SeenStatus {
  if (status.statusType === "invisible" || !connected) {
    return { statusType: "offline", statusText: "", statusEmoji: "", isOnline: false };
  }
  return { ...status, isOnline: true };
}

/** Everyone who shares a server with the user (the user excluded): they see the user's presence. */
export function presenceAudience(db: Database, userId: string): string[] {
  const rows = db
    .prepare(
      `SELECT DISTINCT other.user_id FROM server_members mine
       JOIN server_members other ON other.server_id = mine.server_id
       WHERE mine.user_id = ? AND other.user_id <> ?`,
    )
    .all(userId, userId) as { user_id: string }[];
  return rows.map((row) => row.user_id);
}
