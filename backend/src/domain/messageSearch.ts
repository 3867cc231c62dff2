// Message search over the full-text indexes (migrations 0075 and 0140): the words of the query must
// all occur (each as a word or the start of one), the filters narrow the rows, and the answer is one
// page in the chosen order with the total. The caller passes the channels it may read (or its own
// conversation); nothing outside them is ever read. Every value reaches SQLite as a bound
// parameter, and the words (and the places searched) as quoted FTS5 strings, so no input changes a
// statement.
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

const wordsAndTimesOnly = (q: SearchQuery) =>
  !q.authorName.length && !q.has.length && !q.channelName.length && !q.mentions.length && q.pinned === null;

const quoted = (id: string) => `"${id.replace(/"/g, '""')}"`;

/**
 * Words (and times) only, newest or oldest first: answered from messages_search (migration 0140),
 * whose keys are created_at * 2^20 plus a number within the millisecond and which indexes each
 * message's channel or conversation beside its words, so the total and the page's place come from
 * the index alone. Keys order the messages of one millisecond by arrival and the answer orders
 * them by id, so the page is cut from every match of the milliseconds it spans, read in the
 * answer's own order.
 */
function searchInTimeOrder(db: Database, scope: SearchScope, match: string, query: SearchQuery): SearchPage {
  const places =
    "conversationId" in scope ? `conversation_id : ${quoted(scope.conversationId)}` : `channel_id : (${scope.channelIds.map(quoted).join(" OR ")})`;
  const where = ["messages_search MATCH ?"];
  const params: unknown[] = [`content : (${match}) AND ${places}`];
  if (query.after !== null) {
    where.push("rowid >= ? * 1048576");
    params.push(query.after);
  }
  if (query.before !== null) {
    where.push("rowid < ? * 1048576");
    params.push(query.before);
  }
  const matches = `FROM messages_search WHERE ${where.join(" AND ")}`;
  const newest = query.sort === "newest";
  const order = newest ? "created_at DESC, id DESC" : "created_at ASC, id ASC";
  return db.transaction((): SearchPage => {
    const total = db.prepare(`SELECT COUNT(*) ${matches}`).pluck().get(...params) as number;
    if (total === 0 || query.offset >= total) return { rows: [], total };
    // The page's keys, with the match just before it and the one just after it where there are.
    const skip = Math.max(query.offset - 1, 0);
    const lead = query.offset - skip;
    const window = db
      .prepare(`SELECT rowid >> 20 AS time, message_id AS id ${matches} ORDER BY rowid ${newest ? "DESC" : "ASC"} LIMIT ? OFFSET ?`)
      .all(...params, lead + query.limit + 1, skip) as { time: number; id: string }[];
    const page = window.slice(lead, lead + query.limit);
    const [first, last] = [page[0]!.time, page[page.length - 1]!.time];
    let ids = page.map((key) => key.id);
    let start = 0;
    if ((lead > 0 && window[0]!.time === first) || window[lead + query.limit]?.time === last) {
      // A millisecond the page shares with matches outside it: the page is cut from every match of
      // the milliseconds it spans, after the matches that come before its first one.
      const [low, high] = newest ? [last, first] : [first, last];
      const ahead = db
        .prepare(`SELECT COUNT(*) ${matches} AND ${newest ? "rowid >= (? + 1) * 1048576" : "rowid < ? * 1048576"}`)
        .pluck()
        .get(...params, first) as number;
      ids = db.prepare(`SELECT message_id ${matches} AND rowid >= ? * 1048576 AND rowid < (? + 1) * 1048576`).pluck().all(...params, low, high) as string[];
      start = query.offset - ahead;
    }
    const rows = db
      .prepare(`SELECT * FROM messages WHERE id IN (SELECT value FROM json_each(?)) ORDER BY ${order}`)
      .all(JSON.stringify(ids)) as AnyMessageRow[];
    return { rows: rows.slice(start, start + query.limit), total };
  })();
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
  if (match && query.sort !== "relevant" && wordsAndTimesOnly(query)) return searchInTimeOrder(db, scope, match, query);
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
