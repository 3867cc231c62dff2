// Custom emoji and stickers of servers, and users' personal emoji: their rows, wire records and
// every statement. Each row names the upload (area "expressions") that holds its file.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";

/** Emoji names: 1–32 letters, digits or "_". */
export const EMOJI_NAME = /^[A-Za-z0-9_]{1,32}$/;
export const STICKER_NAME_MAX = 32;
export const STICKER_DESCRIPTION_MAX = 100;
export const STICKER_TAGS_MAX = 200;
export const RESOLVE_MAX_IDS = 100;

export const EMOJI_TYPES = ["image/png", "image/gif", "image/jpeg", "image/webp"];
export const STICKER_TYPES = ["image/png", "image/apng", "image/gif", "image/webp", "application/json"];
export const EMOJI_MAX_BYTES = 256 * 1024;
export const ANIMATED_EMOJI_MAX_BYTES = 10 * 1024 * 1024;
export const STICKER_MAX_BYTES = 512 * 1024;

interface FileColumns {
  area: string;
  stored_name: string;
  content_type: string;
}

export interface EmojiRow extends FileColumns {
  id: string;
  owner_id: string;
  name: string;
  animated: 0 | 1;
  created_at: number;
}

export interface StickerRow extends FileColumns {
  id: string;
  server_id: string;
  name: string;
  description: string;
  tags: string;
  format: string;
  uploader_id: string | null;
  created_at: number;
}

const fileUrl = (publicUrl: string, row: FileColumns) => `${publicUrl}/files/${row.area}/${row.stored_name}`;

export const serverEmojiRecord = (row: EmojiRow, publicUrl: string) => ({
  id: row.id,
  serverId: row.owner_id,
  name: row.name,
  url: fileUrl(publicUrl, row),
  animated: row.animated === 1,
  createdAt: new Date(row.created_at).toISOString(),
});

export const personalEmojiRecord = (row: EmojiRow, publicUrl: string) => ({
  id: row.id,
  name: row.name,
  url: fileUrl(publicUrl, row),
  animated: row.animated === 1,
  createdAt: new Date(row.created_at).toISOString(),
});

export const stickerRecord = (row: StickerRow, publicUrl: string) => ({
  id: row.id,
  serverId: row.server_id,
  name: row.name,
  description: row.description,
  tags: row.tags,
  url: fileUrl(publicUrl, row),
  format: row.format,
  uploaderId: row.uploader_id ?? "",
  createdAt: new Date(row.created_at).toISOString(),
});

const SERVER_EMOJI_SELECT = `SELECT e.id, e.server_id AS owner_id, e.name, e.animated, e.created_at, u.area, u.stored_name, u.content_type
  FROM server_emojis e JOIN uploads u ON u.id = e.upload_id`;
const USER_EMOJI_SELECT = `SELECT e.id, e.user_id AS owner_id, e.name, e.animated, e.created_at, u.area, u.stored_name, u.content_type
  FROM user_emojis e JOIN uploads u ON u.id = e.upload_id`;
const STICKER_SELECT = `SELECT s.id, s.server_id, s.name, s.description, s.tags, s.format, s.uploader_id, s.created_at,
  u.area, u.stored_name, u.content_type FROM server_stickers s JOIN uploads u ON u.id = s.upload_id`;

export function serverEmojis(db: Database, serverId: string): EmojiRow[] {
  return db.prepare(`${SERVER_EMOJI_SELECT} WHERE e.server_id = ? ORDER BY e.created_at, e.id`).all(serverId) as EmojiRow[];
}

export function addServerEmoji(db: Database, serverId: string, name: string, uploadId: string, animated: boolean, creatorId: string): string {
  const now = Date.now();
  const id = newId(now);
  db.prepare(
    "INSERT INTO server_emojis (id, server_id, name, upload_id, animated, creator_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
  ).run(id, serverId, name, uploadId, animated ? 1 : 0, creatorId, now);
  return id;
}

export function findServerEmoji(db: Database, serverId: string, id: string): EmojiRow | undefined {
  return db.prepare(`${SERVER_EMOJI_SELECT} WHERE e.server_id = ? AND e.id = ?`).get(serverId, id) as EmojiRow | undefined;
}

