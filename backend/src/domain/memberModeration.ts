// Rows of member moderation: a member's time-out, the moderation log, what a user calls a friend,
// platform reports of users, and a member's own server nickname and tag.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";

/** The end of the member's time-out while one runs, else null. */
export function activeTimeoutUntil(db: Database, serverId: string, userId: string, now: number = Date.now()): number | null {
  const row = db.prepare("SELECT timeout_until FROM server_members WHERE server_id = ? AND user_id = ?").get(serverId, userId) as
    | { timeout_until: number | null }
    | undefined;
  const until = row?.timeout_until ?? null;
  return until !== null && until > now ? until : null;
}

export function setTimeoutUntil(db: Database, serverId: string, userId: string, until: number | null): void {
  db.prepare("UPDATE server_members SET timeout_until = ? WHERE server_id = ? AND user_id = ?").run(until, serverId, userId);
}

export function logModeration(
  db: Database,
  entry: { serverId: string; actorId: string; targetId: string; action: string; reason?: string; details?: Record<string, unknown> },
  now: number,
): void {
  db.prepare(
    "INSERT INTO moderation_log (id, server_id, actor_id, target_id, action, reason, details, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
  ).run(newId(now), entry.serverId, entry.actorId, entry.targetId, entry.action, entry.reason ?? "", JSON.stringify(entry.details ?? {}), now);
}

export interface ModerationLogRow {
  actor_id: string;
  target_id: string;
  action: string;
  reason: string;
  created_at: number;
}

export function moderationLog(db: Database, serverId: string): ModerationLogRow[] {
  return db
    .prepare("SELECT actor_id, target_id, action, reason, created_at FROM moderation_log WHERE server_id = ? ORDER BY created_at, rowid")
    .all(serverId) as ModerationLogRow[];
}

export function setMemberNickname(db: Database, serverId: string, userId: string, nickname: string): void {
  db.prepare("UPDATE server_members SET nickname = ? WHERE server_id = ? AND user_id = ?").run(nickname || null, serverId, userId);
}

export function setMemberTagId(db: Database, serverId: string, userId: string, tagId: string | null): void {
  db.prepare("UPDATE server_members SET server_tag_id = ? WHERE server_id = ? AND user_id = ?").run(tagId, serverId, userId);
}

export interface ServerTagRow {
  id: string;
  name: string;
  color: string;
  emoji: string;
  icon_url: string;
  position: number;
}

export function serverTagRows(db: Database, serverId: string): ServerTagRow[] {
  return db
    .prepare("SELECT id, name, color, emoji, icon_url, position FROM server_tags WHERE server_id = ? ORDER BY position, id")
    .all(serverId) as ServerTagRow[];
}

export function saveFriendNickname(db: Database, userId: string, friendId: string, nickname: string, now: number): void {
  if (nickname === "") db.prepare("DELETE FROM friend_nicknames WHERE user_id = ? AND friend_id = ?").run(userId, friendId);
  else {
    db.prepare(
      "INSERT INTO friend_nicknames (user_id, friend_id, nickname, updated_at) VALUES (?, ?, ?, ?) " +
        "ON CONFLICT (user_id, friend_id) DO UPDATE SET nickname = excluded.nickname, updated_at = excluded.updated_at",
    ).run(userId, friendId, nickname, now);
  }
}

export function friendNickname(db: Database, userId: string, friendId: string): string | null {
  const row = db.prepare("SELECT nickname FROM friend_nicknames WHERE user_id = ? AND friend_id = ?").get(userId, friendId) as
    | { nickname: string }
    | undefined;
  return row?.nickname ?? null;
}

export function storePlatformReport(
  db: Database,
  report: { reporterId: string; targetId: string; category: string; description: string },
  now: number,
): string {
  const id = newId(now);
  db.prepare("INSERT INTO platform_reports (id, reporter_id, target_id, category, description, created_at) VALUES (?, ?, ?, ?, ?, ?)").run(
    id,
    report.reporterId,
    report.targetId,
    report.category,
    report.description,
    now,
  );
  return id;
}

export function platformReportsAbout(db: Database, targetId: string): { reporter_id: string; category: string; description: string }[] {
  return db.prepare("SELECT reporter_id, category, description FROM platform_reports WHERE target_id = ? ORDER BY created_at").all(targetId) as {
    reporter_id: string;
    category: string;
    description: string;
  }[];
}
