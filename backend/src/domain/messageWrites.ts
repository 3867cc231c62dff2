// Writing messages: storing a channel message with its mentions and slow-mode mark, a direct
// message with its conversation, edits, deletions, pins, reactions, and the development seeder.
// Callers check rights first.
import type { Database } from "../db/database.js";
import {
  openConversation,
  recordConversationMessage,
  refreshConversationLast,
} from "./directMessages.js";
import {
  insertMessage,
  nextMessageTime,
  replaceMentionRows,
  type AnyMessageRow,
  type Attachment,
  type DirectMessageRow,
  type MessageRow,
  type NewContent,
  type NewMessage,
  type ResolvedMentions,
} from "./messages.js";

/** When the user last sent in the channel, as slow mode counts it. */
export function lastSlowmodeSend(db: Database, channelId: string, userId: string): number | undefined {
  const row = db.prepare("SELECT sent_at FROM slowmode_sends WHERE channel_id = ? AND user_id = ?").get(channelId, userId) as
    | { sent_at: number }
    | undefined;
  return row?.sent_at;
}

/** Stores a channel message at the channel's next time with the users it notifies, and marks the send for slow mode. */
export function storeChannelMessage(db: Database, message: NewMessage, notified: Set<string>, now: number): MessageRow {
  return db
    .transaction(() => {
      const inserted = insertMessage(db, message, nextMessageTime(db, message.channelId, now));
      replaceMentionRows(db, inserted, notified);
      db.prepare(
        `INSERT INTO slowmode_sends (channel_id, user_id, sent_at) VALUES (?, ?, ?)
         ON CONFLICT (channel_id, user_id) DO UPDATE SET sent_at = excluded.sent_at`,
      ).run(message.channelId, message.senderId, now);
      return inserted;
    })
    .immediate();
}

/** Changes a channel message's text and attachments; with `mentions`, whom it mentions too. */
export function editChannelMessage(
  db: Database,
  row: MessageRow,
  content: string,
  attachments: Attachment[],
  mentions: ResolvedMentions | null,
  now: number,
): MessageRow {
  return db
    .transaction(() => {
      const next = db
        .prepare(
          `UPDATE messages SET content = ?, attachments = ?, edited_at = ?,
             mentions = COALESCE(?, mentions), mention_roles = COALESCE(?, mention_roles), mention_everyone = COALESCE(?, mention_everyone)
           WHERE id = ? RETURNING *`,
        )
        .get(
          content,
          JSON.stringify(attachments),
          now,
          mentions ? JSON.stringify(mentions.users) : null,
          mentions ? JSON.stringify(mentions.roleIds) : null,
          mentions ? (mentions.everyone ? 1 : 0) : null,
          row.id,
        ) as MessageRow;
      if (mentions) replaceMentionRows(db, next, mentions.notified);
      return next;
    })
    .immediate();
}

export function deleteMessages(db: Database, ids: string[]): void {
  db.transaction(() => {
    const remove = db.prepare("DELETE FROM messages WHERE id = ?");
    for (const id of ids) remove.run(id);
  }).immediate();
}

/** The channel's newest message. */
export function newestChannelMessage(db: Database, channelId: string): MessageRow | undefined {
  return db.prepare("SELECT * FROM messages WHERE channel_id = ? ORDER BY created_at DESC LIMIT 1").get(channelId) as MessageRow | undefined;
}

// --- pins ---------------------------------------------------------------------------------------

export function pinnedMessages(db: Database, channelId: string): MessageRow[] {
  return db
    .prepare("SELECT * FROM messages WHERE channel_id = ? AND pinned_at IS NOT NULL ORDER BY pinned_at DESC, created_at DESC")
    .all(channelId) as MessageRow[];
}

export const pinCount = (db: Database, channelId: string) =>
  (db.prepare("SELECT COUNT(*) AS n FROM messages WHERE channel_id = ? AND pinned_at IS NOT NULL").get(channelId) as { n: number }).n;

export function pinMessage(db: Database, messageId: string, userId: string, now: number): MessageRow {
  return db.prepare("UPDATE messages SET pinned_at = ?, pinned_by = ? WHERE id = ? RETURNING *").get(now, userId, messageId) as MessageRow;
}

export function unpinMessage(db: Database, messageId: string): MessageRow {
  return db.prepare("UPDATE messages SET pinned_at = NULL, pinned_by = NULL WHERE id = ? RETURNING *").get(messageId) as MessageRow;
}

// --- direct messages ----------------------------------------------------------------------------

/** Stores a direct message, opening the conversation when needed. */
export function storeDirectMessage(
  db: Database,
  message: NewContent & { receiverId: string },
  now: number,
): DirectMessageRow {
  return db
    .transaction(() => {
      const conversation = openConversation(db, message.senderId, message.receiverId, now);
      const inserted = insertMessage(
        db,
        { ...message, conversationId: conversation.id },
        nextMessageTime(db, { conversationId: conversation.id }, now),
      );
      recordConversationMessage(db, conversation.id, inserted.created_at);
      return inserted;
    })
    .immediate();
}

