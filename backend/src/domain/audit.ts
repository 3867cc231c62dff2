// The server's audit log writer: every administrative change is recorded here, by the route
// that made it, after the change itself succeeded.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";

export interface AuditChange {
  key: string;
  old_value?: unknown;
  new_value?: unknown;
}

export interface AuditEntryInput {
  serverId: string;
  actorId: string | null;
  /** Lower-case identifier with underscores, e.g. "member_kick", "role_update". */
  action: string;
  targetType?: string | null;
  targetId?: string | null;
  targetName?: string | null;
  reason?: string | null;
  changes?: AuditChange[];
  details?: Record<string, unknown> | string | null;
}

export function recordAuditEntry(db: Database, entry: AuditEntryInput, now: number = Date.now()): string {
  const id = newId(now);
  db.prepare(
    `INSERT INTO audit_log (id, server_id, actor_id, action, target_type, target_id, target_name, reason, changes, details, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    id,
    entry.serverId,
    entry.actorId,
    entry.action,
    entry.targetType ?? null,
    entry.targetId ?? null,
    entry.targetName ?? null,
    entry.reason ?? null,
    entry.changes && entry.changes.length > 0 ? JSON.stringify(entry.changes) : null,
    entry.details == null ? null : typeof entry.details === "string" ? entry.details : JSON.stringify(entry.details),
    now,
  );
  return id;
}

interface AuditRow {
  id: string;
  actor_id: string | null;
  action: string;
  target_type: string | null;
  target_id: string | null;
  target_name: string | null;
  reason: string | null;
  changes: string | null;
  details: string | null;
  created_at: number;
  actor_name: string | null;
  actor_username: string | null;
  actor_avatar: string | null;
  target_user_name: string | null;
  channel_name: string | null;
}

export interface AuditQuery {
  limit: number;
  page: number;
  /** Matched, ignoring case, against the action, the names of actor and target, and the reason. */
  search?: string;
  action?: string;
}

const parsed = (text: string | null): unknown => {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
};

/** One page of a server's audit log, newest first, with the names of actors and targets. */
export function auditLogPage(db: Database, serverId: string, query: AuditQuery) {
  const where = ["a.server_id = ?"];
  const params: unknown[] = [serverId];
  if (query.action) {
    where.push("a.action = ?");
    params.push(query.action);
  }
  const search = query.search?.trim().toLowerCase();
  if (search) {
    const like = `%${search.replace(/[\\%_]/g, "\\$&")}%`;
    where.push(
      `(lower(a.action) LIKE ? ESCAPE '\\' OR lower(coalesce(a.target_name, '')) LIKE ? ESCAPE '\\'
        OR lower(coalesce(a.reason, '')) LIKE ? ESCAPE '\\' OR lower(coalesce(u.display_name, '')) LIKE ? ESCAPE '\\'
        OR lower(coalesce(u.username, '')) LIKE ? ESCAPE '\\' OR lower(coalesce(t.display_name, '')) LIKE ? ESCAPE '\\')`,
    );
    params.push(like, like, like, like, like, like);
  }
  const from = `FROM audit_log a
    LEFT JOIN users u ON u.id = a.actor_id
    LEFT JOIN user_profiles p ON p.user_id = a.actor_id
    LEFT JOIN users t ON a.target_type = 'user' AND t.id = a.target_id
    LEFT JOIN channels c ON a.target_type = 'channel' AND c.id = a.target_id
    WHERE ${where.join(" AND ")}`;
  const total = (db.prepare(`SELECT COUNT(*) AS n ${from}`).get(...params) as { n: number }).n;
  const rows = db
    .prepare(
      `SELECT a.*, u.display_name AS actor_name, u.username AS actor_username, p.avatar_url AS actor_avatar,
         t.display_name AS target_user_name, c.name AS channel_name
       ${from} ORDER BY a.created_at DESC, a.id DESC LIMIT ? OFFSET ?`,
    )
    .all(...params, query.limit, (query.page - 1) * query.limit) as AuditRow[];
  return {
    total,
    pages: Math.max(1, Math.ceil(total / query.limit)),
    logs: rows.map((row) => ({
      log_id: row.id,
      action: row.action,
      actor_id: row.actor_id,
      actor_name: row.actor_name ?? "",
      actor_username: row.actor_username ?? "",
      actor_avatar: row.actor_avatar ?? "",
      target_type: row.target_type ?? "",
      target_id: row.target_id,
      target_name: row.target_name ?? "",
      resolved: { target_user_name: row.target_user_name ?? "", channel_name: row.channel_name ?? "" },
      timestamp: new Date(row.created_at).toISOString(),
      reason: row.reason ?? "",
      changes: (parsed(row.changes) as AuditChange[] | null) ?? [],
      details: parsed(row.details),
    })),
  };
}

/** The changes between two records, one per key whose value differs. */
export function auditChanges(before: Record<string, unknown>, after: Record<string, unknown>, keys: readonly string[]): AuditChange[] {
  return keys
    .filter((key) => JSON.stringify(before[key]) !== JSON.stringify(after[key]))
    .map((key) => ({ key, old_value: before[key], new_value: after[key] }));
}
