// Direct calls between two users: the call row, its members' states, and the records clients keep
// ("CALL_CREATE", "CALL_UPDATE" and the answers of the calls routes).
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { userSummary } from "./profiles.js";

export interface CallRow {
  id: string;
  call_type: string;
  initiator_id: string;
  recipient_id: string;
  status: "ringing" | "active" | "ended";
  is_video: number;
  created_at: number;
  ended_at: number | null;
  end_reason: string | null;
}

export interface CallMemberRow {
  call_id: string;
  user_id: string;
  state: "ringing" | "joined" | "left" | "declined" | "ignored";
  joined_at: number | null;
}

export const findCall = (db: Database, id: string) => db.prepare("SELECT * FROM calls WHERE id = ?").get(id) as CallRow | undefined;

export const callMembers = (db: Database, callId: string) =>
  db.prepare("SELECT * FROM call_members WHERE call_id = ? ORDER BY user_id").all(callId) as CallMemberRow[];

/** The open direct call between two users, either way round. */
export function openCallBetween(db: Database, a: string, b: string): CallRow | undefined {
  return db
    .prepare(
      `SELECT * FROM calls WHERE status <> 'ended' AND ((initiator_id = ? AND recipient_id = ?) OR (initiator_id = ? AND recipient_id = ?))
       ORDER BY created_at DESC LIMIT 1`,
    )
    .get(a, b, b, a) as CallRow | undefined;
}

export function openCallsOf(db: Database, userId: string): CallRow[] {
  return db.prepare("SELECT * FROM calls WHERE status <> 'ended' AND (initiator_id = ? OR recipient_id = ?) ORDER BY created_at").all(userId, userId) as CallRow[];
}

export function callHistoryBetween(db: Database, a: string, b: string, limit = 50): CallRow[] {
  return db
    .prepare(
      `SELECT * FROM calls WHERE (initiator_id = ? AND recipient_id = ?) OR (initiator_id = ? AND recipient_id = ?) ORDER BY created_at DESC LIMIT ?`,
    )
    .all(a, b, b, a, limit) as CallRow[];
}

export function createCall(db: Database, initiatorId: string, recipientId: string, isVideo: boolean, now: number): CallRow {
  const id = newId(now);
  db.transaction(() => {
    db.prepare("INSERT INTO calls (id, call_type, initiator_id, recipient_id, status, is_video, created_at) VALUES (?, 'dm', ?, ?, 'ringing', ?, ?)").run(
      id,
      initiatorId,
      recipientId,
      +isVideo,
      now,
    );
    db.prepare("INSERT INTO call_members (call_id, user_id, state, joined_at) VALUES (?, ?, 'joined', ?), (?, ?, 'ringing', NULL)").run(id, initiatorId, now, id, recipientId);
  })();
  return findCall(db, id)!;
}

export function setMemberState(db: Database, callId: string, userId: string, state: CallMemberRow["state"], now: number): void {
  db.prepare("UPDATE call_members SET state = ?, joined_at = CASE WHEN ? = 'joined' THEN COALESCE(joined_at, ?) ELSE joined_at END WHERE call_id = ? AND user_id = ?").run(
    state,
    state,
    now,
    callId,
    userId,
  );
}

export function setCallStatus(db: Database, callId: string, status: CallRow["status"]): void {
  db.prepare("UPDATE calls SET status = ? WHERE id = ? AND status <> 'ended'").run(status, callId);
}

export function endCallRow(db: Database, callId: string, reason: string, now: number): void {
  db.prepare("UPDATE calls SET status = 'ended', ended_at = ?, end_reason = ? WHERE id = ? AND status <> 'ended'").run(now, reason, callId);
}

/** The record clients keep for a call. */
export function callRecord(db: Database, call: CallRow) {
  const members = callMembers(db, call.id);
  const participants: Record<string, unknown> = {};
  for (const member of members.filter((m) => m.state === "joined")) {
    const user = userSummary(db, member.user_id);
    participants[member.user_id] = { userId: member.user_id, name: user.name, avatarUrl: user.avatarUrl || null, joinedAt: member.joined_at };
  }
  const initiator = userSummary(db, call.initiator_id);
  const recipient = userSummary(db, call.recipient_id);
  return {
    id: call.id,
    callId: call.id,
    callType: call.call_type,
    status: call.status,
    initiatorId: call.initiator_id,
    initiatorName: initiator.name,
    dmRecipientId: call.recipient_id,
    recipientId: call.recipient_id,
    context: { recipientId: call.recipient_id, recipientName: recipient.name },
    config: { isVideo: call.is_video === 1, maxParticipants: 2 },
    ringing: members.filter((m) => m.state === "ringing").map((m) => m.user_id),
    participants,
    participantIds: Object.keys(participants),
    createdAt: call.created_at,
    startedAt: call.created_at,
    endedAt: call.ended_at,
    endReason: call.end_reason,
  };
}
