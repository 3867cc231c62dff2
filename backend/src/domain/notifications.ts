// Notification settings and the notification inbox. A user has account-wide preferences, a level
// and a mute (with its end) per server and per channel; a server has defaults chosen by its
// administrators. From these the back end decides whom a new message pops up for
// ("PUSH_NOTIFICATION", a passing event); mentions, replies and friend events also become inbox
// entries, kept seven days and announced with "NOTIFICATION_CREATE".
import { isoTime } from "./accounts.js";
import type { AppContext } from "../context.js";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { HttpError } from "../errors.js";
import { presenceOf } from "./presence.js";
import { hasBlocked } from "./relationships.js";

export type Level = "all" | "mentions" | "nothing";
export const LEVELS: readonly Level[] = ["all", "mentions", "nothing"];

/** Above this many members a server notifies of mentions only, unless the member chose otherwise. */
export const LARGE_SERVER_MEMBERS = 250;

/** Entries older than this leave the inbox. */
export const INBOX_RETENTION_MS = 7 * 24 * 60 * 60 * 1000;

// --- preferences ------------------------------------------------------------------------------

export interface Preferences {
  globalMuted: boolean;
  mobilePush: boolean;
  suppressEveryone: boolean;
  suppressRoles: boolean;
  callPermission: "friends_only" | "nobody";
  dmPrivacy: "friends_only" | "server_members" | "everyone";
}

export const DEFAULT_PREFERENCES: Preferences = {
  globalMuted: false,
  mobilePush: true,
  suppressEveryone: false,
  suppressRoles: false,
  callPermission: "friends_only",
  dmPrivacy: "friends_only",
};

export const PREFERENCE_CHOICES = {
  callPermission: ["friends_only", "nobody"],
  dmPrivacy: ["friends_only", "server_members", "everyone"],
} as const;

interface PreferencesRow {
  global_muted: 0 | 1;
  mobile_push: 0 | 1;
  suppress_everyone: 0 | 1;
  suppress_roles: 0 | 1;
  call_permission: Preferences["callPermission"];
  dm_privacy: Preferences["dmPrivacy"];
}

export function preferencesOf(db: Database, userId: string): Preferences {
  const row = db.prepare("SELECT * FROM notification_preferences WHERE user_id = ?").get(userId) as PreferencesRow | undefined;
  if (!row) return { ...DEFAULT_PREFERENCES };
  return {
    globalMuted: row.global_muted === 1,
    mobilePush: row.mobile_push === 1,
    suppressEveryone: row.suppress_everyone === 1,
    suppressRoles: row.suppress_roles === 1,
    callPermission: row.call_permission,
    dmPrivacy: row.dm_privacy,
  };
}

export function savePreferences(db: Database, userId: string, changes: Partial<Preferences>, now: number): Preferences {
  const next = { ...preferencesOf(db, userId), ...changes };
  db.prepare(
    `INSERT INTO notification_preferences (user_id, global_muted, mobile_push, suppress_everyone, suppress_roles,
       call_permission, dm_privacy, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)
     ON CONFLICT (user_id) DO UPDATE SET global_muted = excluded.global_muted, mobile_push = excluded.mobile_push,
       suppress_everyone = excluded.suppress_everyone, suppress_roles = excluded.suppress_roles,
       call_permission = excluded.call_permission, dm_privacy = excluded.dm_privacy, updated_at = excluded.updated_at`,
  ).run(
    userId,
    next.globalMuted ? 1 : 0,
    next.mobilePush ? 1 : 0,
    next.suppressEveryone ? 1 : 0,
    next.suppressRoles ? 1 : 0,
    next.callPermission,
    next.dmPrivacy,
    now,
  );
  return next;
}

// --- levels and mutes -------------------------------------------------------------------------

export type Target = "server" | "channel";

// The two tables and their id columns; nothing else ever reaches the SQL text.
const TARGETS = {
  server: { table: "server_notification_settings", column: "server_id" },
  channel: { table: "channel_notification_settings", column: "channel_id" },
} as const;

interface SettingRow {
  level: Level | null;
  muted_until: number | null;
}

