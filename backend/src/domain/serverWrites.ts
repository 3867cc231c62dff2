// Writing servers and what hangs off them: a new server with its owner, base role and first
// channel; channels; invite codes; and the overwrite lists of channels and categories. Callers
// check rights first and run these inside their transaction.
import { randomInt } from "node:crypto";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { DEFAULT_EVERYONE_PERMS, EVERYONE_ROLE_ID, type SeedOverwrite, toSet } from "./permissions.js";
import { categoryOverwriteRows, channelOverwriteRows, findServer, type OverwriteRow } from "./servers.js";

export const DEFAULT_CHANNEL_NAME = "general";
export const INVITE_TTL_MS = 7 * 24 * 60 * 60 * 1000;
const INVITE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
const INVITE_LENGTH = 10;

export function newInviteCode(db: Database): string {
  for (;;) {
    let code = "";
    for (let i = 0; i < INVITE_LENGTH; i++) code += INVITE_ALPHABET[randomInt(INVITE_ALPHABET.length)];
    if (!db.prepare("SELECT 1 FROM servers WHERE invite_code = ?").get(code)) return code;
  }
}

/** Gives the server a fresh invite code valid for a week; answers the code and its expiry. */
export function refreshInviteCode(db: Database, serverId: string, now: number, ttlMs = INVITE_TTL_MS): { code: string; expires: number } {
  const code = newInviteCode(db);
  const expires = now + ttlMs;
  db.prepare("UPDATE servers SET invite_code = ?, invite_code_expires = ?, updated_at = ? WHERE id = ?").run(
    code,
    expires,
    now,
    serverId,
  );
  return { code, expires };
}

export interface NewChannel {
  serverId: string;
  name: string;
  type: string;
  description?: string;
  topic?: string;
  categoryId?: string | null;
  isNsfw?: boolean;
  termsText?: string;
  termsRequired?: boolean;
  now: number;
}

