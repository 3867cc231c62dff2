// Relationships between two users: friendships (one row per pair), open friend requests, blocks
// (one-sided), and what one user is to another as the client names it ("friends", "pending" = they
// asked, "sent" = I asked, "blocked" = I blocked them, "blocked_by" = they blocked me). Every check
// of who may befriend, message or see whom reads from here.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { escapeLike } from "./sqlText.js";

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

/** Turns an open request into a friendship: the requests between the two go, the pair's row comes. */
export function acceptFriendRequest(db: Database, request: FriendRequestRow, now: number): FriendshipRow {
  const [low, high] = orderedPair(request.sender_id, request.receiver_id);
  return db
    .transaction(() => {
      db.prepare("DELETE FROM friend_requests WHERE (sender_id = ? AND receiver_id = ?) OR (sender_id = ? AND receiver_id = ?)").run(
        request.sender_id,
        request.receiver_id,
        request.receiver_id,
        request.sender_id,
      );
      return db
        .prepare("INSERT INTO friendships (id, user_a, user_b, created_at) VALUES (?, ?, ?, ?) RETURNING *")
        .get(newId(now), low, high, now) as FriendshipRow;
    })
    .immediate();
}

/** One page of the requests a user received (`receiver_id`) or sent (`sender_id`), newest first. */
export function friendRequestPage(
  db: Database,
  column: "receiver_id" | "sender_id",
  userId: string,
  limit: number,
  offset: number,
): { rows: FriendRequestRow[]; total: number } {
  // The column is one of two fixed names.
  const total = (db.prepare(`SELECT COUNT(*) AS n FROM friend_requests WHERE ${column} = ?`).get(userId) as { n: number }).n;
  const rows = db
    .prepare(`SELECT * FROM friend_requests WHERE ${column} = ? ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?`)
    .all(userId, limit, offset) as FriendRequestRow[];
  return { rows, total };
}

export function createFriendRequest(db: Database, senderId: string, receiverId: string, message: string, now: number): FriendRequestRow {
  return db
    .prepare("INSERT INTO friend_requests (id, sender_id, receiver_id, message, created_at) VALUES (?, ?, ?, ?, ?) RETURNING *")
    .get(newId(now), senderId, receiverId, message, now) as FriendRequestRow;
}

export function deleteFriendRequest(db: Database, id: string): void {
  db.prepare("DELETE FROM friend_requests WHERE id = ?").run(id);
}

export function deleteFriendship(db: Database, id: string): void {
  db.prepare("DELETE FROM friendships WHERE id = ?").run(id);
}

/** Blocks `blockedId` for `blockerId`: their friendship and requests go. False when already blocked. */
export function blockUser(db: Database, blockerId: string, blockedId: string, now: number): boolean {
  return db.transaction(() => {
    const inserted = db
      .prepare("INSERT OR IGNORE INTO user_blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)")
      .run(blockerId, blockedId, now).changes;
    const [low, high] = orderedPair(blockerId, blockedId);
    db.prepare("DELETE FROM friendships WHERE user_a = ? AND user_b = ?").run(low, high);
    db.prepare("DELETE FROM friend_requests WHERE (sender_id = ? AND receiver_id = ?) OR (sender_id = ? AND receiver_id = ?)").run(
      blockerId,
      blockedId,
      blockedId,
      blockerId,
    );
    return inserted > 0;
  })();
}

/** Lifts a block; false when there was none. */
export function unblockUser(db: Database, blockerId: string, blockedId: string): boolean {
  return db.prepare("DELETE FROM user_blocks WHERE blocker_id = ? AND blocked_id = ?").run(blockerId, blockedId).changes > 0;
}

/** One page of the users `userId` blocked, newest first, optionally narrowed by name. */
export function blockedPage(
  db: Database,
  userId: string,
  search: string,
  limit: number,
  offset: number,
): { rows: { blocked_id: string; created_at: number }[]; count: number } {
  const like = `%${escapeLike(search)}%`;
  const where = `b.blocker_id = ? AND (? = '' OR u.username LIKE ? ESCAPE '\\' OR u.display_name LIKE ? ESCAPE '\\')`;
  const from = "FROM user_blocks b JOIN users u ON u.id = b.blocked_id";
  const params = [userId, search, like, like];
  const count = (db.prepare(`SELECT COUNT(*) AS n ${from} WHERE ${where}`).get(...params) as { n: number }).n;
  const rows = db
    .prepare(`SELECT b.blocked_id, b.created_at ${from} WHERE ${where} ORDER BY b.created_at DESC LIMIT ? OFFSET ?`)
    .all(...params, limit, offset) as { blocked_id: string; created_at: number }[];
  return { rows, count };
}

/** Active users matching `text` by name, except `userId` and those who blocked them; exact names first. */
export function searchUsers(db: Database, userId: string, text: string, limit: number, offset: number): { ids: string[]; total: number } {
  const like = `%${escapeLike(text)}%`;
  const where = `u.id != ? AND u.account_state = 'active'
      AND NOT EXISTS (SELECT 1 FROM user_blocks b WHERE b.blocker_id = u.id AND b.blocked_id = ?)
      AND (u.username LIKE ? ESCAPE '\\' OR u.display_name LIKE ? ESCAPE '\\')`;
  const params = [userId, userId, like, like];
  const total = (db.prepare(`SELECT COUNT(*) AS n FROM users u WHERE ${where}`).get(...params) as { n: number }).n;
  const ids = (
    db
      .prepare(
        `SELECT u.id FROM users u WHERE ${where}
           ORDER BY (u.username = ?) DESC, (u.username LIKE ? ESCAPE '\\') DESC, u.username COLLATE NOCASE LIMIT ? OFFSET ?`,
      )
      .all(...params, text, `${escapeLike(text)}%`, limit, offset) as { id: string }[]
  ).map((row) => row.id);
  return { ids, total };
}
