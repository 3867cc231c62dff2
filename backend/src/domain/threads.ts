// Forum thread posts: their rows and wire record, starting a thread from a channel message, the
// thread link (`threadInfo`) that message records carry, listings with their filters, each user's
// follow flag and read time, and the server's post categories.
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
  closed_at: number | null;
  root_message_id: string | null;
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

// --- posts in full ---------------------------------------------------------------------------------

export const EXCERPT_MAX = 200;
const PARTICIPANTS_SHOWN = 5;

export function findThreadPost(db: Database, postId: string): ThreadPostRow | undefined {
  return db.prepare("SELECT * FROM thread_posts WHERE id = ?").get(postId) as ThreadPostRow | undefined;
}

interface ReaderRow {
  is_following: 0 | 1;
  last_read_at: number | null;
}

export function setFollowing(db: Database, postId: string, userId: string, following: boolean): void {
  db.prepare(
    `INSERT INTO thread_post_readers (post_id, user_id, is_following) VALUES (?, ?, ?)
     ON CONFLICT (post_id, user_id) DO UPDATE SET is_following = excluded.is_following`,
  ).run(postId, userId, following ? 1 : 0);
}

export function markRead(db: Database, postId: string, userId: string, at: number): void {
  db.prepare(
    `INSERT INTO thread_post_readers (post_id, user_id, last_read_at) VALUES (?, ?, ?)
     ON CONFLICT (post_id, user_id) DO UPDATE SET last_read_at = MAX(COALESCE(last_read_at, 0), excluded.last_read_at)`,
  ).run(postId, userId, at);
}

interface UserBrief {
  id: string;
  username: string;
  display_name: string;
  avatar_url: string | null;
}

function usersById(db: Database, ids: readonly string[]): Map<string, UserBrief> {
  if (ids.length === 0) return new Map();
  const rows = db
    .prepare(
      `SELECT u.id, u.username, u.display_name, p.avatar_url FROM users u LEFT JOIN user_profiles p ON p.user_id = u.id
        WHERE u.id IN (SELECT value FROM json_each(?))`,
    )
    .all(JSON.stringify([...new Set(ids)])) as UserBrief[];
  return new Map(rows.map((row) => [row.id, row]));
}

const brief = (user: UserBrief | undefined) =>
  user ? { id: user.id, name: user.display_name, username: user.username, avatarUrl: user.avatar_url || null } : null;

/**
 * The posts as the client reads them, for one reader: the shared fields with the author, the
 * excerpt, the repliers, the newest reply and the opening message's pictures, and the reader's own
 * follow flag, read time and whether something is new since.
 */
export function postRecordsFor(db: Database, rows: ThreadPostRow[], readerId: string) {
  if (rows.length === 0) return [];
  const ids = JSON.stringify(rows.map((row) => row.id));
  const repliers = db
    .prepare(
      `SELECT thread_post_id AS post_id, sender_id, MAX(created_at) AS at FROM messages
        WHERE thread_post_id IN (SELECT value FROM json_each(?)) AND id NOT IN (SELECT root_message_id FROM thread_posts
          WHERE root_message_id IS NOT NULL AND id IN (SELECT value FROM json_each(?)))
        GROUP BY thread_post_id, sender_id ORDER BY at DESC`,
    )
    .all(ids, ids) as { post_id: string; sender_id: string }[];
  const lastReplies = db
    .prepare(
      `SELECT m.* FROM messages m JOIN thread_posts p ON p.id = m.thread_post_id
        WHERE p.id IN (SELECT value FROM json_each(?)) AND m.id IS NOT p.root_message_id
          AND m.created_at = (SELECT MAX(created_at) FROM messages WHERE thread_post_id = p.id AND id IS NOT p.root_message_id)`,
    )
    .all(ids) as { id: string; thread_post_id: string; sender_id: string; content: string; created_at: number }[];
  const roots = db
    .prepare("SELECT id, attachments FROM messages WHERE id IN (SELECT root_message_id FROM thread_posts WHERE id IN (SELECT value FROM json_each(?)))")
    .all(ids) as { id: string; attachments: string }[];
  const readers = db
    .prepare("SELECT post_id, is_following, last_read_at FROM thread_post_readers WHERE user_id = ? AND post_id IN (SELECT value FROM json_each(?))")
    .all(readerId, ids) as ({ post_id: string } & ReaderRow)[];
  const people = usersById(db, [
    ...rows.map((row) => row.author_id).filter((id): id is string => id !== null),
    ...repliers.map((r) => r.sender_id),
    ...lastReplies.map((r) => r.sender_id),
  ]);
  const pictures = new Map(
    roots.map((root) => {
      let list: { url?: unknown; contentType?: unknown }[] = [];
      try {
        list = JSON.parse(root.attachments) as typeof list;
      } catch {
        list = [];
      }
      return [root.id, list.filter((a) => typeof a.url === "string" && String(a.contentType ?? "").startsWith("image/")).map((a) => a.url as string)];
    }),
  );
  const readerOfPost = new Map(readers.map((r) => [r.post_id, r]));
  return rows.map((row) => {
    const author = row.author_id ? people.get(row.author_id) : undefined;
    const reader = readerOfPost.get(row.id);
    const last = lastReplies.find((r) => r.thread_post_id === row.id);
    const lastReadAt = reader?.last_read_at ?? null;
    return {
      ...threadPostRecord(row, author?.display_name ?? null),
      categoryId: row.category_id ?? "",
      author: brief(author) ?? { name: "Unknown", username: null, avatarUrl: null },
      excerpt: row.content.slice(0, EXCERPT_MAX),
      participants: repliers
        .filter((r) => r.post_id === row.id)
        .slice(0, PARTICIPANTS_SHOWN)
        .map((r) => brief(people.get(r.sender_id)))
        .filter((p) => p !== null),
      lastReply: last
        ? { id: last.id, senderId: last.sender_id, senderName: people.get(last.sender_id)?.display_name ?? "Unknown", content: last.content.slice(0, EXCERPT_MAX), createdAt: isoTime(last.created_at) }
        : null,
      closedAt: isoTime(row.closed_at),
      rootMessageId: row.root_message_id,
      previewImages: row.root_message_id ? (pictures.get(row.root_message_id) ?? []) : [],
      isFollowing: reader?.is_following === 1,
      lastReadAt: isoTime(lastReadAt),
      isUnread: lastReadAt !== null && row.last_activity_at > lastReadAt,
    };
  });
}