function setting(db: Database, target: Target, userId: string, id: string): SettingRow | undefined {
  const { table, column } = TARGETS[target];
  return db.prepare(`SELECT level, muted_until FROM ${table} WHERE user_id = ? AND ${column} = ?`).get(userId, id) as
    | SettingRow
    | undefined;
}

function writeSetting(db: Database, target: Target, userId: string, id: string, next: SettingRow): void {
  const { table, column } = TARGETS[target];
  if (next.level === null && next.muted_until === null) {
    db.prepare(`DELETE FROM ${table} WHERE user_id = ? AND ${column} = ?`).run(userId, id);
    return;
  }
  db.prepare(
    `INSERT INTO ${table} (user_id, ${column}, level, muted_until) VALUES (?, ?, ?, ?)
     ON CONFLICT (user_id, ${column}) DO UPDATE SET level = excluded.level, muted_until = excluded.muted_until`,
  ).run(userId, id, next.level, next.muted_until);
}

/** Sets (or with null clears) the user's level for a server or channel. */
export function setLevel(db: Database, target: Target, userId: string, id: string, level: Level | null): void {
  writeSetting(db, target, userId, id, { level, muted_until: setting(db, target, userId, id)?.muted_until ?? null });
}

/** Sets (or with null lifts) the user's mute of a server or channel. */
export function setMute(db: Database, target: Target, userId: string, id: string, until: number | null): void {
  writeSetting(db, target, userId, id, { level: setting(db, target, userId, id)?.level ?? null, muted_until: until });
}

// "Until I unmute" is kept as a time so every reader can compare it with now.
const FOREVER = Date.parse("9999-12-31T23:59:59.999Z");
const MUTE_UNITS: Record<string, number> = { m: 60_000, h: 3_600_000, d: 86_400_000 };
const MAX_MUTE_MS = 366 * 86_400_000;

/**
 * The end of a mute chosen as a duration: "unmute" (null), "permanent", or a number of minutes,
 * hours or days ("15m", "1h", "8h", "24h", "7d").
 */
export function muteEnd(duration: unknown, now: number): number | null {
  if (duration === "unmute") return null;
  if (duration === "permanent") return FOREVER;
  const match = typeof duration === "string" ? /^(\d{1,4})(m|h|d)$/.exec(duration) : null;
  const ms = match ? Number(match[1]) * MUTE_UNITS[match[2]!]! : 0;
  if (!match || ms <= 0 || ms > MAX_MUTE_MS) {
    throw new HttpError(400, "VALIDATION_ERROR", '"duration" must be "unmute", "permanent" or a time such as "15m", "1h" or "24h".');
  }
  return now + ms;
}

const running = (until: number | null | undefined, now: number) => until !== null && until !== undefined && until > now;

/** The user's levels and running mutes, as the session bundle carries them. */
export function bundlePreferences(db: Database, userId: string, serverIds: Set<string>, channelIds: Set<string>, now: number) {
  const prefs = { servers: {} as Record<string, Level>, channels: {} as Record<string, Level>, serverMutes: {} as Record<string, string>, channelMutes: {} as Record<string, string> };
  const read = (target: Target) =>
    db.prepare(`SELECT ${TARGETS[target].column} AS id, level, muted_until FROM ${TARGETS[target].table} WHERE user_id = ?`).all(userId) as (SettingRow & {
      id: string;
    })[];
  for (const row of read("server")) {
    if (!serverIds.has(row.id)) continue;
    if (row.level) prefs.servers[row.id] = row.level;
    if (running(row.muted_until, now)) prefs.serverMutes[row.id] = isoTime(row.muted_until)!;
  }
  for (const row of read("channel")) {
    if (!channelIds.has(row.id)) continue;
    if (row.level) prefs.channels[row.id] = row.level;
    if (running(row.muted_until, now)) prefs.channelMutes[row.id] = isoTime(row.muted_until)!;
  }
  return prefs;
}

// --- server defaults --------------------------------------------------------------------------

export interface ServerDefaults {
  defaultLevel: Level | null;
  suppressEveryone: boolean;
  suppressRoles: boolean;
}

