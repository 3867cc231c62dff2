// Forum thread posts: their rows and wire record, starting a thread from a channel message, and
// the thread link (`threadInfo`) that message records carry.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { isoTime } from "./accounts.js";

export const THREAD_TITLE_MAX = 100;

export interface ThreadPostRow {
  id: string;
  channel_id: string;
  server_id: string;
  title: string;
  content: string;
  category_id: string | null;
  author_id: string | null;
  created_at: number;
  last_activity_at: number;
  reply_count: number;
  is_pinned: 0 | 1;
  is_locked: 0 | 1;
  is_closed: 0 | 1;
  closed_by: string | null;
  source_message_id: string | null;
}

export interface ThreadInfo {
  postId: string;
  title: string;
  replyCount: number;
}

/** The post as the client's `ThreadPost` record reads it (per-reader fields start unset). */
export function threadPostRecord(row: ThreadPostRow, authorName: string | null) {
  return {
    id: row.id,
    channelId: row.channel_id,
    serverId: row.server_id,
    title: row.title,
    content: row.content,
    categoryId: row.category_id,
    authorId: row.author_id,
    authorName,
    createdAt: isoTime(row.created_at),
    lastActivityAt: isoTime(row.last_activity_at),
    replyCount: row.reply_count,
    lastReply: null,
    isPinned: row.is_pinned === 1,
    isLocked: row.is_locked === 1,
    isClosed: row.is_closed === 1,
    closedBy: row.closed_by,
    isFollowing: false,
    isUnread: false,
    lastReadAt: null,
    previewImages: [],
    sourceMessageId: row.source_message_id,
  };
}

export function threadOfMessage(db: Database, messageId: string): ThreadPostRow | undefined {
  return db.prepare("SELECT * FROM thread_posts WHERE source_message_id = ?").get(messageId) as ThreadPostRow | undefined;
}

/** Stores a post started from `source`; the caller has checked the right and that it has none yet. */
export function insertThreadFromMessage(
  db: Database,
  source: { id: string; channel_id: string; server_id: string; content: string },
  title: string,
  authorId: string,
  now: number,
): ThreadPostRow {
  return db
    .prepare(
      `INSERT INTO thread_posts (id, channel_id, server_id, title, content, author_id, created_at, last_activity_at,
         source_message_id)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING *`,
    )
    .get(newId(now), source.channel_id, source.server_id, title, source.content, authorId, now, now, source.id) as ThreadPostRow;
}

/** Message id to the thread it started, for the messages of a page. */
export function threadInfoByMessage(db: Database, messageIds: readonly string[]): Map<string, ThreadInfo> {
  const found = new Map<string, ThreadInfo>();
  if (messageIds.length === 0) return found;
  const select = db.prepare(
    `SELECT id, title, reply_count, source_message_id FROM thread_posts
      WHERE source_message_id IN (SELECT value FROM json_each(?))`,
  );
  const rows = select.all(JSON.stringify(messageIds)) as Pick<ThreadPostRow, "id" | "title" | "reply_count" | "source_message_id">[];
  for (const row of rows) found.set(row.source_message_id!, { postId: row.id, title: row.title, replyCount: row.reply_count });
  return found;
}

/** The name a post shows for its author. */
export function authorNameOf(db: Database, userId: string): string | null {
  const row = db.prepare("SELECT display_name FROM users WHERE id = ?").get(userId) as { display_name: string } | undefined;
  return row?.display_name ?? null;
}
