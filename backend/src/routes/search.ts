// Search family: the global search of the quick switcher (`results`: servers, channels and
// people) and the direct-message search box (`users`, `conversations`), limited to what the caller
// may see (domain/search.ts); and message search (domain/messageSearch.ts) in a channel, a server
// (every channel whose history the caller may read) or the caller's own conversation with a user.
//
// Message filters: `author_name`, `has` (a comma list of link, image, file, video, embed,
// sticker), `channel_name`, `mentions`, `before` and `after` (ISO times), `pinned` ("true" or
// "false"). An excluded filter ("-has:image" in the client's query language) is sent under the
// same name with the prefix "exclude_" (`exclude_has=image`): the rows must lack it.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { conversationBetween } from "../domain/directMessages.js";
import { messageRecords } from "../domain/messages.js";
import { HAS_KINDS, searchMessages, type Clause, type HasKind, type SearchQuery, type SearchScope, type SearchSort } from "../domain/messageSearch.js";
import { globalSearch } from "../domain/search.js";
import { channelAccess, serverAccess, serverChannels } from "../domain/servers.js";
import { badRequest, optionalText, queryOf, type Fields } from "./input.js";
import { optionalInteger } from "./server-input.js";

const QUERY_MAX = 100;
const LIMIT_MAX = 25;
const MESSAGE_QUERY_MAX = 500;
const FILTER_MAX = 100;
const PAGE_MAX = 50;
const OFFSET_MAX = 100_000;
const SORTS: readonly SearchSort[] = ["newest", "oldest", "relevant"];

function clauses(fields: Fields, name: string): Clause[] {
  const out: Clause[] = [];
  for (const [key, exclude] of [[name, false], [`exclude_${name}`, true]] as const) {
    const value = optionalText(fields, key, FILTER_MAX)?.trim();
    if (value) out.push({ value, exclude });
  }
  return out;
}

function hasClauses(fields: Fields): Clause<HasKind>[] {
  return [...clauses(fields, "has")].flatMap(({ value, exclude }) =>
    value
      .split(",")
      .map((kind) => kind.trim().toLowerCase())
      .filter((kind) => kind !== "")
      .map((kind) => {
        if (!(HAS_KINDS as readonly string[]).includes(kind)) throw badRequest(`"has" takes ${HAS_KINDS.join(", ")}.`);
        return { value: kind as HasKind, exclude };
      }),
  );
}

function time(fields: Fields, name: string): number | null {
  const value = optionalText(fields, name, FILTER_MAX)?.trim();
  if (!value) return null;
  const ms = Date.parse(value);
  if (Number.isNaN(ms)) throw badRequest(`"${name}" must be a date or time.`);
  return ms;
}

function searchQueryOf(fields: Fields): SearchQuery {
  const sort = optionalText(fields, "sort", 20) ?? "newest";
  if (!(SORTS as readonly string[]).includes(sort)) throw badRequest(`"sort" takes ${SORTS.join(", ")}.`);
  const pinned = optionalText(fields, "pinned", 5);
  if (pinned !== undefined && pinned !== "true" && pinned !== "false") throw badRequest('"pinned" takes true or false.');
  return {
    text: (optionalText(fields, "q", MESSAGE_QUERY_MAX) ?? "").trim(),
    authorName: clauses(fields, "author_name"),
    has: hasClauses(fields),
    channelName: clauses(fields, "channel_name"),
    mentions: clauses(fields, "mentions"),
    before: time(fields, "before"),
    after: time(fields, "after"),
    pinned: pinned === undefined ? null : pinned === "true",
    sort: sort as SearchSort,
    limit: optionalInteger(fields, "limit", 1, PAGE_MAX) ?? 25,
    offset: optionalInteger(fields, "offset", 0, OFFSET_MAX) ?? 0,
  };
}

/** A query with neither words nor filters finds nothing (the client sends "*" with filters). */
const isEmpty = (q: SearchQuery) =>
  q.text === "" && !q.authorName.length && !q.has.length && !q.channelName.length && !q.mentions.length &&
  q.before === null && q.after === null && q.pinned === null;

export function searchRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

  app.get("/api/search/global", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const q = (optionalText(query, "q", QUERY_MAX) ?? "").trim();
    const limit = optionalInteger(query, "limit", 1, LIMIT_MAX) ?? 10;
    return { success: true, query: q, ...globalSearch(ctx.db, userId, q, limit) };
  });

  const answer = (scope: SearchScope, q: SearchQuery) => {
    const { rows, total } = isEmpty(q) ? { rows: [], total: 0 } : searchMessages(db, scope, q);
    return { success: true, messages: messageRecords(db, rows), total, limit: q.limit, offset: q.offset };
  };

  app.get("/api/search/messages", { preHandler: requireAuth(ctx) }, async (request, reply) => {
    const { userId } = authOf(request);
    const fields = queryOf(request);
    const q = searchQueryOf(fields);
    const channelId = optionalText(fields, "channel_id", 64);
    const serverId = optionalText(fields, "server_id", 64);
    reply.header("Cache-Control", "no-store");
    if (channelId) {
      const { channel, access } = channelAccess(db, channelId, userId);
      return answer({ channelIds: access.can("READ_MESSAGE_HISTORY", channel.id) ? [channel.id] : [] }, q);
    }
    if (serverId) {
      const access = serverAccess(db, serverId, userId);
      const readable = serverChannels(db, serverId)
        .filter((c) => access.can("VIEW_CHANNELS", c.id) && access.can("READ_MESSAGE_HISTORY", c.id))
        .map((c) => c.id);
      return answer({ channelIds: readable }, q);
    }
    throw badRequest('"channel_id" or "server_id" is required.');
  });

  app.get("/api/search/dm", { preHandler: requireAuth(ctx) }, async (request, reply) => {
    const { userId } = authOf(request);
    const fields = queryOf(request);
    const q = searchQueryOf(fields);
    const peer = optionalText(fields, "user_id", 64);
    if (!peer) throw badRequest('"user_id" is required.');
    reply.header("Cache-Control", "no-store");
    const conversation = peer === userId ? undefined : conversationBetween(db, userId, peer);
    if (!conversation) return { success: true, messages: [], total: 0, limit: q.limit, offset: q.offset };
    return answer({ conversationId: conversation.id }, q);
  });
}
