// Messages of channels and of direct conversations: rows, the wire record the client stores,
// history pages, inserting with unique time stamps per channel or conversation, and who may see and
// who is mentioned. The sender's name, nickname, avatar, tag and ban mark are read when a record is
// built, so history always shows people as they are now.
import { isoTime } from "./accounts.js";
import type BetterSqlite3 from "better-sqlite3";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { hasPermission } from "./permissions.js";
import { channelAccess, memberPermissions, notFound, type ServerPermissionData } from "./servers.js";
import { threadInfoByMessage } from "./threads.js";

interface StoredMessage {
  id: string;
  sender_id: string;
  content: string;
  message_type: string;
  forwarded_from: string | null;
  reply_to_id: string | null;
  nonce: string | null;
  attachments: string;
  embeds: string;
  sticker_ids: string;
  external_stickers: string;
  sticker_items: string;
  mentions: string;
  mention_roles: string;
  mention_everyone: 0 | 1;
  suppress_notifications: 0 | 1;
  pinned_at: number | null;
  pinned_by: string | null;
  created_at: number;
  edited_at: number | null;
  /** Set on the opening message and the replies of a forum post. */
  thread_post_id?: string | null;
  call_data?: string | null;
}

/** A message of a server's channel. */
export interface MessageRow extends StoredMessage {
  channel_id: string;
  server_id: string;
  conversation_id: null;
  receiver_id: null;
}

/** A message of a direct conversation between the sender and the receiver. */
export interface DirectMessageRow extends StoredMessage {
  channel_id: null;
  server_id: null;
  conversation_id: string;
  receiver_id: string;
}

export type AnyMessageRow = MessageRow | DirectMessageRow;

export const isDirectRow = (row: AnyMessageRow): row is DirectMessageRow => row.conversation_id !== null;

export interface Attachment {
  url: string;
  filename: string;
  size: number;
  contentType: string;
  fileType: string;
  width?: number;
  height?: number;
}

export interface MentionedUser {
  id: string;
  username: string;
  name: string;
}

export interface ForwardedFrom {
  authorName: string;
  channelId: string;
  channelName: string;
  serverId: string;
  serverName: string;
  messageId: string;
}