export function editDirectMessageRow(db: Database, messageId: string, content: string, attachments: Attachment[], now: number): DirectMessageRow {
  return db
    .prepare("UPDATE messages SET content = ?, attachments = ?, edited_at = ? WHERE id = ? RETURNING *")
    .get(content, JSON.stringify(attachments), now, messageId) as DirectMessageRow;
}

/** Whether the receiver had not read the message yet. */
export function unreadByReceiver(db: Database, row: DirectMessageRow): boolean {
  return (
    db
      .prepare("SELECT 1 FROM dm_members WHERE conversation_id = ? AND user_id = ? AND read_through < ?")
      .get(row.conversation_id, row.receiver_id, row.created_at) !== undefined
  );
}

export function deleteDirectMessageRow(db: Database, row: DirectMessageRow): void {
  db.transaction(() => {
    db.prepare("DELETE FROM messages WHERE id = ?").run(row.id);
    refreshConversationLast(db, row.conversation_id);
  }).immediate();
}

export function findConversationMessage(db: Database, conversationId: string, id: string): DirectMessageRow | undefined {
  return db.prepare("SELECT * FROM messages WHERE id = ? AND conversation_id = ?").get(id, conversationId) as DirectMessageRow | undefined;
}

// --- reactions ----------------------------------------------------------------------------------

export function hasReacted(db: Database, messageId: string, reaction: string, userId: string): boolean {
  return db.prepare("SELECT 1 FROM message_reactions WHERE message_id = ? AND reaction = ? AND user_id = ?").get(messageId, reaction, userId) !== undefined;
}

export function removeReaction(db: Database, messageId: string, reaction: string, userId: string): void {
  db.prepare("DELETE FROM message_reactions WHERE message_id = ? AND reaction = ? AND user_id = ?").run(messageId, reaction, userId);
}

export function reactionKeys(db: Database, messageId: string): string[] {
  return (db.prepare("SELECT DISTINCT reaction FROM message_reactions WHERE message_id = ?").all(messageId) as { reaction: string }[]).map(
    (row) => row.reaction,
  );
}

export function addReaction(db: Database, messageId: string, reaction: string, userId: string, now: number): void {
  db.prepare("INSERT INTO message_reactions (message_id, reaction, user_id, created_at) VALUES (?, ?, ?, ?)").run(messageId, reaction, userId, now);
}

/** Removes every reaction of a message, or those of one key; answers how many went. */
export function clearReactions(db: Database, messageId: string, reaction?: string): number {
  return reaction === undefined
    ? db.prepare("DELETE FROM message_reactions WHERE message_id = ?").run(messageId).changes
    : db.prepare("DELETE FROM message_reactions WHERE message_id = ? AND reaction = ?").run(messageId, reaction).changes;
}

// --- development seeder -------------------------------------------------------------------------

/** Stores `count` messages in the channel, `intervalMs` apart, ending now (after its newest one). */
export function seedChannelMessages(
  db: Database,
  channel: { id: string; server_id: string },
  senders: string[],
  prefix: string,
  count: number,
  intervalMs: number,
): MessageRow[] {
  return db
    .transaction(() => {
      const last = db.prepare("SELECT MAX(created_at) AS t FROM messages WHERE channel_id = ?").get(channel.id) as { t: number | null };
      const start = Math.max(Date.now() - count * intervalMs, (last.t ?? 0) + 1);
      const made = [];
      for (let i = 0; i < count; i++) {
        made.push(
          insertMessage(
            db,
            { channelId: channel.id, serverId: channel.server_id, senderId: senders[i % senders.length]!, content: `${prefix} ${i + 1}` },
            start + i * intervalMs,
          ),
        );
      }
      return made;
    })
    .immediate();
}

/** Replaces a message's embeds; undefined when the message is gone. */
export function setMessageEmbeds(db: Database, messageId: string, embeds: unknown[]): AnyMessageRow | undefined {
  return db.prepare("UPDATE messages SET embeds = ? WHERE id = ? RETURNING *").get(JSON.stringify(embeds), messageId) as AnyMessageRow | undefined;
}

/**
 * Stores `count` direct messages between two users, `intervalMs` apart, ending now (after the
 * conversation's newest one); the senders alternate as `senders` lists them.
 */
export function seedDirectMessages(
  db: Database,
  pair: [string, string],
  senders: string[],
  prefix: string,
  count: number,
  intervalMs: number,
): DirectMessageRow[] {
  return db
    .transaction(() => {
      const conversation = openConversation(db, pair[0], pair[1], Date.now());
      const last = db.prepare("SELECT MAX(created_at) AS t FROM messages WHERE conversation_id = ?").get(conversation.id) as { t: number | null };
      const start = Math.max(Date.now() - count * intervalMs, (last.t ?? 0) + 1);
      const made: DirectMessageRow[] = [];
      for (let i = 0; i < count; i++) {
        const senderId = senders[i % senders.length]!;
        const receiverId = senderId === pair[0] ? pair[1] : pair[0];
        made.push(insertMessage(db, { conversationId: conversation.id, senderId, receiverId, content: `${prefix} ${i + 1}` }, start + i * intervalMs) as DirectMessageRow);
      }
      recordConversationMessage(db, conversation.id, made[made.length - 1]!.created_at);
      return made;
    })
    .immediate();
}
