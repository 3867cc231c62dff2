// The global search behind the quick switcher and the direct-message search box: servers,
// channels and people whose names contain the query, and the caller's direct conversations whose
// messages contain it, limited to what the caller may see. Servers are the caller's own; channels
// are those of the caller's servers that the permission model lets them view; people are the
// caller's friends and those who share a server with the caller; conversations are the caller's
// own. Matching ignores case and ranks names that start with the query first.
import { isoTime, publicProfile, type UserRow } from "./accounts.js";
import type { Database } from "../db/database.js";
import { hasPermission } from "./permissions.js";
import { userSummaries } from "./profiles.js";
import { findServer, loadPermissionData, memberPermissions, type ChannelRow, type ServerPermissionData } from "./servers.js";

export interface ServerHit {
  id: string;
  type: "server";
  name: string;
  icon: string | null;
  iconUrl: string | null;
}

export interface ChannelHit {
  id: string;
  type: "channel";
  name: string;
  channelName: string;
  channelType: string;
  serverId: string;
  serverName: string;
}

export interface UserHit {
  id: string;
  type: "user";
  userId: string;
  name: string;
  username: string;
  avatarUrl: string;
}

export interface ConversationHit {
  /** The other user of the conversation. */
  userId: string;
  name: string;
  username: string;
  avatarUrl: string;
  /** How many of the conversation's messages match. */
  messageCount: number;
  /** The newest matching messages, newest first. */
  matchingMessages: { messageId: string; contentPreview: string; createdAt: string | null }[];
}

export interface GlobalSearchAnswer {
  /** Servers, then channels, then people; at most `limit` of each. */
  results: (ServerHit | ChannelHit | UserHit)[];
  /** People, for the direct-message search. */
  users: { id: string; name: string; username: string; avatarUrl: string }[];
  /** The caller's direct conversations whose messages match, the most recent match first. */
  conversations: ConversationHit[];
}

const MATCHES_PER_CONVERSATION = 3;
const PREVIEW_CHARS = 120;

function searchServers(db: Database, userId: string, needle: string, limit: number): ServerHit[] {
  const rows = db
    .prepare(
      `SELECT s.id, s.name, s.icon_url FROM servers s
       JOIN server_members m ON m.server_id = s.id AND m.user_id = ?
       WHERE instr(lower(s.name), lower(?)) > 0
       ORDER BY instr(lower(s.name), lower(?)) = 1 DESC, lower(s.name), s.id
       LIMIT ?`,
    )
    .all(userId, needle, needle, limit) as { id: string; name: string; icon_url: string | null }[];
  return rows.map((row) => ({ id: row.id, type: "server", name: row.name, icon: row.icon_url || null, iconUrl: row.icon_url || null }));
}

function searchChannels(db: Database, userId: string, needle: string, limit: number): ChannelHit[] {
  const candidates = db
    .prepare(
      `SELECT c.*, s.name AS server_name FROM channels c
       JOIN server_members m ON m.server_id = c.server_id AND m.user_id = ?
       JOIN servers s ON s.id = c.server_id
       WHERE instr(lower(c.name), lower(?)) > 0
       ORDER BY instr(lower(c.name), lower(?)) = 1 DESC, lower(c.name), c.id`,
    )
    .iterate(userId, needle, needle) as Iterable<ChannelRow & { server_name: string }>;
  const permissionData = new Map<string, ServerPermissionData>();
  const hits: ChannelHit[] = [];
  for (const channel of candidates) {
    let data = permissionData.get(channel.server_id);
    if (!data) {
      data = loadPermissionData(db, findServer(db, channel.server_id)!);
      permissionData.set(channel.server_id, data);
    }
    if (!hasPermission(memberPermissions(data, userId, channel.id), "VIEW_CHANNELS")) continue;
    hits.push({
      id: channel.id,
      type: "channel",
      name: channel.name,
      channelName: channel.name,
      channelType: channel.type,
      serverId: channel.server_id,
      serverName: channel.server_name,
    });
    if (hits.length >= limit) break;
  }
  return hits;
}

