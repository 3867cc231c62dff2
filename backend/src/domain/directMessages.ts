// Direct conversations: one per pair of users, opened by the first message. Their messages live in
// the message store beside channel messages (conversation_id set, no channel). Each side has its own
// read pointer (unread = the other's messages after it) and may close the conversation, which hides
// it from that side's list until a newer message arrives. The list entries carry the other user, the
// last message and its preview line.
import { isoTime } from "./accounts.js";
import type { AppContext } from "../context.js";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { isDirectRow, messageNotFound, findMessage, parseJson, type Attachment, type DirectMessageRow } from "./messages.js";
import { presenceOf } from "./presence.js";
import { userSummaries } from "./profiles.js";
import { orderedPair } from "./relationships.js";

export interface ConversationRow {
  id: string;
  user_a: string;
  user_b: string;
  created_at: number;
  last_message_at: number | null;
}

interface DmMemberRow {
  conversation_id: string;
  user_id: string;
  last_read_message_id: string | null;
  read_through: number;
  read_updated_at: number | null;
  closed_at: number | null;
}

export const peerOf = (conversation: Pick<ConversationRow, "user_a" | "user_b">, userId: string) =>
  conversation.user_a === userId ? conversation.user_b : conversation.user_a;

export function conversationBetween(db: Database, a: string, b: string): ConversationRow | undefined {
  const [low, high] = orderedPair(a, b);
  return db.prepare("SELECT * FROM dm_conversations WHERE user_a = ? AND user_b = ?").get(low, high) as ConversationRow | undefined;
}

export const findConversation = (db: Database, id: string) =>
  db.prepare("SELECT * FROM dm_conversations WHERE id = ?").get(id) as ConversationRow | undefined;

/** The conversation of the two users, created on first use (inside the caller's transaction). */
export function openConversation(db: Database, a: string, b: string, now: number): ConversationRow {
  const existing = conversationBetween(db, a, b);
  if (existing) return existing;
  const [low, high] = orderedPair(a, b);
  const row = db
    .prepare("INSERT INTO dm_conversations (id, user_a, user_b, created_at) VALUES (?, ?, ?, ?) RETURNING *")
    .get(newId(now), low, high, now) as ConversationRow;
  const member = db.prepare("INSERT INTO dm_members (conversation_id, user_id) VALUES (?, ?)");
  member.run(row.id, low);
  member.run(row.id, high);
  return row;
}

/** A new message reopens the conversation for both sides and becomes its latest. */
export function recordConversationMessage(db: Database, conversationId: string, createdAt: number): void {
  db.prepare("UPDATE dm_conversations SET last_message_at = MAX(COALESCE(last_message_at, 0), ?) WHERE id = ?").run(
    createdAt,
    conversationId,
  );
  db.prepare("UPDATE dm_members SET closed_at = NULL WHERE conversation_id = ? AND closed_at < ?").run(conversationId, createdAt);
}

/** After a deletion: the conversation's latest time is that of its newest remaining message. */
export function refreshConversationLast(db: Database, conversationId: string): void {
  db.prepare(
    "UPDATE dm_conversations SET last_message_at = (SELECT MAX(created_at) FROM messages WHERE conversation_id = ?) WHERE id = ?",
  ).run(conversationId, conversationId);
}

const memberState = (db: Database, conversationId: string, userId: string) =>
  db.prepare("SELECT * FROM dm_members WHERE conversation_id = ? AND user_id = ?").get(conversationId, userId) as
    | DmMemberRow
    | undefined;

export function dmUnreadCount(db: Database, conversationId: string, userId: string): number {
  return (
    db
      .prepare(
        `SELECT COUNT(*) AS n FROM messages m JOIN dm_members d ON d.conversation_id = m.conversation_id AND d.user_id = ?
         WHERE m.conversation_id = ? AND m.sender_id != ? AND m.created_at > d.read_through`,
      )
      .get(userId, conversationId, userId) as { n: number }
  ).n;
}

/** Unread counts above 0 of every conversation of the user, by the other user's id. */
export function dmUnreadCounts(db: Database, userId: string): Record<string, number> {
  const rows = db
    .prepare(
      `SELECT CASE WHEN c.user_a = ? THEN c.user_b ELSE c.user_a END AS peer, COUNT(m.id) AS n
       FROM dm_members d
       JOIN dm_conversations c ON c.id = d.conversation_id
       JOIN messages m ON m.conversation_id = d.conversation_id AND m.sender_id != ? AND m.created_at > d.read_through
       WHERE d.user_id = ? GROUP BY c.id`,
    )
    .all(userId, userId, userId) as { peer: string; n: number }[];
  return Object.fromEntries(rows.filter((row) => row.n > 0).map((row) => [row.peer, row.n]));
}

/** The user's read pointers of their conversations, by the other user's id (as the bundle's read states). */
export function dmReadStates(db: Database, userId: string): Record<string, { lastReadMessageId: string | null; lastReadAt: string | null }> {
  const rows = db
    .prepare(
      `SELECT CASE WHEN c.user_a = ? THEN c.user_b ELSE c.user_a END AS peer, d.last_read_message_id, d.read_updated_at
       FROM dm_members d JOIN dm_conversations c ON c.id = d.conversation_id
       WHERE d.user_id = ? AND d.read_updated_at IS NOT NULL`,
    )
    .all(userId, userId) as { peer: string; last_read_message_id: string | null; read_updated_at: number }[];
  return Object.fromEntries(
    rows.map((row) => [row.peer, { lastReadMessageId: row.last_read_message_id, lastReadAt: isoTime(row.read_updated_at) }]),
  );
}