export function parseJson<T>(text: string | null, fallback: T): T {
  if (text === null) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export const findMessage = (db: Database, id: string) =>
  db.prepare("SELECT * FROM messages WHERE id = ?").get(id) as AnyMessageRow | undefined;

export const findChannelMessage = (db: Database, channelId: string, id: string) =>
  db.prepare("SELECT * FROM messages WHERE id = ? AND channel_id = ?").get(id, channelId) as MessageRow | undefined;

export const findByNonce = (db: Database, senderId: string, nonce: string) =>
  db.prepare("SELECT * FROM messages WHERE sender_id = ? AND nonce = ?").get(senderId, nonce) as AnyMessageRow | undefined;

export const messageNotFound = () => notFound("MESSAGE_NOT_FOUND", "Message not found.");

/** A channel message with its channel and the user's access to it; 404 unless the user may view it. */
export function messageAccess(db: Database, messageId: string, userId: string) {
  const row = findMessage(db, messageId);
  if (!row || isDirectRow(row)) throw messageNotFound();
  try {
    return { row, ...channelAccess(db, row.channel_id, userId) };
  } catch {
    throw messageNotFound();
  }
}

// --- wire records ---------------------------------------------------------------------------

interface SenderRow {
  id: string;
  username: string;
  display_name: string;
  avatar_url: string | null;
  server_avatar_url: string | null;
  nickname: string | null;
  tag_id: string | null;
  tag_name: string | null;
  tag_color: string | null;
  tag_emoji: string | null;
  server_banned: 0 | 1;
}

/** The people behind messages; in a server (not in a conversation) with their member data. */
function senders(db: Database, serverId: string | null, userIds: string[]): Map<string, SenderRow> {
  const rows = db
    .prepare(
      `SELECT u.id, u.username, u.display_name, p.avatar_url, m.server_avatar_url, m.nickname,
              t.id AS tag_id, t.name AS tag_name, t.color AS tag_color, t.emoji AS tag_emoji,
              EXISTS (SELECT 1 FROM server_bans b WHERE b.server_id = ? AND b.user_id = u.id) AS server_banned
       FROM users u
       LEFT JOIN user_profiles p ON p.user_id = u.id
       LEFT JOIN server_members m ON m.server_id = ? AND m.user_id = u.id
       LEFT JOIN server_tags t ON t.id = m.server_tag_id
       WHERE u.id IN (SELECT value FROM json_each(?))`,
    )
    .all(serverId, serverId, JSON.stringify([...new Set(userIds)])) as SenderRow[];
  return new Map(rows.map((row) => [row.id, row]));
}

/** A member's name in a server: the nickname when set, else the account's display name. */
export const shownName = (row: { nickname: string | null; display_name: string }) => row.nickname || row.display_name;

export interface ReactionEntry {
  userId: string;
  userName: string;
  displayName: string;
}

export type ReactionMap = Record<string, ReactionEntry[]>;

/** Reaction maps of several messages (possibly of several servers), keys in order of first use. */
export function reactionMaps(db: Database, messageIds: string[]): Map<string, ReactionMap> {
  const rows = db
    .prepare(
      `SELECT r.message_id, r.reaction, r.user_id, u.display_name, m.nickname
       FROM message_reactions r
       JOIN messages msg ON msg.id = r.message_id
       JOIN users u ON u.id = r.user_id
       LEFT JOIN server_members m ON m.server_id = msg.server_id AND m.user_id = r.user_id
       WHERE r.message_id IN (SELECT value FROM json_each(?))
       ORDER BY r.message_id, r.created_at, r.rowid`,
    )
    .all(JSON.stringify([...new Set(messageIds)])) as {
    message_id: string;
    reaction: string;
    user_id: string;
    display_name: string;
    nickname: string | null;
  }[];
  const maps = new Map<string, ReactionMap>();
  for (const row of rows) {
    let map = maps.get(row.message_id);
    if (!map) maps.set(row.message_id, (map = {}));
    const name = shownName(row);
    (map[row.reaction] ??= []).push({ userId: row.user_id, userName: name, displayName: name });
  }
  return maps;
}

/** Builds the records of rows of one server or one conversation, in the rows' order. */
export function messageRecords(db: Database, rows: AnyMessageRow[]) {
  if (rows.length === 0) return [];
  const serverId = rows[0]!.server_id;
  const people = senders(db, serverId, rows.map((row) => row.sender_id));
  const reactions = reactionMaps(db, rows.map((row) => row.id));
  const threads = threadInfoByMessage(db, rows.map((row) => row.id));
  const nsfw = new Map<string, boolean>();
  const channelNsfw = (channelId: string | null) => {
    if (channelId === null) return false;
    if (!nsfw.has(channelId)) {
      const row = db.prepare("SELECT is_nsfw FROM channels WHERE id = ?").get(channelId) as { is_nsfw: number } | undefined;
      nsfw.set(channelId, row?.is_nsfw === 1);
    }
    return nsfw.get(channelId)!;
  };
  return rows.map((row) => {
    const sender = people.get(row.sender_id);
    const name = sender ? shownName(sender) : "Unknown User";
    const createdAt = isoTime(row.created_at)!;
    const tag = sender?.tag_id
      ? { id: sender.tag_id, name: sender.tag_name, color: sender.tag_color, emoji: sender.tag_emoji }
      : null;
    const banned = sender?.server_banned === 1;
    const avatar = sender?.server_avatar_url || sender?.avatar_url || "";
    return {
      id: row.id,
      channelId: row.channel_id,
      serverId: row.server_id,
      senderId: row.sender_id,
      isDirect: row.conversation_id !== null,
      ...(row.receiver_id === null ? {} : { receiverId: row.receiver_id }),
      content: row.content,
      createdAt,
      timestamp: createdAt,
      updatedAt: isoTime(row.edited_at ?? row.created_at),
      editedAt: isoTime(row.edited_at),
      isEdited: row.edited_at !== null,
      messageType: row.message_type,
      ...(row.forwarded_from ? { forwardedFrom: parseJson<ForwardedFrom | null>(row.forwarded_from, null) } : {}),
      replyToId: row.reply_to_id,
      ...(row.nonce === null ? {} : { nonce: row.nonce }),
      attachments: parseJson<Attachment[]>(row.attachments, []),
      embeds: parseJson<unknown[]>(row.embeds, []),
      ...(threads.has(row.id) ? { threadInfo: threads.get(row.id) } : {}),
      ...(row.thread_post_id ? { threadPostId: row.thread_post_id } : {}),
      ...(row.call_data ? { callData: parseJson<unknown>(row.call_data, null) } : {}),
      reactions: reactions.get(row.id) ?? {},
      mentions: parseJson<MentionedUser[]>(row.mentions, []),
      mentionRoles: parseJson<string[]>(row.mention_roles, []),
      mentionEveryone: row.mention_everyone === 1,
      stickerIds: parseJson<string[]>(row.sticker_ids, []),
      externalStickers: parseJson<unknown[]>(row.external_stickers, []),
      stickerItems: parseJson<unknown[]>(row.sticker_items, []),
      suppressNotifications: row.suppress_notifications === 1,
      isPinned: row.pinned_at !== null,
      pinnedAt: isoTime(row.pinned_at),
      pinnedBy: row.pinned_by,
      isNsfw: channelNsfw(row.channel_id),
      author: {
        id: row.sender_id,
        displayName: name,
        name: sender?.display_name ?? name,
        username: sender?.username ?? null,
        avatarUrl: avatar,
        isBot: false,
        isServerBanned: banned,
        primaryTag: null,
        serverTag: tag?.name ?? null,
        serverTagColor: tag?.color ?? null,
        serverTagEmoji: tag?.emoji ?? null,
      },
      senderName: name,
      senderUsername: sender?.username ?? null,
      senderAvatar: avatar,
      senderIsBot: false,
      senderIsServerBanned: banned,
      senderServerTagId: tag?.id ?? null,
      senderServerTag: tag?.name ?? null,
      senderServerTagColor: tag?.color ?? null,
      senderServerTagEmoji: tag?.emoji ?? null,
    };
  });
}

export type MessageRecord = ReturnType<typeof messageRecords>[number];

export function messageRecord(db: Database, row: AnyMessageRow): MessageRecord {
  return messageRecords(db, [row])[0]!;
}

// --- history pages --------------------------------------------------------------------------

export const PAGE_SIZE_MAX = 100;

export type PageRequest<Row extends AnyMessageRow = MessageRow> =
  | { kind: "latest"; limit: number; offset: number }
  | { kind: "before"; limit: number; before: number }
  | { kind: "after"; limit: number; after: number }
  | { kind: "around"; limit: number; target: Row };

export interface Page<Row extends AnyMessageRow = MessageRow> {
  rows: Row[];
  hasMoreBefore: boolean;
  hasMoreAfter: boolean;
}

/** Where a history lives: a channel (by id) or a direct conversation. */
export type MessageScope = string | { conversationId: string } | { postId: string };

// Only these fixed clauses ever reach the SQL text; the id is always a parameter. A channel's
// history leaves out the messages of its forum posts, which are paged per post.
const scopeOf = (scope: MessageScope): [string, string] =>
  typeof scope === "string"
    ? ["channel_id = ? AND thread_post_id IS NULL", scope]
    : "postId" in scope
      ? ["thread_post_id = ?", scope.postId]
      : ["conversation_id = ?", scope.conversationId];

/** One page of a channel's or conversation's history, oldest first, with whether more lies on either side. */
export function readPage<Row extends AnyMessageRow = MessageRow>(db: Database, scope: MessageScope, request: PageRequest<Row>): Page<Row> {
  const [where, channelId] = scopeOf(scope);
  const older = db.prepare(`SELECT * FROM messages WHERE ${where} AND created_at < ? ORDER BY created_at DESC LIMIT ?`);
  const newer = db.prepare(`SELECT * FROM messages WHERE ${where} AND created_at > ? ORDER BY created_at ASC LIMIT ?`);
  const exists = (op: "<" | ">", time: number) =>
    db.prepare(`SELECT 1 FROM messages WHERE ${where} AND created_at ${op} ? LIMIT 1`).get(channelId, time) !== undefined;
  const edges = (rows: Row[]): Page<Row> =>
    rows.length === 0
      ? { rows, hasMoreBefore: false, hasMoreAfter: false }
      : { rows, hasMoreBefore: exists("<", rows[0]!.created_at), hasMoreAfter: exists(">", rows[rows.length - 1]!.created_at) };

  switch (request.kind) {
    case "latest": {
      const rows = db
        .prepare(`SELECT * FROM messages WHERE ${where} ORDER BY created_at DESC LIMIT ? OFFSET ?`)
        .all(channelId, request.limit, request.offset) as Row[];
      return edges(rows.reverse());
    }
    case "before":
      return edges((older.all(channelId, request.before, request.limit) as Row[]).reverse());
    case "after":
      return edges(newer.all(channelId, request.after, request.limit) as Row[]);
    case "around": {
      const { target, limit } = request;
      // Half before the target, the rest after; a short side gives its room to the other.
      const after = newer.all(channelId, target.created_at, limit - 1) as Row[];
      const wantBefore = Math.max(Math.ceil((limit - 1) / 2), limit - 1 - after.length);
      const before = (older.all(channelId, target.created_at, wantBefore) as Row[]).reverse();
      const rows = [...before, target, ...after.slice(0, limit - 1 - before.length)];
      return edges(rows);
    }
  }
}

/** The id of the message just before `createdAt` in the channel or conversation, or null. */
export function previousMessageId(db: Database, scope: MessageScope, createdAt: number): string | null {
  const [where, id] = scopeOf(scope);
  const row = db.prepare(`SELECT id FROM messages WHERE ${where} AND created_at < ? ORDER BY created_at DESC LIMIT 1`).get(id, createdAt) as
    | { id: string }
    | undefined;
  return row?.id ?? null;
}

// --- writing --------------------------------------------------------------------------------

export interface NewContent {
  senderId: string;
  content: string;
  messageType?: string;
  forwardedFrom?: ForwardedFrom | null;
  replyToId?: string | null;
  nonce?: string | null;
  attachments?: Attachment[];
  embeds?: unknown[];
  stickerIds?: string[];
  externalStickers?: unknown[];
  stickerItems?: unknown[];
  mentions?: MentionedUser[];
  mentionRoles?: string[];
  mentionEveryone?: boolean;
  suppressNotifications?: boolean;
}

export interface NewMessage extends NewContent {
  channelId: string;
  serverId: string;
}

export interface NewDirectMessage extends NewContent {
  conversationId: string;
  receiverId: string;
}

/**
 * The time a new message of the channel (or conversation) gets: now, or one millisecond after its
 * newest message when that is not earlier, so every time stamp of a history is distinct.
 */
export function nextMessageTime(db: Database, scope: MessageScope, now: number): number {
  const [where, id] = scopeOf(scope);
  const last = db.prepare(`SELECT MAX(created_at) AS t FROM messages WHERE ${where}`).get(id) as { t: number | null };
  return last.t !== null && last.t >= now ? last.t + 1 : now;
}

// Prepared once per connection: seeding inserts thousands of rows in one go.
const insertStatements = new WeakMap<Database, BetterSqlite3.Statement<unknown[]>>();

/** Inserts a message (inside the caller's transaction) at `createdAt`; answers its row. */
export function insertMessage(db: Database, message: NewMessage, createdAt: number): MessageRow;
export function insertMessage(db: Database, message: NewDirectMessage, createdAt: number): DirectMessageRow;
export function insertMessage(db: Database, message: NewMessage | NewDirectMessage, createdAt: number): AnyMessageRow {
  const channel = "channelId" in message ? message : null;
  const direct = "conversationId" in message ? message : null;
  let insert = insertStatements.get(db);
  if (!insert) {
    insert = db.prepare(
      `INSERT INTO messages (id, channel_id, server_id, conversation_id, receiver_id, sender_id, content, message_type,
         forwarded_from, reply_to_id, nonce, attachments, embeds, sticker_ids, external_stickers, sticker_items, mentions,
         mention_roles, mention_everyone, suppress_notifications, created_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING *`,
    );
    insertStatements.set(db, insert);
  }
  return insert.get(
    newId(),
    channel?.channelId ?? null,
    channel?.serverId ?? null,
    direct?.conversationId ?? null,
    direct?.receiverId ?? null,
    message.senderId,
    message.content,
    message.messageType ?? "default",
    message.forwardedFrom ? JSON.stringify(message.forwardedFrom) : null,
    message.replyToId ?? null,
    message.nonce ?? null,
    JSON.stringify(message.attachments ?? []),
    JSON.stringify(message.embeds ?? []),
    JSON.stringify(message.stickerIds ?? []),
    JSON.stringify(message.externalStickers ?? []),
    JSON.stringify(message.stickerItems ?? []),
    JSON.stringify(message.mentions ?? []),
    JSON.stringify(message.mentionRoles ?? []),
    message.mentionEveryone ? 1 : 0,
    message.suppressNotifications ? 1 : 0,
    createdAt,
  ) as AnyMessageRow;
}

/** Replaces the users a message notifies. */
export function replaceMentionRows(db: Database, row: MessageRow, userIds: Iterable<string>): void {
  db.prepare("DELETE FROM message_mentions WHERE message_id = ?").run(row.id);
  const insert = db.prepare("INSERT OR IGNORE INTO message_mentions (message_id, user_id, channel_id, created_at) VALUES (?, ?, ?, ?)");
  for (const userId of userIds) insert.run(row.id, userId, row.channel_id, row.created_at);
}

export const mentionedUserIds = (db: Database, messageId: string) =>
  (db.prepare("SELECT user_id FROM message_mentions WHERE message_id = ?").all(messageId) as { user_id: string }[]).map(
    (row) => row.user_id,
  );

// --- who sees, who is mentioned --------------------------------------------------------------

/** The members who may view a channel. */
export function channelViewers(data: ServerPermissionData, channelId: string): string[] {
  return [...data.memberRoles.keys()].filter((userId) =>
    hasPermission(memberPermissions(data, userId, channelId), "VIEW_CHANNELS"),
  );
}

// Ids in mention tokens: 16 or more letters, digits, "_" or "-".
const USER_TOKEN = /<@!?([A-Za-z0-9_-]{16,})>/g;
const ROLE_TOKEN = /<@&([A-Za-z0-9_-]{16,})>/g;
// A plain @everyone / @here at the start or after white space or an opening bracket, as the
// renderer reads plain mentions; the token forms <@everyone> and <@here> count too.
const BROADCAST = /(?:^|[\s([{])@(everyone|here)(?![A-Za-z0-9_/])|<@!?(everyone|here)>/g;

export interface MentionTokens {
  userIds: string[];
  roleIds: string[];
  everyone: boolean;
  here: boolean;
}

export function parseMentionTokens(content: string): MentionTokens {
  const userIds = new Set<string>();
  const roleIds = new Set<string>();
  let everyone = false;
  let here = false;
  for (const match of content.matchAll(USER_TOKEN)) userIds.add(match[1]!);
  for (const match of content.matchAll(ROLE_TOKEN)) roleIds.add(match[1]!);
  for (const match of content.matchAll(BROADCAST)) {
    if ((match[1] ?? match[2]) === "everyone") everyone = true;
    else here = true;
  }
  return { userIds: [...userIds], roleIds: [...roleIds], everyone, here };
}

export interface ResolvedMentions {
  /** Mentioned members, for the record's `mentions` (names to show). */
  users: MentionedUser[];
  /** Mentioned roles that count (mentionable, or the sender may mention everyone). */
  roleIds: string[];
  everyone: boolean;
  /** Viewers of the channel the message notifies, the sender left out. */
  notified: Set<string>;
}

/**
 * What the mention tokens of `content` mean in this channel. Role mentions count for roles marked
 * mentionable; @everyone, @here and unmentionable roles need MENTION_EVERYONE. Only members who
 * may view the channel are notified.
 */
export function resolveMentions(
  db: Database,
  data: ServerPermissionData,
  channelId: string,
  senderId: string,
  content: string,
  isOnline: (userId: string) => boolean,
): ResolvedMentions {
  const tokens = parseMentionTokens(content);
  const viewers = new Set(channelViewers(data, channelId));
  const mayBroadcast = hasPermission(memberPermissions(data, senderId, channelId), "MENTION_EVERYONE");
  const notified = new Set<string>();

  const users = tokens.userIds.length
    ? (db
        .prepare(
          `SELECT u.id, u.username, u.display_name AS name FROM users u
           JOIN server_members m ON m.user_id = u.id AND m.server_id = ?
           WHERE u.id IN (SELECT value FROM json_each(?))`,
        )
        .all(data.server.id, JSON.stringify(tokens.userIds)) as MentionedUser[])
    : [];
  for (const user of users) if (viewers.has(user.id)) notified.add(user.id);

  const roleIds = data.roles
    .filter((role) => role.is_default === 0 && tokens.roleIds.includes(role.id) && (role.mentionable === 1 || mayBroadcast))
    .map((role) => role.id);
  for (const [userId, roles] of data.memberRoles) {
    if (viewers.has(userId) && roles.some((id) => roleIds.includes(id))) notified.add(userId);
  }

  const everyone = mayBroadcast && (tokens.everyone || tokens.here);
  if (mayBroadcast && tokens.everyone) for (const id of viewers) notified.add(id);
  if (mayBroadcast && tokens.here) for (const id of viewers) if (isOnline(id)) notified.add(id);

  notified.delete(senderId);
  // Keep the order the users were written in.
  users.sort((a, b) => tokens.userIds.indexOf(a.id) - tokens.userIds.indexOf(b.id));
  return { users, roleIds, everyone, notified };
}
