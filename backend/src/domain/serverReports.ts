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
