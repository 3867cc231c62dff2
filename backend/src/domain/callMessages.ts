// The message an ended direct call leaves in its conversation: type "call" with the call's data
// ({callId, status, initiatorId, duration}), written by the caller to the other user. The status
// says how it went: "ended" once both talked (duration in whole seconds from the moment both were
// in), "declined", "cancelled", or "missed" when the other user never came.
import type { Database } from "../db/database.js";
import type { CallMemberRow, CallRow } from "./calls.js";
import type { DirectMessageRow } from "./messages.js";
import { storeDirectMessage } from "./messageWrites.js";

export type CallMessageStatus = "ended" | "declined" | "cancelled" | "missed";

export interface CallData {
  callId: string;
  status: CallMessageStatus;
  initiatorId: string;
  duration: number;
}

/** The data of the message a call leaves, from its members and the reason it ended. */
export function callDataOf(call: CallRow, members: CallMemberRow[], reason: string, endedAt: number): CallData {
  const recipient = members.find((m) => m.user_id === call.recipient_id);
  const initiator = members.find((m) => m.user_id === call.initiator_id);
  const answered = recipient?.joined_at != null;
  let status: CallMessageStatus;
  let duration = 0;
  if (answered) {
    status = "ended";
    const together = Math.max(recipient!.joined_at!, initiator?.joined_at ?? call.created_at);
    duration = Math.max(0, Math.floor((endedAt - together) / 1000));
  } else if (reason === "cancelled") status = "cancelled";
  else if (reason === "all_declined" || recipient?.state === "declined") status = "declined";
  else status = "missed";
  return { callId: call.id, status, initiatorId: call.initiator_id, duration };
}

const PREVIEWS: Record<CallMessageStatus, string> = {
  ended: "Call ended",
  declined: "Call declined",
  cancelled: "Call cancelled",
  missed: "Missed call",
};

/** Stores the call's message in the two users' conversation (opened when needed). */
export function storeCallMessage(db: Database, call: CallRow, data: CallData, now: number): DirectMessageRow {
  return db.transaction(() => {
    const row = storeDirectMessage(
      db,
      { senderId: call.initiator_id, receiverId: call.recipient_id, content: PREVIEWS[data.status], messageType: "call", suppressNotifications: true },
      now,
    );
    return db.prepare("UPDATE messages SET call_data = ? WHERE id = ? RETURNING *").get(JSON.stringify(data), row.id) as DirectMessageRow;
  })();
}