export function serverDefaults(db: Database, serverId: string): ServerDefaults {
  const row = db.prepare("SELECT * FROM server_notification_defaults WHERE server_id = ?").get(serverId) as
    | { default_level: Level | null; suppress_everyone: 0 | 1; suppress_roles: 0 | 1 }
    | undefined;
  return {
    defaultLevel: row?.default_level ?? null,
    suppressEveryone: row?.suppress_everyone === 1,
    suppressRoles: row?.suppress_roles === 1,
  };
}

export function saveServerDefaults(db: Database, serverId: string, changes: Partial<ServerDefaults>, now: number): ServerDefaults {
  const next = { ...serverDefaults(db, serverId), ...changes };
  db.prepare(
    `INSERT INTO server_notification_defaults (server_id, default_level, suppress_everyone, suppress_roles, updated_at)
     VALUES (?, ?, ?, ?, ?)
     ON CONFLICT (server_id) DO UPDATE SET default_level = excluded.default_level,
       suppress_everyone = excluded.suppress_everyone, suppress_roles = excluded.suppress_roles, updated_at = excluded.updated_at`,
  ).run(serverId, next.defaultLevel, next.suppressEveryone ? 1 : 0, next.suppressRoles ? 1 : 0, now);
  return next;
}

const memberCount = (db: Database, serverId: string) =>
  (db.prepare("SELECT COUNT(*) AS n FROM server_members WHERE server_id = ?").get(serverId) as { n: number }).n;

/**
 * What a message in the channel notifies the user of: nothing while muted (everywhere, the
 * server or the channel), else the channel's own level, the server's, the server's default
 * ("all" counting as "mentions" in a large server), and finally by the server's size.
 */
export function effectiveLevel(db: Database, userId: string, channelId: string, serverId: string, now: number): Level {
  const channel = setting(db, "channel", userId, channelId);
  const server = setting(db, "server", userId, serverId);
  if (preferencesOf(db, userId).globalMuted || running(channel?.muted_until, now) || running(server?.muted_until, now)) {
    return "nothing";
  }
  if (channel?.level) return channel.level;
  if (server?.level) return server.level;
  const large = memberCount(db, serverId) > LARGE_SERVER_MEMBERS;
  const fallback = serverDefaults(db, serverId).defaultLevel;
  if (fallback) return fallback === "all" && large ? "mentions" : fallback;
  return large ? "mentions" : "all";
}

// --- inbox ------------------------------------------------------------------------------------

export type InboxType = "message_mention" | "message_everyone" | "message_here" | "message_reply" | "friend_request" | "friend_accepted";

export interface InboxInput {
  type: InboxType;
  title: string;
  body: string;
  senderId: string;
  serverId?: string | null;
  channelId?: string | null;
  messageId?: string | null;
  /** The forum post the message was written in. */
  threadId?: string | null;
}

interface InboxRow {
  id: string;
  user_id: string;
  type: string;
  title: string;
  body: string;
  sender_id: string | null;
  server_id: string | null;
  channel_id: string | null;
  message_id: string | null;
  thread_id: string | null;
  created_at: number;
  read_at: number | null;
  sender_name: string | null;
  sender_avatar: string | null;
  server_name: string | null;
  channel_name: string | null;
}

const INBOX_SELECT = `SELECT e.*, u.display_name AS sender_name, p.avatar_url AS sender_avatar,
    s.name AS server_name, c.name AS channel_name
  FROM inbox_entries e
  LEFT JOIN users u ON u.id = e.sender_id
  LEFT JOIN user_profiles p ON p.user_id = e.sender_id
  LEFT JOIN servers s ON s.id = e.server_id
  LEFT JOIN channels c ON c.id = e.channel_id`;

const inboxRecord = (row: InboxRow) => ({
  id: row.id,
  type: row.type,
  title: row.title,
  body: row.body,
  senderId: row.sender_id,
  senderName: row.sender_name ?? "",
  senderAvatar: row.sender_avatar ?? "",
  serverId: row.server_id,
  serverName: row.server_name ?? "",
  channelId: row.channel_id,
  channelName: row.channel_name ?? "",
  messageId: row.message_id,
  threadId: row.thread_id,
  createdAt: isoTime(row.created_at),
  isRead: row.read_at !== null,
});