function searchPeople(db: Database, userId: string, needle: string, limit: number): UserRow[] {
  return db
    .prepare(
      `SELECT u.* FROM users u
       WHERE u.id <> ? AND u.account_state <> 'deleted'
         AND (instr(lower(u.username), lower(?)) > 0 OR instr(lower(u.display_name), lower(?)) > 0)
         AND (EXISTS (
                SELECT 1 FROM server_members mine
                JOIN server_members theirs ON theirs.server_id = mine.server_id
                WHERE mine.user_id = ? AND theirs.user_id = u.id)
              OR EXISTS (
                SELECT 1 FROM friendships f
                WHERE (f.user_a = ? AND f.user_b = u.id) OR (f.user_b = ? AND f.user_a = u.id)))
       ORDER BY (instr(lower(u.username), lower(?)) = 1 OR instr(lower(u.display_name), lower(?)) = 1) DESC,
                lower(u.display_name), u.id
       LIMIT ?`,
    )
    .all(userId, needle, needle, userId, userId, userId, needle, needle, limit) as UserRow[];
}

/** A message's text around the first match, cut to a preview line. */
function previewAround(content: string, needle: string): string {
  const line = content.replace(/\s+/g, " ").trim();
  if (line.length <= PREVIEW_CHARS) return line;
  const at = line.toLowerCase().indexOf(needle.toLowerCase());
  const start = Math.max(0, Math.min(at - 20, line.length - PREVIEW_CHARS));
  const cut = line.slice(start, start + PREVIEW_CHARS);
  return `${start > 0 ? "…" : ""}${cut}${start + PREVIEW_CHARS < line.length ? "…" : ""}`;
}

function searchConversations(db: Database, userId: string, needle: string, limit: number): ConversationHit[] {
  // Only conversations the caller is a side of; their messages live in the shared message store.
  const rows = db
    .prepare(
      `SELECT m.id, m.content, m.created_at, c.id AS conversation_id,
              CASE WHEN c.user_a = ? THEN c.user_b ELSE c.user_a END AS peer
       FROM dm_conversations c
       JOIN messages m ON m.conversation_id = c.id
       WHERE (c.user_a = ? OR c.user_b = ?) AND instr(lower(m.content), lower(?)) > 0
       ORDER BY m.created_at DESC, m.id DESC`,
    )
    .iterate(userId, userId, userId, needle) as Iterable<{ id: string; content: string; created_at: number; conversation_id: string; peer: string }>;
  const found = new Map<string, { peer: string; count: number; messages: ConversationHit["matchingMessages"] }>();
  for (const row of rows) {
    let entry = found.get(row.conversation_id);
    if (!entry) {
      entry = { peer: row.peer, count: 0, messages: [] };
      found.set(row.conversation_id, entry);
    }
    entry.count += 1;
    if (entry.messages.length < MATCHES_PER_CONVERSATION) {
      entry.messages.push({ messageId: row.id, contentPreview: previewAround(row.content, needle), createdAt: isoTime(row.created_at) });
    }
  }
  const picked = [...found.values()].slice(0, limit);
  const people = userSummaries(db, picked.map((entry) => entry.peer));
  return picked.map((entry) => {
    const person = people.get(entry.peer);
    return {
      userId: entry.peer,
      name: person?.name ?? "Unknown User",
      username: person?.username ?? "",
      avatarUrl: person?.avatarUrl ?? "",
      messageCount: entry.count,
      matchingMessages: entry.messages,
    };
  });
}

/** `query` is the trimmed search text; an empty one finds nothing. */
export function globalSearch(db: Database, userId: string, query: string, limit: number): GlobalSearchAnswer {
  // Both sides go through SQLite's lower(), so they fold case the same way.
  const needle = query;
  if (needle === "") return { results: [], users: [], conversations: [] };
  const people = searchPeople(db, userId, needle, limit).map((user) => {
    const profile = publicProfile(user);
    return { id: user.id, name: profile.name, username: profile.username, avatarUrl: profile.avatarUrl };
  });
  return {
    results: [
      ...searchServers(db, userId, needle, limit),
      ...searchChannels(db, userId, needle, limit),
      ...people.map((person): UserHit => ({ ...person, type: "user", userId: person.id })),
    ],
    users: people,
    conversations: searchConversations(db, userId, needle, limit),
  };
}
