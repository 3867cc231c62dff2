// A server's automatic moderation: its stored configuration, the check every channel send goes
// through (blocked words as whole words, repeated and flooding messages, links) and the log of
// what it caught.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";
import { parseJsonList } from "./records.js";

export interface AutomodConfig {
  enabled: boolean;
  blocked_words: string[];
  spam_detection_enabled: boolean;
  url_filter_enabled: boolean;
  exempt_roles: string[];
  exempt_channels: string[];
  action: "block" | "log";
  log_channel_id: string;
  /** Identical messages a member may send within the window; the next one is spam. */
  spam_repeat_limit: number;
  /** Messages a member may send within the window; the next one is a flood. */
  spam_flood_limit: number;
  spam_window_seconds: number;
}

export const AUTOMOD_DEFAULTS: AutomodConfig = {
  enabled: false,
  blocked_words: [],
  spam_detection_enabled: false,
  url_filter_enabled: false,
  exempt_roles: [],
  exempt_channels: [],
  action: "block",
  log_channel_id: "",
  spam_repeat_limit: 3,
  spam_flood_limit: 5,
  spam_window_seconds: 10,
};

interface ConfigRow {
  enabled: number;
  blocked_words: string;
  spam_detection_enabled: number;
  url_filter_enabled: number;
  exempt_roles: string;
  exempt_channels: string;
  action: "block" | "log";
  log_channel_id: string | null;
  spam_repeat_limit: number;
  spam_flood_limit: number;
  spam_window_seconds: number;
}

export function automodConfig(db: Database, serverId: string): AutomodConfig {
  const row = db.prepare("SELECT * FROM automod_config WHERE server_id = ?").get(serverId) as ConfigRow | undefined;
  if (!row) return { ...AUTOMOD_DEFAULTS };
  return {
    enabled: row.enabled === 1,
    blocked_words: parseJsonList(row.blocked_words),
    spam_detection_enabled: row.spam_detection_enabled === 1,
    url_filter_enabled: row.url_filter_enabled === 1,
    exempt_roles: parseJsonList(row.exempt_roles),
    exempt_channels: parseJsonList(row.exempt_channels),
    action: row.action,
    log_channel_id: row.log_channel_id ?? "",
    spam_repeat_limit: row.spam_repeat_limit,
    spam_flood_limit: row.spam_flood_limit,
    spam_window_seconds: row.spam_window_seconds,
  };
}

export function storeAutomodConfig(db: Database, serverId: string, config: AutomodConfig, now: number): void {
  db.prepare(
    `INSERT INTO automod_config (server_id, enabled, blocked_words, spam_detection_enabled, url_filter_enabled, exempt_roles,
       exempt_channels, action, log_channel_id, spam_repeat_limit, spam_flood_limit, spam_window_seconds, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
     ON CONFLICT (server_id) DO UPDATE SET enabled = excluded.enabled, blocked_words = excluded.blocked_words,
       spam_detection_enabled = excluded.spam_detection_enabled, url_filter_enabled = excluded.url_filter_enabled,
       exempt_roles = excluded.exempt_roles, exempt_channels = excluded.exempt_channels, action = excluded.action,
       log_channel_id = excluded.log_channel_id, spam_repeat_limit = excluded.spam_repeat_limit,
       spam_flood_limit = excluded.spam_flood_limit, spam_window_seconds = excluded.spam_window_seconds,
       updated_at = excluded.updated_at`,
  ).run(
    serverId,
    config.enabled ? 1 : 0,
    JSON.stringify(config.blocked_words),
    config.spam_detection_enabled ? 1 : 0,
    config.url_filter_enabled ? 1 : 0,
    JSON.stringify(config.exempt_roles),
    JSON.stringify(config.exempt_channels),
    config.action,
    config.log_channel_id || null,
    config.spam_repeat_limit,
    config.spam_flood_limit,
    config.spam_window_seconds,
    now,
  );
}