export type InboxRecord = ReturnType<typeof inboxRecord>;

/** Files an entry in the user's inbox and tells the user's sessions ("NOTIFICATION_CREATE"). */
export function addInboxEntry(ctx: AppContext, userId: string, input: InboxInput, now = Date.now()): InboxRecord {
  const id = newId(now);
  ctx.db
    .prepare(
      `INSERT INTO inbox_entries (id, user_id, type, title, body, sender_id, server_id, channel_id, message_id, thread_id, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      id,
      userId,
      input.type,
      input.title,
      input.body,
      input.senderId,
      input.serverId ?? null,
      input.channelId ?? null,
      input.messageId ?? null,
      input.threadId ?? null,
      now,
    );
  const record = inboxRecord(ctx.db.prepare(`${INBOX_SELECT} WHERE e.id = ?`).get(id) as InboxRow);
  ctx.events.publish([userId], "NOTIFICATION_CREATE", { ...record, inbox: true });
  return record;
}

/** Cursor of an entry: its time and id, so entries of the same millisecond page exactly. */
const cursorFor = (row: Pick<InboxRow, "created_at" | "id">) => `${row.created_at}_${row.id}`;

export function parseInboxCursor(text: string): [number, string] | null {
  const match = /^(\d{1,15})_([0-9A-Za-z-]{1,64})$/.exec(text);
  return match ? [Number(match[1]), match[2]!] : null;
}

/** A page of the user's inbox, newest first, before the cursor when one is given. */
export function inboxPage(db: Database, userId: string, limit: number, before: [number, string] | null, now: number) {
  const since = now - INBOX_RETENTION_MS;
  const rows = (
    before
      ? db
          .prepare(
            `${INBOX_SELECT} WHERE e.user_id = ? AND e.created_at >= ? AND (e.created_at < ? OR (e.created_at = ? AND e.id < ?))
             ORDER BY e.created_at DESC, e.id DESC LIMIT ?`,
          )
          .all(userId, since, before[0], before[0], before[1], limit + 1)
      : db
          .prepare(`${INBOX_SELECT} WHERE e.user_id = ? AND e.created_at >= ? ORDER BY e.created_at DESC, e.id DESC LIMIT ?`)
          .all(userId, since, limit + 1)
  ) as InboxRow[];
  const hasMore = rows.length > limit;
  const page = rows.slice(0, limit);
  return { notifications: page.map(inboxRecord), hasMore, nextCursor: hasMore ? cursorFor(page[page.length - 1]!) : "" };
}

/** Unread entries that arrived since the user last opened the inbox. */
export function inboxUnreadCount(db: Database, userId: string, now: number): number {
  const seen = (db.prepare("SELECT seen_at FROM inbox_seen WHERE user_id = ?").get(userId) as { seen_at: number } | undefined)?.seen_at ?? 0;
  return (
    db
      .prepare("SELECT COUNT(*) AS n FROM inbox_entries WHERE user_id = ? AND read_at IS NULL AND created_at > ? AND created_at >= ?")
      .get(userId, seen, now - INBOX_RETENTION_MS) as { n: number }
  ).n;
}

export function markInboxSeen(db: Database, userId: string, now: number): void {
  db.prepare(
    "INSERT INTO inbox_seen (user_id, seen_at) VALUES (?, ?) ON CONFLICT (user_id) DO UPDATE SET seen_at = MAX(seen_at, excluded.seen_at)",
  ).run(userId, now);
}

/** Marks every unread entry of the user read; answers how many changed. */
export function markInboxRead(db: Database, userId: string, now: number): number {
  return db.prepare("UPDATE inbox_entries SET read_at = ? WHERE user_id = ? AND read_at IS NULL").run(now, userId).changes;
}

/** One of the user's own entries (no entry of another user is found). */
export function ownInboxEntry(db: Database, userId: string, id: string): { id: string; read_at: number | null } | undefined {
  return db.prepare("SELECT id, read_at FROM inbox_entries WHERE id = ? AND user_id = ?").get(id, userId) as
    | { id: string; read_at: number | null }
    | undefined;
}

export function markInboxEntryRead(db: Database, id: string, now: number): void {
  db.prepare("UPDATE inbox_entries SET read_at = ? WHERE id = ?").run(now, id);
}

export function deleteInboxEntry(db: Database, id: string): void {
  db.prepare("DELETE FROM inbox_entries WHERE id = ?").run(id);
}

/** Drops the user's entries of one type that came from `senderId`. */
export function removeInboxEntriesFrom(db: Database, userId: string, senderId: string, type: InboxType): void {
  db.prepare("DELETE FROM inbox_entries WHERE user_id = ? AND sender_id = ? AND type = ?").run(userId, senderId, type);
}

/** Drops entries past the retention time. */
export function purgeInbox(db: Database, now: number): number {
  return db.prepare("DELETE FROM inbox_entries WHERE created_at < ?").run(now - INBOX_RETENTION_MS).changes;
}

// --- pop-up notifications ---------------------------------------------------------------------

export interface PushPayload {
  type: string;
  title: string;
  body: string;
  data: Record<string, unknown>;
}

/**
 * Pops a notification up on the user's live clients and on the browsers they subscribed to web
 * push, unless the user is busy or muted everything.
 */
export function push(ctx: AppContext, userId: string, payload: PushPayload): void {
  if (preferencesOf(ctx.db, userId).globalMuted) return;
  if (presenceOf(ctx).own(userId).statusType === "dnd") return;
  ctx.realtime?.sendLive([userId], "PUSH_NOTIFICATION", { ...payload });
  if (ctx.webPush) void ctx.webPush.send(userId, webPushMessage(ctx.db, payload)).catch(() => {});
}

const USER_MENTION = /<@!?([A-Za-z0-9_-]{16,})>/g;
const ROLE_MENTION = /<@&([A-Za-z0-9_-]{16,})>/g;
const CHANNEL_MENTION = /<#([A-Za-z0-9_-]{16,})>/g;

/** Message text for a system notification: mention tokens become the names they stand for. */
export function plainNotificationText(db: Database, text: string, mentions: unknown): string {
  const listed = new Map<string, string>();
  if (Array.isArray(mentions)) {
    for (const m of mentions as { id?: unknown; username?: unknown; name?: unknown }[]) {
      const name = typeof m?.username === "string" && m.username ? m.username : typeof m?.name === "string" ? m.name : null;
      if (typeof m?.id === "string" && name) listed.set(m.id, name);
    }
  }
  const userName = (id: string) =>
    listed.get(id) ?? (db.prepare("SELECT username FROM users WHERE id = ?").get(id) as { username: string | null } | undefined)?.username ?? null;
  return text
    .replace(USER_MENTION, (token, id: string) => {
      const name = userName(id);
      return name ? `@${name}` : token;
    })
    .replace(ROLE_MENTION, (token, id: string) => {
      const role = db.prepare("SELECT name FROM roles WHERE id = ?").get(id) as { name: string } | undefined;
      return role ? `@${role.name}` : token;
    })
    .replace(CHANNEL_MENTION, (token, id: string) => {
      const channel = db.prepare("SELECT name FROM channels WHERE id = ?").get(id) as { name: string } | undefined;
      return channel ? `#${channel.name}` : token;
    });
}

/** The web push payload of a pop-up: plain text, and the ids a click needs. */
export function webPushMessage(db: Database, payload: PushPayload) {
  const { data } = payload;
  const pick = (key: string) => (typeof data[key] === "string" ? (data[key] as string) : undefined);
  return {
    title: payload.title,
    body: excerpt(plainNotificationText(db, payload.body, data.mentions)),
    tag: pick("messageId") ?? payload.type,
    data: Object.fromEntries(
      Object.entries({ type: payload.type, serverId: pick("serverId"), channelId: pick("channelId"), senderId: pick("senderId"), messageId: pick("messageId") }).filter(
        ([, value]) => value !== undefined,
      ),
    ),
  };
}

/** Someone the user blocked never notifies them. */
export const ignores = (db: Database, userId: string, senderId: string) => hasBlocked(db, userId, senderId);

/** A short text for notifications: at most 200 characters of the message. */
export const excerpt = (text: string) => ([...text].length > 200 ? `${[...text].slice(0, 199).join("")}…` : text);
