// Read state: each member's read pointer per channel, and the unread and mention counts computed
// from it. Counts are always derived from the stored messages (never kept as counters), so deleted
// and edited messages are reflected without bookkeeping. A channel never acknowledged counts what
// arrived after the member joined its server.
import { isoTime } from "./accounts.js";
import type { Database } from "../db/database.js";
import type { MessageRow } from "./messages.js";

interface ReadStateRow {
  user_id: string;
  channel_id: string;
  last_read_message_id: string | null;
  read_through: number;
  updated_at: number;
}

export type ReadStateRecord = {
  lastReadMessageId: string | null;
  lastReadAt: string | null;
  mentionCount?: number;
};

const findReadState = (db: Database, userId: string, channelId: string) =>
  db.prepare("SELECT * FROM read_states WHERE user_id = ? AND channel_id = ?").get(userId, channelId) as ReadStateRow | undefined;

/** Everything up to this time stamp is read for the member. */
export function readThrough(db: Database, userId: string, channelId: string, serverId: string): number {
  const state = findReadState(db, userId, channelId);
  if (state) return state.read_through;
  const member = db.prepare("SELECT joined_at FROM server_members WHERE server_id = ? AND user_id = ?").get(serverId, userId) as
    | { joined_at: number }
    | undefined;
  return member?.joined_at ?? 0;
}

export function unreadCount(db: Database, userId: string, channelId: string, through: number): number {
  return (
    db
      .prepare("SELECT COUNT(*) AS n FROM messages WHERE channel_id = ? AND created_at > ? AND sender_id != ?")
      .get(channelId, through, userId) as { n: number }
  ).n;
}

export function mentionCount(db: Database, userId: string, channelId: string, through: number): number {
  return (
    db
      .prepare("SELECT COUNT(*) AS n FROM message_mentions WHERE user_id = ? AND channel_id = ? AND created_at > ?")
      .get(userId, channelId, through) as { n: number }
  ).n;
}

export function channelCounts(db: Database, userId: string, channelId: string, serverId: string) {
  const through = readThrough(db, userId, channelId, serverId);
  return { unread: unreadCount(db, userId, channelId, through), mentions: mentionCount(db, userId, channelId, through) };
}

/** Whether `row` is still unread for the member (someone else's, after the pointer). */
export function isUnreadFor(db: Database, userId: string, row: MessageRow): boolean {
  return row.sender_id !== userId && row.created_at > readThrough(db, userId, row.channel_id, row.server_id);
}

/**
 * Moves the member's pointer to `through` (the created_at of `messageId`, or just before a message
 * to mark it unread). Automatic acknowledgements only move forward, so a device with an older view
 * never marks newer messages unread again; a manual one ("mark as unread") may move back.
 * Answers whether the pointer moved.
 */
export function movePointer(
  db: Database,
  userId: string,
  channelId: string,
  serverId: string,
  messageId: string | null,
  through: number,
  manual: boolean,
  now: number,
): boolean {
  if (!manual && through <= readThrough(db, userId, channelId, serverId)) return false;
  db.prepare(
    `INSERT INTO read_states (user_id, channel_id, last_read_message_id, read_through, updated_at) VALUES (?, ?, ?, ?, ?)
     ON CONFLICT (user_id, channel_id) DO UPDATE SET
       last_read_message_id = excluded.last_read_message_id, read_through = excluded.read_through, updated_at = excluded.updated_at`,
  ).run(userId, channelId, messageId, through, now);
  return true;
}

export function readStateRecord(db: Database, userId: string, channelId: string, serverId: string): ReadStateRecord {
  const state = findReadState(db, userId, channelId);
  const through = state?.read_through ?? readThrough(db, userId, channelId, serverId);
  const mentions = mentionCount(db, userId, channelId, through);
  return {
    lastReadMessageId: state?.last_read_message_id ?? null,
    lastReadAt: isoTime(state?.updated_at ?? null),
    ...(mentions > 0 ? { mentionCount: mentions } : {}),
  };
}

/** Unread counts above 0 of the given channels of one server, for its session-bundle entry. */
export function serverUnreadCounts(db: Database, userId: string, serverId: string, channelIds: string[]): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const channelId of channelIds) {
    const n = unreadCount(db, userId, channelId, readThrough(db, userId, channelId, serverId));
    if (n > 0) counts[channelId] = n;
  }
  return counts;
}

/**
 * The session bundle's `read_states`: every channel of `visible` (channel id to server id) the
 * member acknowledged, or where someone mentioned them since.
 */
export function bundleReadStates(db: Database, userId: string, visible: Map<string, string>): Record<string, ReadStateRecord> {
  const states: Record<string, ReadStateRecord> = {};
  const acknowledged = new Set(
    (db.prepare("SELECT channel_id FROM read_states WHERE user_id = ?").all(userId) as { channel_id: string }[]).map(
      (row) => row.channel_id,
    ),
  );
  const mentioned = new Set(
    (db.prepare("SELECT DISTINCT channel_id FROM message_mentions WHERE user_id = ?").all(userId) as { channel_id: string }[]).map(
      (row) => row.channel_id,
    ),
  );
  for (const [channelId, serverId] of visible) {
    if (!acknowledged.has(channelId) && !mentioned.has(channelId)) continue;
    const record = readStateRecord(db, userId, channelId, serverId);
    if (acknowledged.has(channelId) || record.mentionCount) states[channelId] = record;
  }
  return states;
}
