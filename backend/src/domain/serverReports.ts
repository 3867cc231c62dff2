// Reports of users and messages to a server's moderators.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";

export const SERVER_REPORT_REASONS = ["spam", "harassment", "inappropriate", "other"] as const;
export type ServerReportReason = (typeof SERVER_REPORT_REASONS)[number];

export interface NewServerReport {
  serverId: string;
  reporterId: string;
  type: "user" | "message";
  targetUserId: string;
  messageId?: string;
  channelId?: string;
  reason: ServerReportReason;
  description: string;
  /** The reported message's record at the time of the report. */
  messageSnapshot?: unknown;
}

export interface ServerReportRow {
  id: string;
  server_id: string;
  reporter_id: string;
  type: "user" | "message";
  target_user_id: string;
  message_id: string | null;
  channel_id: string | null;
  reason: string;
  description: string;
  message_snapshot: string | null;
  status: string;
  created_at: number;
  resolved_by: string | null;
  resolved_at: number | null;
  resolution_action: string | null;
  resolution_note: string;
}

export function storeServerReport(db: Database, report: NewServerReport, now: number): string {
  const id = newId(now);
  db.prepare(
    `INSERT INTO server_reports
       (id, server_id, reporter_id, type, target_user_id, message_id, channel_id, reason, description, message_snapshot, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    id,
    report.serverId,
    report.reporterId,
    report.type,
    report.targetUserId,
    report.messageId ?? null,
    report.channelId ?? null,
    report.reason,
    report.description,
    report.messageSnapshot === undefined ? null : JSON.stringify(report.messageSnapshot),
    now,
  );
  return id;
}

export const serverReportRows = (db: Database, serverId: string) =>
  db.prepare("SELECT * FROM server_reports WHERE server_id = ? ORDER BY created_at, id").all(serverId) as ServerReportRow[];

export const REPORT_RESOLUTIONS = ["dismiss", "warn", "delete_message", "kick", "ban"] as const;
export type ReportResolution = (typeof REPORT_RESOLUTIONS)[number];

const iso = (ms: number | null) => (ms === null ? null : new Date(ms).toISOString());

function snapshotOf(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** A report as the queue shows it; a stored 'open' reads as pending. */
export function serverReportRecord(row: ServerReportRow) {
  return {
    report_id: row.id,
    report_type: row.type,
    status: row.status === "open" ? "pending" : row.status,
    reason: row.reason,
    description: row.description,
    reporter_id: row.reporter_id,
    target_user_id: row.target_user_id,
    target_channel_id: row.channel_id,
    target_message_id: row.message_id,
    message_snapshot: snapshotOf(row.message_snapshot),
    timestamp: iso(row.created_at),
    resolved_by: row.resolved_by,
    resolved_at: iso(row.resolved_at),
    resolution_action: row.resolution_action,
    resolution_note: row.resolution_note,
  };
}

export interface ReportQuery {
  status?: "pending" | "resolved";
  type?: "user" | "message";
  limit: number;
  page: number;
}

/** One page of the queue, oldest first. */
export function serverReportPage(db: Database, serverId: string, query: ReportQuery) {
  const where = ["server_id = ?"];
  const params: unknown[] = [serverId];
  if (query.status === "pending") where.push("status = 'open'");
  if (query.status === "resolved") where.push("status = 'resolved'");
  if (query.type) {
    where.push("type = ?");
    params.push(query.type);
  }
  const clause = where.join(" AND ");
  const total = (db.prepare(`SELECT COUNT(*) AS n FROM server_reports WHERE ${clause}`).get(...params) as { n: number }).n;
  const rows = db
    .prepare(`SELECT * FROM server_reports WHERE ${clause} ORDER BY created_at, id LIMIT ? OFFSET ?`)
    .all(...params, query.limit, (query.page - 1) * query.limit) as ServerReportRow[];
  return { total, reports: rows.map(serverReportRecord) };
}

export const findServerReport = (db: Database, serverId: string, reportId: string) =>
  db.prepare("SELECT * FROM server_reports WHERE server_id = ? AND id = ?").get(serverId, reportId) as ServerReportRow | undefined;

/** Marks an open report resolved; false when it was resolved already. */
export function resolveServerReport(db: Database, reportId: string, resolverId: string, action: ReportResolution, note: string, now: number): boolean {
  const result = db
    .prepare(
      `UPDATE server_reports SET status = 'resolved', resolved_by = ?, resolved_at = ?, resolution_action = ?, resolution_note = ?
       WHERE id = ? AND status = 'open'`,
    )
    .run(resolverId, now, action, note, reportId);
  return result.changes === 1;
}
