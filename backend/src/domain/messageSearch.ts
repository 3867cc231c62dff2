// Message search over the full-text index (migration 0075): the words of the query must all occur
// (each as a word or the start of one), the filters narrow the rows, and the answer is one page in
// the chosen order with the total. The caller passes the channels it may read (or its own
// conversation); nothing outside them is ever read. Every value reaches SQLite as a bound
// parameter, and the words as quoted FTS5 strings, so no input changes a statement.
import type { Database } from "../db/database.js";
import type { AnyMessageRow } from "./messages.js";

export type SearchSort = "newest" | "oldest" | "relevant";
export const HAS_KINDS = ["link", "image", "file", "video", "embed", "sticker"] as const;
export type HasKind = (typeof HAS_KINDS)[number];

/** One filter value, and whether the rows must lack it instead. */
export interface Clause<T = string> {
  value: T;
  exclude: boolean;
}

export interface SearchQuery {
  /** The words; "*" or empty: no text condition. */
  text: string;
  authorName: Clause[];
  has: Clause<HasKind>[];
  channelName: Clause[];
  mentions: Clause[];
  before: number | null;
  after: number | null;
  pinned: boolean | null;
  sort: SearchSort;
  limit: number;
  offset: number;
}

/** Where to search: channels (ids the caller may read), or one direct conversation. */
export type SearchScope = { channelIds: string[] } | { conversationId: string };

/** The words as an FTS5 query: each one quoted (quotes doubled) and matched as a prefix. */
export function ftsQuery(text: string): string | null {
  const words = text
    .split(/\s+/)
    .map((word) => word.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, ""))
    .filter((word) => word !== "");
  if (words.length === 0) return null;
  return words.map((word) => `"${word.replace(/"/g, '""')}"*`).join(" ");
}

const LINK = "(m.content LIKE '%http://%' OR m.content LIKE '%https://%')";
const attachmentOf = (pattern: string) =>
  `EXISTS (SELECT 1 FROM json_each(m.attachments) a WHERE json_extract(a.value, '$.contentType') LIKE '${pattern}')`;
const HAS_SQL: Record<HasKind, string> = {
  link: LINK,
  embed: LINK,
  image: attachmentOf("image/%"),
  video: attachmentOf("video/%"),
  file: "json_array_length(m.attachments) > 0",
  sticker: "(json_array_length(m.sticker_ids) > 0 OR json_array_length(m.external_stickers) > 0)",
};

export interface SearchPage {
  rows: AnyMessageRow[];
  total: number;
}

export function searchMessages(db: Database, scope: SearchScope, query: SearchQuery): SearchPage {
  const where: string[] = [];
  const params: unknown[] = [];
  const match = query.text === "*" ? null : ftsQuery(query.text);

  if ("conversationId" in scope) {
    where.push("m.conversation_id = ?");
    params.push(scope.conversationId);
  } else {
    if (scope.channelIds.length === 0) return { rows: [], total: 0 };
    where.push(`m.channel_id IN (SELECT value FROM json_each(?))`);
    params.push(JSON.stringify(scope.channelIds));
  }
  // With words, the index drives the query: only its matches are looked up in messages.
  const from = match ? "messages_fts f JOIN messages m ON m.rowid = f.rowid" : "messages m";
  if (match) {
    where.unshift("messages_fts MATCH ?");
    params.unshift(match);
  }
  const negate = (sql: string, exclude: boolean) => (exclude ? `NOT ${sql}` : sql);
  for (const { value, exclude } of query.authorName) {
    where.push(
      negate(
        `EXISTS (SELECT 1 FROM users u WHERE u.id = m.sender_id AND (lower(u.username) = lower(?) OR lower(u.display_name) = lower(?)))`,
        exclude,
      ),
    );
    params.push(value, value);
  }
  for (const { value, exclude } of query.has) where.push(negate(HAS_SQL[value], exclude));
  for (const { value, exclude } of query.channelName) {
    where.push(negate("EXISTS (SELECT 1 FROM channels c WHERE c.id = m.channel_id AND lower(c.name) = lower(?))", exclude));
    params.push(value.replace(/^#/, ""));
  }
  for (const { value, exclude } of query.mentions) {
    const name = value.replace(/^@/, "");
    where.push(
      negate(
        `EXISTS (SELECT 1 FROM json_each(m.mentions) x WHERE json_extract(x.value, '$.id') = ?
           OR lower(json_extract(x.value, '$.username')) = lower(?) OR lower(json_extract(x.value, '$.name')) = lower(?))`,
        exclude,
      ),
    );
    params.push(name, name, name);
  }
  if (query.before !== null) {
    where.push("m.created_at < ?");
    params.push(query.before);
  }
  if (query.after !== null) {
    where.push("m.created_at >= ?");
    params.push(query.after);
  }
  if (query.pinned !== null) where.push(query.pinned ? "m.pinned_at IS NOT NULL" : "m.pinned_at IS NULL");

  const filter = where.join(" AND ");
  return db.transaction((): SearchPage => {
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM ${from} WHERE ${filter}`).get(...params) as { n: number }).n;
    if (total === 0 || query.offset >= total) return { rows: [], total };

    const order =
      query.sort === "relevant" && match
        ? "f.rank, m.created_at DESC, m.id"
        : query.sort === "oldest"
          ? "m.created_at ASC, m.id ASC"
          : "m.created_at DESC, m.id DESC";
    // The order is settled over the keys alone; only the page's own rows are read whole.
    const ids = db
      .prepare(`SELECT m.id FROM ${from} WHERE ${filter} ORDER BY ${order} LIMIT ? OFFSET ?`)
      .pluck()
      .all(...params, query.limit, query.offset) as string[];
    const byId = new Map(
      (db.prepare("SELECT * FROM messages WHERE id IN (SELECT value FROM json_each(?))").all(JSON.stringify(ids)) as AnyMessageRow[]).map(
        (row) => [row.id, row],
      ),
    );
    return { rows: ids.map((id) => byId.get(id)!), total };
  })();
}
