// Membership screening: a server may make new members accept its rules (and, optionally, wait for
// an admin's approval) before they see anything of it. A member still being screened holds no
// permission at all (servers.ts asks `gatedMembers`), so every channel, message and event check
// keeps them out without knowing about screening.
//
// What is stored is the member's progress; what counts is that progress under the server's
// current settings: screening switched off, or rules and terms both blank, lets everyone in, and
// without required approval having accepted the rules is enough.
import type { Database } from "../db/database.js";

/** The screening settings of a server row. */
export interface ScreenedServer {
  id: string;
  screening_enabled: number;
  screening_rules: string;
  screening_terms: string;
  screening_require_approval: number;
}

export type ScreeningStatus = "pending_acceptance" | "pending_approval" | "accepted";
type StoredStatus = Exclude<ScreeningStatus, "accepted">;

type ScreeningSettings = Omit<ScreenedServer, "id">;

/** Screening applies to new members: it is on and there is something to accept. */
export function screeningInEffect(server: ScreeningSettings): boolean {
  return server.screening_enabled === 1 && (server.screening_rules.trim() !== "" || server.screening_terms.trim() !== "");
}

function effectiveStatus(server: ScreeningSettings, stored: StoredStatus | undefined): ScreeningStatus {
  if (stored === undefined || !screeningInEffect(server)) return "accepted";
  if (stored === "pending_approval" && server.screening_require_approval === 0) return "accepted";
  return stored;
}

function storedStatus(db: Database, serverId: string, userId: string): StoredStatus | undefined {
  const row = db.prepare("SELECT status FROM server_screening WHERE server_id = ? AND user_id = ?").get(serverId, userId) as
    | { status: StoredStatus }
    | undefined;
  return row?.status;
}

/** A member's status in a server (callers check membership). */
export function screeningStatus(db: Database, server: ScreenedServer, userId: string): ScreeningStatus {
  return effectiveStatus(server, storedStatus(db, server.id, userId));
}

/** Members the server's screening still keeps out. */
export function gatedMembers(db: Database, server: ScreenedServer): Set<string> {
  if (!screeningInEffect(server)) return new Set();
  const rows = db.prepare("SELECT user_id, status FROM server_screening WHERE server_id = ?").all(server.id) as {
    user_id: string;
    status: StoredStatus;
  }[];
  return new Set(rows.filter((row) => effectiveStatus(server, row.status) !== "accepted").map((row) => row.user_id));
}

/** A new member starts screening when it is in effect; answers whether it started. */
export function startScreening(db: Database, server: ScreenedServer, userId: string, now: number): boolean {
  if (!screeningInEffect(server)) return false;
  db.prepare(
    `INSERT INTO server_screening (server_id, user_id, status, created_at) VALUES (?, ?, 'pending_acceptance', ?)
     ON CONFLICT (server_id, user_id) DO NOTHING`,
  ).run(server.id, userId, now);
  return true;
}

/** The member accepts the rules: through, or on to approval when the server requires it. */
export function acceptScreening(db: Database, server: ScreenedServer, userId: string, now: number): ScreeningStatus {
  if (screeningStatus(db, server, userId) !== "pending_acceptance") return screeningStatus(db, server, userId);
  if (server.screening_require_approval === 1) {
    db.prepare(
      "UPDATE server_screening SET status = 'pending_approval', accepted_at = ? WHERE server_id = ? AND user_id = ?",
    ).run(now, server.id, userId);
    return "pending_approval";
  }
  db.prepare("DELETE FROM server_screening WHERE server_id = ? AND user_id = ?").run(server.id, userId);
  return "accepted";
}

/** Lets a member who waits for approval in; false when they were not waiting. */
export function approveMember(db: Database, server: ScreenedServer, userId: string): boolean {
  if (screeningStatus(db, server, userId) !== "pending_approval") return false;
  db.prepare("DELETE FROM server_screening WHERE server_id = ? AND user_id = ?").run(server.id, userId);
  return true;
}

/** Members who accepted the rules and wait for approval, longest waiting first. */
export function pendingApprovals(db: Database, server: ScreenedServer): { userId: string; acceptedAt: number }[] {
  if (!screeningInEffect(server) || server.screening_require_approval === 0) return [];
  const rows = db
    .prepare(
      `SELECT user_id, accepted_at FROM server_screening
       WHERE server_id = ? AND status = 'pending_approval' ORDER BY accepted_at, user_id`,
    )
    .all(server.id) as { user_id: string; accepted_at: number }[];
  return rows.map((row) => ({ userId: row.user_id, acceptedAt: row.accepted_at }));
}
