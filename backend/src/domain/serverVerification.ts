// Server verification: the request a server's manager sends and the decision on it.
import type { Database } from "../db/database.js";

export type VerificationState = "none" | "pending" | "approved" | "rejected";

interface VerificationRow {
  server_id: string;
  state: Exclude<VerificationState, "none">;
  reason: string;
  rejection_reason: string | null;
  requested_by: string | null;
  requested_at: number;
  decided_at: number | null;
}

export interface VerificationRecord {
  verified: boolean;
  state: VerificationState;
  rejectionReason: string | null;
}

const findVerification = (db: Database, serverId: string) =>
  db.prepare("SELECT * FROM server_verifications WHERE server_id = ?").get(serverId) as VerificationRow | undefined;

export function verificationRecord(db: Database, serverId: string): VerificationRecord {
  const row = findVerification(db, serverId);
  return {
    verified: row?.state === "approved",
    state: row?.state ?? "none",
    rejectionReason: row?.state === "rejected" ? row.rejection_reason : null,
  };
}

/** Files a request: a new one, or again after a rejection. */
export function requestVerification(db: Database, serverId: string, userId: string, reason: string, now: number): void {
  db.prepare(
    `INSERT INTO server_verifications (server_id, state, reason, rejection_reason, requested_by, requested_at, decided_at)
     VALUES (?, 'pending', ?, NULL, ?, ?, NULL)
     ON CONFLICT (server_id) DO UPDATE SET state = 'pending', reason = excluded.reason, rejection_reason = NULL,
       requested_by = excluded.requested_by, requested_at = excluded.requested_at, decided_at = NULL`,
  ).run(serverId, reason, userId, now);
}

/** Records the decision on a server (a server without a request gets one decided at once). */
export function decideVerification(db: Database, serverId: string, approved: boolean, rejectionReason: string | null, now: number): void {
  db.prepare(
    `INSERT INTO server_verifications (server_id, state, reason, rejection_reason, requested_by, requested_at, decided_at)
     VALUES (?, ?, '', ?, NULL, ?, ?)
     ON CONFLICT (server_id) DO UPDATE SET state = excluded.state, rejection_reason = excluded.rejection_reason, decided_at = excluded.decided_at`,
  ).run(serverId, approved ? "approved" : "rejected", approved ? null : rejectionReason, now, now);
}