/** Moves the user's pointer (forward only, unless `manual`); answers whether it moved. */
export function moveDmPointer(
  db: Database,
  conversationId: string,
  userId: string,
  messageId: string | null,
  through: number,
  manual: boolean,
  now: number,
): boolean {
  const state = memberState(db, conversationId, userId);
  if (!state || (!manual && through <= state.read_through)) return false;
  db.prepare(
    "UPDATE dm_members SET last_read_message_id = ?, read_through = ?, read_updated_at = ? WHERE conversation_id = ? AND user_id = ?",
  ).run(messageId, through, now, conversationId, userId);
  return true;
}

/** Hides the conversation from the user's list (until a newer message) and marks it read. */
export function closeConversation(db: Database, conversation: ConversationRow, userId: string, now: number): void {
  const newest = db
    .prepare("SELECT id, created_at FROM messages WHERE conversation_id = ? ORDER BY created_at DESC LIMIT 1")
    .get(conversation.id) as { id: string; created_at: number } | undefined;
  db.prepare("UPDATE dm_members SET closed_at = ? WHERE conversation_id = ? AND user_id = ?").run(
    Math.max(now, newest?.created_at ?? 0),
    conversation.id,
    userId,
  );
  if (newest) moveDmPointer(db, conversation.id, userId, newest.id, newest.created_at, false, now);
}

/** A direct message one of whose two users is `userId`; 404 for anything else. */
export function dmMessageAccess(db: Database, messageId: string, userId: string) {
  const row = findMessage(db, messageId);
  if (!row || !isDirectRow(row) || (row.sender_id !== userId && row.receiver_id !== userId)) throw messageNotFound();
  return { row, peerId: row.sender_id === userId ? row.receiver_id : row.sender_id };
}

/** The two users of a direct message. */
export const participantsOf = (row: DirectMessageRow) => [row.sender_id, row.receiver_id];

/** The line a conversation list shows for a message without text. */
export function attachmentPreview(attachments: Attachment[]): string | null {
  if (attachments.length > 1) return `${attachments.length} attachments`;
  const only = attachments[0];
  if (!only) return null;
  const type = (only.contentType || only.fileType || "").toLowerCase();
  if (type.startsWith("image/gif") || type === "gif") return "GIF";
  if (type.startsWith("image/")) return "Image";
  if (type.startsWith("video/")) return "Video";
  if (type.startsWith("audio/")) return "Audio";
  return only.filename || "Attachment";
}

export function previewOf(row: Pick<DirectMessageRow, "content" | "attachments" | "sticker_ids">): string {
  if (row.content.trim() !== "") return row.content;
  return attachmentPreview(parseJson<Attachment[]>(row.attachments, [])) ?? (parseJson<string[]>(row.sticker_ids, []).length ? "Sticker" : "");
}

interface ListRow extends ConversationRow {
  peer: string;
  last_id: string | null;
  last_sender: string | null;
  last_content: string | null;
  last_attachments: string | null;
  last_stickers: string | null;
}

/** One page of the user's open conversations, most recent first, with the total. */
export function conversationPage(ctx: AppContext, userId: string, page: number, limit: number) {
  const { db } = ctx;
  // Open for the user: it has messages, and the user did not close it after the newest one.
  const open = `dm_conversations c JOIN dm_members d ON d.conversation_id = c.id AND d.user_id = ?
    WHERE c.last_message_at IS NOT NULL AND (d.closed_at IS NULL OR c.last_message_at > d.closed_at)`;
  const total = (db.prepare(`SELECT COUNT(*) AS n FROM ${open}`).get(userId) as { n: number }).n;
  const rows = db
    .prepare(
      `SELECT c.*, CASE WHEN c.user_a = ? THEN c.user_b ELSE c.user_a END AS peer,
         m.id AS last_id, m.sender_id AS last_sender, m.content AS last_content,
         m.attachments AS last_attachments, m.sticker_ids AS last_stickers
       FROM (SELECT c.* FROM ${open}) c
       LEFT JOIN messages m ON m.conversation_id = c.id AND m.created_at = c.last_message_at
       ORDER BY c.last_message_at DESC, c.id DESC LIMIT ? OFFSET ?`,
    )
    .all(userId, userId, limit, (page - 1) * limit) as ListRow[];
  const people = userSummaries(db, rows.map((row) => row.peer));
  const presence = presenceOf(ctx).seenByMany(rows.map((row) => row.peer), userId);
  const conversations = rows.map((row) => {
    const other = people.get(row.peer);
    const seen = presence.get(row.peer)!;
    return {
      id: row.peer,
      otherUserId: row.peer,
      otherUser: {
        id: row.peer,
        name: other?.name ?? "Unknown User",
        username: other?.username ?? "",
        avatarUrl: other?.avatarUrl ?? "",
        avatar: other?.avatarUrl ?? "",
        isOnline: seen.isOnline,
        statusType: seen.statusType,
        statusText: seen.statusText,
        statusEmoji: seen.statusEmoji,
      },
      lastMessageAt: isoTime(row.last_message_at),
      lastMessageId: row.last_id,
      lastMessageContent: row.last_id
        ? previewOf({ content: row.last_content ?? "", attachments: row.last_attachments ?? "[]", sticker_ids: row.last_stickers ?? "[]" })
        : "",
      lastMessageAuthorId: row.last_sender,
      unreadCount: dmUnreadCount(db, row.id, userId),
    };
  });
  return { conversations, pagination: { page, limit, total } };
}