const WORD_CHAR = "[\\p{L}\\p{N}_]";
const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");

/** The first blocked word the text holds as a whole word, ignoring case; null when none. */
export function matchBlockedWord(text: string, words: readonly string[]): string | null {
  for (const word of words) {
    const trimmed = word.trim();
    if (!trimmed) continue;
    const pattern = new RegExp(`(?<!${WORD_CHAR})${escapeRegExp(trimmed)}(?!${WORD_CHAR})`, "iu");
    const found = pattern.exec(text);
    if (found) return found[0];
  }
  return null;
}

const LINK = /\b(?:https?:\/\/|www\.)[^\s<>]+/i;

export function matchLink(text: string): string | null {
  return LINK.exec(text)?.[0] ?? null;
}

export interface AutomodHit {
  rule: "blocked_word" | "spam" | "url";
  reason: string;
  matched: string;
}

export interface AutomodSend {
  serverId: string;
  channelId: string;
  userId: string;
  roleIds: readonly string[];
  content: string;
}

/** What the configuration says of a send, before it is stored; null when it passes. */
export function automodVerdict(db: Database, config: AutomodConfig, send: AutomodSend, now: number): AutomodHit | null {
  if (!config.enabled) return null;
  if (config.exempt_channels.includes(send.channelId)) return null;
  if (send.roleIds.some((role) => config.exempt_roles.includes(role))) return null;
  const word = matchBlockedWord(send.content, config.blocked_words);
  if (word) return { rule: "blocked_word", reason: "Message contains a blocked word", matched: word };
  if (config.url_filter_enabled) {
    const link = matchLink(send.content);
    if (link) return { rule: "url", reason: "Message contains a link", matched: link };
  }
  if (config.spam_detection_enabled) {
    const since = now - config.spam_window_seconds * 1000;
    const recent = db
      .prepare("SELECT content FROM messages WHERE server_id = ? AND sender_id = ? AND created_at > ? ORDER BY created_at DESC LIMIT 1000")
      .all(send.serverId, send.userId, since) as { content: string }[];
    const text = send.content.trim().toLowerCase();
    if (text && recent.filter((row) => row.content.trim().toLowerCase() === text).length >= config.spam_repeat_limit) {
      return { rule: "spam", reason: "Repeated message", matched: send.content.slice(0, 100) };
    }
    if (recent.length >= config.spam_flood_limit) {
      return { rule: "spam", reason: "Too many messages in a short time", matched: `${recent.length + 1} messages` };
    }
  }
  return null;
}

export interface AutomodLogRow {
  id: string;
  server_id: string;
  user_id: string | null;
  channel_id: string | null;
  action: string;
  reason: string;
  matched: string;
  message_preview: string;
  created_at: number;
}

const PREVIEW_MAX = 500;

export function recordAutomodHit(db: Database, send: AutomodSend, hit: AutomodHit, action: string, now: number): string {
  const id = newId(now);
  db.prepare(
    `INSERT INTO automod_logs (id, server_id, user_id, channel_id, action, reason, matched, message_preview, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  ).run(id, send.serverId, send.userId, send.channelId, action, hit.reason, hit.matched, send.content.slice(0, PREVIEW_MAX), now);
  return id;
}

export function automodLogPage(db: Database, serverId: string, limit: number, offset: number) {
  const total = (db.prepare("SELECT COUNT(*) AS n FROM automod_logs WHERE server_id = ?").get(serverId) as { n: number }).n;
  const rows = db
    .prepare("SELECT * FROM automod_logs WHERE server_id = ? ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?")
    .all(serverId, limit, offset) as AutomodLogRow[];
  return {
    total,
    logs: rows.map((row) => ({
      log_id: row.id,
      user_id: row.user_id,
      channel_id: row.channel_id,
      action: row.action,
      reason: row.reason,
      matched: row.matched,
      message_preview: row.message_preview,
      timestamp: new Date(row.created_at).toISOString(),
    })),
  };
}
