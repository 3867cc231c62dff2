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