export type PostRecord = ReturnType<typeof postRecordsFor>[number];

export const postRecordFor = (db: Database, row: ThreadPostRow, readerId: string): PostRecord => postRecordsFor(db, [row], readerId)[0]!;

export interface PostFilter {
  sort: "activity" | "created";
  categoryId: string;
  state: "" | "open" | "closed";
}

// Only these fixed fragments reach the SQL text; every value is a parameter.
function filterSql(filter: PostFilter): { where: string; params: unknown[] } {
  const parts = ["channel_id = ?"];
  const params: unknown[] = [];
  if (filter.categoryId) {
    parts.push("category_id = ?");
    params.push(filter.categoryId);
  }
  if (filter.state === "open") parts.push("is_closed = 0");
  if (filter.state === "closed") parts.push("is_closed = 1");
  return { where: parts.join(" AND "), params };
}

/** One page of a channel's unpinned posts (newest first by the sort), its pinned posts and the count of both. */
export function listPosts(db: Database, channelId: string, filter: PostFilter, offset: number, limit: number) {
  const { where, params } = filterSql(filter);
  const order = filter.sort === "created" ? "created_at DESC, id DESC" : "last_activity_at DESC, id DESC";
  const posts = db
    .prepare(`SELECT * FROM thread_posts WHERE ${where} AND is_pinned = 0 ORDER BY ${order} LIMIT ? OFFSET ?`)
    .all(channelId, ...params, limit + 1, offset) as ThreadPostRow[];
  const pinned = db.prepare(`SELECT * FROM thread_posts WHERE ${where} AND is_pinned = 1 ORDER BY ${order}`).all(channelId, ...params) as ThreadPostRow[];
  const total = (db.prepare(`SELECT COUNT(*) AS n FROM thread_posts WHERE ${where}`).get(channelId, ...params) as { n: number }).n;
  const more = posts.length > limit;
  return { posts: posts.slice(0, limit), pinned, total, nextOffset: more ? offset + limit : null };
}

export function insertPost(
  db: Database,
  post: { channelId: string; serverId: string; title: string; content: string; categoryId: string | null; authorId: string },
  now: number,
): ThreadPostRow {
  return db
    .prepare(
      `INSERT INTO thread_posts (id, channel_id, server_id, title, content, category_id, author_id, created_at, last_activity_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING *`,
    )
    .get(newId(now), post.channelId, post.serverId, post.title, post.content, post.categoryId, post.authorId, now, now) as ThreadPostRow;
}