/** Appends a channel after the server's last one; answers its id. */
export function insertChannel(db: Database, channel: NewChannel): string {
  const id = newId(channel.now);
  const { next } = db
    .prepare("SELECT COALESCE(MAX(position) + 1, 0) AS next FROM channels WHERE server_id = ?")
    .get(channel.serverId) as { next: number };
  db.prepare(
    `INSERT INTO channels (id, server_id, category_id, name, type, topic, description, position, is_nsfw,
                           terms_required, terms_text, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(
    id,
    channel.serverId,
    channel.categoryId ?? null,
    channel.name,
    channel.type,
    channel.topic ?? null,
    channel.description ?? "",
    next,
    channel.isNsfw ? 1 : 0,
    channel.termsRequired ? 1 : 0,
    channel.termsText ?? "",
    channel.now,
    channel.now,
  );
  return id;
}

export function ensureEveryoneRole(db: Database, serverId: string, now: number): void {
  db.prepare(
    `INSERT INTO roles (server_id, id, name, position, permissions, is_default, created_at, updated_at)
     VALUES (?, ?, ?, 0, ?, 1, ?, ?) ON CONFLICT (server_id, id) DO NOTHING`,
  ).run(serverId, EVERYONE_ROLE_ID, EVERYONE_ROLE_ID, DEFAULT_EVERYONE_PERMS.toString(), now, now);
}

export interface NewServer {
  ownerId: string;
  name: string;
  description?: string;
  type?: "public" | "private";
  icon?: string | null;
  now: number;
}

/**
 * A server with its owner as the first member, the "@everyone" role with the default set, a
 * "general" text channel (the default channel) and an invite code. Answers the server id.
 */
export function createServer(db: Database, server: NewServer): string {
  const id = newId(server.now);
  db.prepare(
    `INSERT INTO servers (id, name, owner_id, icon_url, description, type, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(id, server.name, server.ownerId, server.icon ?? null, server.description ?? "", server.type ?? "public", server.now, server.now);
  db.prepare("INSERT INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)").run(id, server.ownerId, server.now);
  ensureEveryoneRole(db, id, server.now);
  const channelId = insertChannel(db, { serverId: id, name: DEFAULT_CHANNEL_NAME, type: "text", now: server.now });
  db.prepare("UPDATE servers SET default_channel_id = ? WHERE id = ?").run(channelId, id);
  refreshInviteCode(db, id, server.now);
  return id;
}

/** Points the server's default channel at its first remaining channel when the old one is gone. */
export function repairDefaultChannel(db: Database, serverId: string): boolean {
  const server = findServer(db, serverId);
  if (!server) return false;
  const exists =
    server.default_channel_id !== null &&
    db.prepare("SELECT 1 FROM channels WHERE id = ? AND server_id = ?").get(server.default_channel_id, serverId);
  if (exists) return false;
  const first = db
    .prepare("SELECT id FROM channels WHERE server_id = ? ORDER BY position, created_at, id LIMIT 1")
    .get(serverId) as { id: string } | undefined;
  db.prepare("UPDATE servers SET default_channel_id = ? WHERE id = ?").run(first?.id ?? null, serverId);
  return true;
}

/** An overwrite list in one canonical form: "member" read as "user", empty entries dropped, sorted. */
export function canonicalOverwrites(list: SeedOverwrite[]): OverwriteRow[] {
  const byKey = new Map<string, OverwriteRow>();
  for (const o of list) {
    const type = o.type === "member" ? "user" : o.type;
    const allow = toSet(o.allow);
    const deny = toSet(o.deny);
    if (allow === 0n && deny === 0n) continue;
    byKey.set(`${type}:${o.targetId}`, { target_type: type, target_id: o.targetId, allow: allow.toString(), deny: deny.toString() });
  }
  return [...byKey.values()].sort((a, b) =>
    a.target_type === b.target_type ? (a.target_id < b.target_id ? -1 : 1) : a.target_type < b.target_type ? -1 : 1,
  );
}

export function sameOverwrites(a: OverwriteRow[], b: OverwriteRow[]): boolean {
  return JSON.stringify(canonicalOverwrites(a.map(rowToSeed))) === JSON.stringify(canonicalOverwrites(b.map(rowToSeed)));
}

const rowToSeed = (row: OverwriteRow): SeedOverwrite => ({
  type: row.target_type,
  targetId: row.target_id,
  allow: row.allow,
  deny: row.deny,
});

export function replaceChannelOverwrites(db: Database, channelId: string, rows: OverwriteRow[]): void {
  db.prepare("DELETE FROM channel_overwrites WHERE channel_id = ?").run(channelId);
  const insert = db.prepare(
    "INSERT INTO channel_overwrites (channel_id, target_type, target_id, allow, deny) VALUES (?, ?, ?, ?, ?)",
  );
  for (const row of canonicalOverwrites(rows.map(rowToSeed))) insert.run(channelId, row.target_type, row.target_id, row.allow, row.deny);
}

export function replaceCategoryOverwrites(db: Database, categoryId: string, rows: OverwriteRow[]): void {
  db.prepare("DELETE FROM category_overwrites WHERE category_id = ?").run(categoryId);
  const insert = db.prepare(
    "INSERT INTO category_overwrites (category_id, target_type, target_id, allow, deny) VALUES (?, ?, ?, ?, ?)",
  );
  for (const row of canonicalOverwrites(rows.map(rowToSeed))) insert.run(categoryId, row.target_type, row.target_id, row.allow, row.deny);
}

/** A channel follows its category when it carries exactly the category's overwrites. */
export function isSynced(db: Database, channelId: string, categoryId: string | null): boolean {
  if (!categoryId) return false;
  return sameOverwrites(channelOverwriteRows(db, channelId), categoryOverwriteRows(db, categoryId));
}

/**
 * Sets or clears bits of one target's overwrite in a list (the list is changed in place): `allow`
 * bits move out of deny, `deny` bits out of allow, `clear` bits out of both.
 */
export function patchOverwrite(
  rows: OverwriteRow[],
  type: "role" | "user",
  targetId: string,
  change: { allow?: bigint; deny?: bigint; clear?: bigint },
): void {
  let row = rows.find((r) => r.target_type === type && r.target_id === targetId);
  if (!row) {
    row = { target_type: type, target_id: targetId, allow: "0", deny: "0" };
    rows.push(row);
  }
  let allow = toSet(row.allow);
  let deny = toSet(row.deny);
  const clear = change.clear ?? 0n;
  allow = (allow | (change.allow ?? 0n)) & ~(change.deny ?? 0n) & ~clear;
  deny = (deny | (change.deny ?? 0n)) & ~(change.allow ?? 0n) & ~clear;
  row.allow = allow.toString();
  row.deny = deny.toString();
}

// --- channels and categories ------------------------------------------------------------------

const CHANNEL_COLUMNS = new Set([
  "name",
  "description",
  "topic",
  "terms_text",
  "slow_mode_seconds",
  "user_limit",
  "bitrate",
  "is_nsfw",
  "terms_required",
  "is_locked",
  "is_private",
  "allowed_users",
]);
const CATEGORY_COLUMNS = new Set(["name", "emoji", "color", "position", "is_collapsed"]);

function checkColumns(allowed: Set<string>, changes: [string, unknown][]): void {
  for (const [column] of changes) if (!allowed.has(column)) throw new Error(`not a column to change: ${column}`);
}

export const channelCount = (db: Database, serverId: string) =>
  (db.prepare("SELECT COUNT(*) AS n FROM channels WHERE server_id = ?").get(serverId) as { n: number }).n;

export const categoryCount = (db: Database, serverId: string) =>
  (db.prepare("SELECT COUNT(*) AS n FROM categories WHERE server_id = ?").get(serverId) as { n: number }).n;

/** Marks a channel private with the users let in by name (their overwrites are written apart). */
export function markChannelPrivate(db: Database, channelId: string, allowedUsers: string[]): void {
  db.prepare("UPDATE channels SET is_private = 1, allowed_users = ? WHERE id = ?").run(JSON.stringify(allowedUsers), channelId);
}

/** Sets the given columns of a channel. */
export function updateChannel(db: Database, channelId: string, changes: [string, unknown][], now: number): void {
  checkColumns(CHANNEL_COLUMNS, changes);
  db.prepare(`UPDATE channels SET ${changes.map(([c]) => `${c} = ?`).join(", ")}, updated_at = ? WHERE id = ?`).run(
    ...changes.map(([, v]) => v),
    now,
    channelId,
  );
}

export function deleteChannel(db: Database, channelId: string): void {
  db.prepare("DELETE FROM channels WHERE id = ?").run(channelId);
}

export interface NewCategory {
  serverId: string;
  name: string;
  emoji: string;
  color: string;
  position: number;
  now: number;
}

export function insertCategory(db: Database, category: NewCategory): string {
  const id = newId();
  const { now } = category;
  db.prepare(
    `INSERT INTO categories (id, server_id, name, emoji, color, position, created_at, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(id, category.serverId, category.name, category.emoji, category.color, category.position, now, now);
  return id;
}

/** Sets the given columns of a category. */
export function updateCategory(db: Database, categoryId: string, changes: [string, unknown][], now: number): void {
  checkColumns(CATEGORY_COLUMNS, changes);
  db.prepare(`UPDATE categories SET ${changes.map(([c]) => `${c} = ?`).join(", ")}, updated_at = ? WHERE id = ?`).run(
    ...changes.map(([, v]) => v),
    now,
    categoryId,
  );
}

/** Deletes a category; its channels become uncategorised (the foreign key clears their category). */
export function deleteCategory(db: Database, categoryId: string): void {
  db.prepare("DELETE FROM categories WHERE id = ?").run(categoryId);
}

/** Lets an invite code run out now; false when no server has it. */
export function expireInviteCode(db: Database, code: string, now: number): boolean {
  return db.prepare("UPDATE servers SET invite_code_expires = ? WHERE invite_code = ?").run(now - 1, code).changes > 0;
}

// --- membership ---------------------------------------------------------------------------------

/** The times of the user's joins after `since`; older ones are forgotten. */
export function recentJoinTimes(db: Database, userId: string, since: number): number[] {
  db.prepare("DELETE FROM server_joins WHERE user_id = ? AND joined_at <= ?").run(userId, since);
  return (db.prepare("SELECT joined_at FROM server_joins WHERE user_id = ? ORDER BY joined_at").all(userId) as { joined_at: number }[]).map(
    (row) => row.joined_at,
  );
}

export function recordJoin(db: Database, userId: string, serverId: string, now: number): void {
  db.prepare("INSERT INTO server_joins (user_id, server_id, joined_at) VALUES (?, ?, ?)").run(userId, serverId, now);
}

export function addMember(db: Database, serverId: string, userId: string, now: number): void {
  db.prepare("INSERT INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)").run(serverId, userId, now);
}

/** Takes a member out of the server, and off its admin list. */
export function removeMember(db: Database, serverId: string, userId: string): void {
  db.transaction(() => {
    db.prepare("DELETE FROM server_members WHERE server_id = ? AND user_id = ?").run(serverId, userId);
    db.prepare("DELETE FROM server_admins WHERE server_id = ? AND user_id = ?").run(serverId, userId);
  })();
}

/** Bans a user (a second ban updates who banned and why); a member leaves the server with it. */
export function banUser(db: Database, serverId: string, userId: string, bannedBy: string, reason: string, now: number): void {
  db.transaction(() => {
    db.prepare(
      `INSERT INTO server_bans (server_id, user_id, banned_by, reason, created_at) VALUES (?, ?, ?, ?, ?)
       ON CONFLICT (server_id, user_id) DO UPDATE SET banned_by = excluded.banned_by, reason = excluded.reason`,
    ).run(serverId, userId, bannedBy, reason, now);
    removeMember(db, serverId, userId);
  })();
}

export function unbanUser(db: Database, serverId: string, userId: string): void {
  db.prepare("DELETE FROM server_bans WHERE server_id = ? AND user_id = ?").run(serverId, userId);
}

export function addAdmin(db: Database, serverId: string, userId: string, now: number): void {
  db.prepare("INSERT INTO server_admins (server_id, user_id, created_at) VALUES (?, ?, ?)").run(serverId, userId, now);
}

export function removeAdmin(db: Database, serverId: string, userId: string): void {
  db.prepare("DELETE FROM server_admins WHERE server_id = ? AND user_id = ?").run(serverId, userId);
}

/** Sets the given columns of a server (names chosen by the caller's code, never by a request). */
export function updateServer(db: Database, serverId: string, changes: [string, unknown][], now: number): void {
  for (const [column] of changes) if (!/^[a-z_]+$/.test(column)) throw new Error(`not a column to change: ${column}`);
  const columns = changes.map(([column]) => `${column} = ?`).join(", ");
  db.prepare(`UPDATE servers SET ${columns}, updated_at = ? WHERE id = ?`).run(...changes.map(([, value]) => value), now, serverId);
}

export function deleteServer(db: Database, serverId: string): void {
  db.prepare("DELETE FROM servers WHERE id = ?").run(serverId);
}