export function deleteServerEmoji(db: Database, serverId: string, id: string): boolean {
  return db.prepare("DELETE FROM server_emojis WHERE server_id = ? AND id = ?").run(serverId, id).changes > 0;
}

export function userEmojis(db: Database, userId: string): EmojiRow[] {
  return db.prepare(`${USER_EMOJI_SELECT} WHERE e.user_id = ? ORDER BY e.created_at, e.id`).all(userId) as EmojiRow[];
}

export function countUserEmojis(db: Database, userId: string): number {
  return (db.prepare("SELECT COUNT(*) AS n FROM user_emojis WHERE user_id = ?").get(userId) as { n: number }).n;
}

export function addUserEmoji(db: Database, userId: string, name: string, uploadId: string, animated: boolean): string {
  const now = Date.now();
  const id = newId(now);
  db.prepare("INSERT INTO user_emojis (id, user_id, name, upload_id, animated, created_at) VALUES (?, ?, ?, ?, ?, ?)").run(
    id,
    userId,
    name,
    uploadId,
    animated ? 1 : 0,
    now,
  );
  return id;
}

export function findUserEmoji(db: Database, userId: string, id: string): EmojiRow | undefined {
  return db.prepare(`${USER_EMOJI_SELECT} WHERE e.user_id = ? AND e.id = ?`).get(userId, id) as EmojiRow | undefined;
}

export function renameUserEmoji(db: Database, userId: string, id: string, name: string): boolean {
  return db.prepare("UPDATE user_emojis SET name = ? WHERE user_id = ? AND id = ?").run(name, userId, id).changes > 0;
}

export function deleteUserEmoji(db: Database, userId: string, id: string): boolean {
  return db.prepare("DELETE FROM user_emojis WHERE user_id = ? AND id = ?").run(userId, id).changes > 0;
}

/** Server and personal emoji of the given ids (unknown ids are left out). */
export function emojisByIds(db: Database, ids: readonly string[]): EmojiRow[] {
  if (ids.length === 0) return [];
  const marks = ids.map(() => "?").join(", ");
  return [
    ...(db.prepare(`${SERVER_EMOJI_SELECT} WHERE e.id IN (${marks})`).all(...ids) as EmojiRow[]),
    ...(db.prepare(`${USER_EMOJI_SELECT} WHERE e.id IN (${marks})`).all(...ids) as EmojiRow[]),
  ];
}

export function serverStickers(db: Database, serverId: string): StickerRow[] {
  return db.prepare(`${STICKER_SELECT} WHERE s.server_id = ? ORDER BY s.created_at, s.id`).all(serverId) as StickerRow[];
}

export interface NewSticker {
  serverId: string;
  name: string;
  description: string;
  tags: string;
  uploadId: string;
  format: string;
  uploaderId: string;
}

export function addServerSticker(db: Database, sticker: NewSticker): string {
  const now = Date.now();
  const id = newId(now);
  db.prepare(
    `INSERT INTO server_stickers (id, server_id, name, description, tags, upload_id, format, uploader_id, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(id, sticker.serverId, sticker.name, sticker.description, sticker.tags, sticker.uploadId, sticker.format, sticker.uploaderId, now);
  return id;
}

export function findServerSticker(db: Database, serverId: string, id: string): StickerRow | undefined {
  return db.prepare(`${STICKER_SELECT} WHERE s.server_id = ? AND s.id = ?`).get(serverId, id) as StickerRow | undefined;
}

export function deleteServerSticker(db: Database, serverId: string, id: string): boolean {
  return db.prepare("DELETE FROM server_stickers WHERE server_id = ? AND id = ?").run(serverId, id).changes > 0;
}

/** Stickers of the given ids that belong to one of the user's servers, in the order asked. */
export function stickersOfMember(db: Database, userId: string, ids: readonly string[]): StickerRow[] {
  if (ids.length === 0) return [];
  const rows = db
    .prepare(
      `${STICKER_SELECT} WHERE s.id IN (${ids.map(() => "?").join(", ")})
         AND s.server_id IN (SELECT server_id FROM server_members WHERE user_id = ?)`,
    )
    .all(...ids, userId) as StickerRow[];
  const byId = new Map(rows.map((row) => [row.id, row]));
  return ids.map((id) => byId.get(id)).filter((row): row is StickerRow => Boolean(row));
}