/** Sets the named columns of a post (the caller names only fixed column names). */
export function updatePostRow(db: Database, postId: string, changes: Partial<Record<PostColumn, unknown>>): ThreadPostRow {
  const names = Object.keys(changes).filter((name): name is PostColumn => (POST_COLUMNS as readonly string[]).includes(name));
  if (names.length > 0) {
    db.prepare(`UPDATE thread_posts SET ${names.map((n) => `${n} = ?`).join(", ")} WHERE id = ?`).run(...names.map((n) => changes[n]), postId);
  }
  return findThreadPost(db, postId)!;
}

const POST_COLUMNS = [
  "title",
  "category_id",
  "is_pinned",
  "is_locked",
  "is_closed",
  "closed_by",
  "closed_at",
  "root_message_id",
  "last_activity_at",
  "reply_count",
] as const;
type PostColumn = (typeof POST_COLUMNS)[number];

/** Deletes a post with its opening message and replies; answers the ids of the messages removed. */
export function deletePost(db: Database, postId: string): string[] {
  const ids = (db.prepare("SELECT id FROM messages WHERE thread_post_id = ?").all(postId) as { id: string }[]).map((r) => r.id);
  db.prepare("DELETE FROM messages WHERE thread_post_id = ?").run(postId);
  db.prepare("DELETE FROM thread_posts WHERE id = ?").run(postId);
  return ids;
}

// --- categories ---------------------------------------------------------------------------------

export interface ThreadCategoryRow {
  id: string;
  server_id: string;
  name: string;
  description: string;
  position: number;
  is_active: 0 | 1;
  created_at: number;
}

export const categoryRecord = (row: ThreadCategoryRow) => ({
  id: row.id,
  serverId: row.server_id,
  name: row.name,
  description: row.description,
  position: row.position,
  isActive: row.is_active === 1,
});

export function serverCategories(db: Database, serverId: string): ThreadCategoryRow[] {
  return db.prepare("SELECT * FROM thread_categories WHERE server_id = ? ORDER BY position, id").all(serverId) as ThreadCategoryRow[];
}

export function findCategory(db: Database, serverId: string, categoryId: string): ThreadCategoryRow | undefined {
  return db.prepare("SELECT * FROM thread_categories WHERE id = ? AND server_id = ?").get(categoryId, serverId) as ThreadCategoryRow | undefined;
}

export function insertCategory(db: Database, serverId: string, name: string, description: string, now: number): ThreadCategoryRow {
  const next = db.prepare("SELECT COALESCE(MAX(position) + 1, 0) AS p FROM thread_categories WHERE server_id = ?").get(serverId) as { p: number };
  return db
    .prepare("INSERT INTO thread_categories (id, server_id, name, description, position, created_at) VALUES (?, ?, ?, ?, ?, ?) RETURNING *")
    .get(newId(now), serverId, name, description, next.p, now) as ThreadCategoryRow;
}

export function updateCategory(db: Database, row: ThreadCategoryRow, changes: { name?: string; description?: string; isActive?: boolean }): ThreadCategoryRow {
  return db
    .prepare("UPDATE thread_categories SET name = ?, description = ?, is_active = ? WHERE id = ? RETURNING *")
    .get(
      changes.name ?? row.name,
      changes.description ?? row.description,
      changes.isActive === undefined ? row.is_active : changes.isActive ? 1 : 0,
      row.id,
    ) as ThreadCategoryRow;
}

/** Deletes a category and unfiles its posts; answers the posts that used it. */
export function deleteCategory(db: Database, row: ThreadCategoryRow): ThreadPostRow[] {
  const posts = db.prepare("UPDATE thread_posts SET category_id = NULL WHERE category_id = ? RETURNING *").all(row.id) as ThreadPostRow[];
  db.prepare("DELETE FROM thread_categories WHERE id = ?").run(row.id);
  return posts;
}

/** Makes a stored message part of a post (its opening message or a reply). */
export function attachToPost(db: Database, messageId: string, postId: string): void {
  db.prepare("UPDATE messages SET thread_post_id = ? WHERE id = ?").run(postId, messageId);
}

/** A replier follows the post unless they chose otherwise before. */
export function followUnlessChosen(db: Database, postId: string, userId: string): void {
  db.prepare("INSERT INTO thread_post_readers (post_id, user_id, is_following) VALUES (?, ?, 1) ON CONFLICT (post_id, user_id) DO NOTHING").run(postId, userId);
}

/** When a message of the post was written, or undefined when the post has no such message. */
export function postMessageTime(db: Database, postId: string, messageId: string): number | undefined {
  const row = db.prepare("SELECT created_at FROM messages WHERE id = ? AND thread_post_id = ?").get(messageId, postId) as { created_at: number } | undefined;
  return row?.created_at;
}
