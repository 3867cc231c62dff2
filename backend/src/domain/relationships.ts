// Relationships between two users: friendships (one row per pair), open friend requests, blocks
// (one-sided), and what one user is to another as the client names it ("friends", "pending" = they
// asked, "sent" = I asked, "blocked" = I blocked them, "blocked_by" = they blocked me). Every check
// of who may befriend, message or see whom reads from here.
import type { Database } from "../db/database.js";

export interface FriendshipRow {
  id: string;
  user_a: string;
  user_b: string;
  created_at: number;
}

export interface FriendRequestRow {
  id: string;
  sender_id: string;
  receiver_id: string;
  message: string;
  created_at: number;
}

export type RelationshipStatus = "self" | "friends" | "pending" | "sent" | "blocked" | "blocked_by" | "none";

/** The two ids of a pair in stored order. */
export const orderedPair = (a: string, b: string): [string, string] => (a < b ? [a, b] : [b, a]);

export function friendship(db: Database, a: string, b: string): FriendshipRow | undefined {
  const [low, high] = orderedPair(a, b);
  return db.prepare("SELECT * FROM friendships WHERE user_a = ? AND user_b = ?").get(low, high) as FriendshipRow | undefined;
}

export function friendRequest(db: Database, senderId: string, receiverId: string): FriendRequestRow | undefined {
  return db.prepare("SELECT * FROM friend_requests WHERE sender_id = ? AND receiver_id = ?").get(senderId, receiverId) as
    | FriendRequestRow
    | undefined;
}

export function hasBlocked(db: Database, blockerId: string, blockedId: string): boolean {
  return db.prepare("SELECT 1 FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?").get(blockerId, blockedId) !== undefined;
}

/** Whether a block stands between the two, seen from `me`. */
export function blockBetween(db: Database, me: string, other: string): "blocked_by_me" | "blocked_by_them" | null {
  if (hasBlocked(db, me, other)) return "blocked_by_me";
  if (hasBlocked(db, other, me)) return "blocked_by_them";
  return null;
}

export function relationshipStatus(db: Database, me: string, other: string): RelationshipStatus {
  if (me === other) return "self";
  const block = blockBetween(db, me, other);
  if (block) return block === "blocked_by_me" ? "blocked" : "blocked_by";
  if (friendship(db, me, other)) return "friends";
  if (friendRequest(db, other, me)) return "pending";
  if (friendRequest(db, me, other)) return "sent";
  return "none";
}

export function friendIds(db: Database, userId: string): string[] {
  return (
    db
      .prepare(
        `SELECT CASE WHEN user_a = ? THEN user_b ELSE user_a END AS id FROM friendships
         WHERE user_a = ? OR user_b = ? ORDER BY created_at, id`,
      )
      .all(userId, userId, userId) as { id: string }[]
  ).map((row) => row.id);
}

/** Users this user blocked. */
export function blockedIds(db: Database, userId: string): Set<string> {
  return new Set(
    (db.prepare("SELECT blocked_id FROM user_blocks WHERE blocker_id = ?").all(userId) as { blocked_id: string }[]).map(
      (row) => row.blocked_id,
    ),
  );
}

/** Users who blocked this user. */
export function blockerIds(db: Database, userId: string): Set<string> {
  return new Set(
    (db.prepare("SELECT blocker_id FROM user_blocks WHERE blocked_id = ?").all(userId) as { blocker_id: string }[]).map(
      (row) => row.blocker_id,
    ),
  );
}

/** Servers both users are members of. */
export function sharedServerIds(db: Database, a: string, b: string): string[] {
  return (
    db
      .prepare(
        `SELECT m.server_id FROM server_members m JOIN server_members o ON o.server_id = m.server_id AND o.user_id = ?
         WHERE m.user_id = ? ORDER BY m.joined_at, m.server_id`,
      )
      .all(b, a) as { server_id: string }[]
  ).map((row) => row.server_id);
}

/** Everyone who shares a server with the user, per user the servers shared. */
export function serverNeighbours(db: Database, userId: string): Map<string, string[]> {
  const rows = db
    .prepare(
      `SELECT o.user_id, o.server_id FROM server_members m JOIN server_members o ON o.server_id = m.server_id
       WHERE m.user_id = ? AND o.user_id != ? ORDER BY m.joined_at, m.server_id`,
    )
    .all(userId, userId) as { user_id: string; server_id: string }[];
  const map = new Map<string, string[]>();
  for (const row of rows) {
    const list = map.get(row.user_id);
    if (list) list.push(row.server_id);
    else map.set(row.user_id, [row.server_id]);
  }
  return map;
}

/** The other users of the user's direct conversations. */
export function conversationPartnerIds(db: Database, userId: string): string[] {
  return (
    db
      .prepare(
        `SELECT CASE WHEN user_a = ? THEN user_b ELSE user_a END AS id FROM dm_conversations
         WHERE user_a = ? OR user_b = ?`,
      )
      .all(userId, userId, userId) as { id: string }[]
  ).map((row) => row.id);
}
