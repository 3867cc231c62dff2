// Whether one user may write to another directly. Refusals carry the `type` the client's failure
// texts are keyed by: "recipient_not_found", "blocked_by_sender" (the writer blocked the other),
// "blocked_by_receiver" (the other blocked the writer), "dm_privacy_blocked" (the receiver accepts
// direct messages from friends only, or from people sharing a server, as they chose).
import { findUserById } from "./accounts.js";
import type { Database } from "../db/database.js";
import { HttpError } from "../errors.js";
import { conversationBetween } from "./directMessages.js";
import { preferencesOf } from "./notifications.js";
import { blockBetween, friendship, sharedServerIds } from "./relationships.js";

const refusal = (status: number, code: string, message: string, type: string) => new HttpError(status, code, message, {}, { type });

/** Someone who wrote to the writer in this conversation chose to talk to them. */
function receiverWroteFirst(db: Database, senderId: string, receiverId: string): boolean {
  const conversation = conversationBetween(db, senderId, receiverId);
  if (!conversation) return false;
  return (
    db.prepare("SELECT 1 FROM messages WHERE conversation_id = ? AND sender_id = ? LIMIT 1").get(conversation.id, receiverId) !==
    undefined
  );
}

/** The refusal a direct message from `senderId` to `receiverId` gets, or null when it may go. */
export function mayDirectMessage(db: Database, senderId: string, receiverId: string): HttpError | null {
  const receiver = findUserById(db, receiverId);
  if (!receiver || receiver.account_state === "deleted") {
    return refusal(404, "RECIPIENT_NOT_FOUND", "Recipient not found.", "recipient_not_found");
  }
  if (receiverId === senderId) return refusal(400, "CANNOT_MESSAGE_SELF", "You can't send a direct message to yourself.", "recipient_not_found");
  const block = blockBetween(db, senderId, receiverId);
  if (block === "blocked_by_me") {
    return refusal(403, "BLOCKED_BY_SENDER", "You have blocked this user. Unblock them to send messages.", "blocked_by_sender");
  }
  if (block === "blocked_by_them") return refusal(403, "BLOCKED_BY_RECEIVER", "This user has blocked you.", "blocked_by_receiver");
  if (friendship(db, senderId, receiverId)) return null;
  const privacy = preferencesOf(db, receiverId).dmPrivacy;
  if (privacy === "everyone") return null;
  if (privacy === "server_members" && sharedServerIds(db, senderId, receiverId).length > 0) return null;
  if (receiverWroteFirst(db, senderId, receiverId)) return null;
  return refusal(
    403,
    "DM_PRIVACY",
    "This user's privacy settings don't allow direct messages from you.",
    "dm_privacy_blocked",
  );
}
