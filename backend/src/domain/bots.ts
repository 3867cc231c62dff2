// Bot accounts: an ordinary account converted into a bot, its API key, its public profile and
// review state, its development token (lets admins add it before it is approved), and the servers
// it was added to with the permissions granted there. Keys and tokens are kept as SHA-256
// digests and sealed under the secrets key, so only their owner sees them again.
import { createHash, randomBytes } from "node:crypto";
import { openSecret, sealSecret } from "../auth/totp.js";
import type { AppContext } from "../context.js";
import type { Database } from "../db/database.js";

export interface BotRow {
  user_id: string;
  api_key_hash: string | null;
  api_key_sealed: string | null;
  bot_name: string;
  bot_description: string;
  bot_version: string;
  bot_website: string;
  bot_support_server: string;
  bot_dashboard_url: string;
  bot_categories: string;
  bot_public: 0 | 1;
  bot_developer: string;
  requested_permissions: string;
  review_state: "unapplied" | "pending" | "approved" | "rejected";
  rejection_reason: string | null;
  official: 0 | 1;
  created_at: number;
  updated_at: number;
}

export interface DevTokenRow {
  bot_id: string;
  token_hash: string;
  token_sealed: string;
  created_at: number;
  expires_at: number;
}

export interface ServerBotRow extends BotRow {
  granted_permissions: string;
  added_at: number;
}

/** Categories a bot may list itself under. */
export const BOT_CATEGORIES = [
  { value: "moderation", label: "Moderation" },
  { value: "music", label: "Music" },
  { value: "games", label: "Games" },
  { value: "utility", label: "Utility" },
  { value: "fun", label: "Fun" },
  { value: "social", label: "Social" },
  { value: "productivity", label: "Productivity" },
] as const;

/** Prefix of development tokens, so a pasted key of another kind is recognisable. */
export const DEV_TOKEN_PREFIX = "vbdt_";

export const secretDigest = (kind: string, secret: string) => createHash("sha256").update(`velmor-${kind}:${secret}`).digest("hex");

export const findBot = (db: Database, userId: string) =>
  db.prepare("SELECT * FROM bot_accounts WHERE user_id = ?").get(userId) as BotRow | undefined;

export function parseCategories(text: string): string[] {
  try {
    const value = JSON.parse(text) as unknown;
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
  } catch {
    return [];
  }
}

export function convertToBot(db: Database, userId: string, dashboardUrl: string, displayName: string, now: number): BotRow {
  db.prepare(
    `INSERT INTO bot_accounts (user_id, bot_name, bot_dashboard_url, review_state, created_at, updated_at)
     VALUES (?, ?, ?, 'pending', ?, ?)`,
  ).run(userId, displayName, dashboardUrl, now, now);
  return findBot(db, userId)!;
}

/** A new API key for the bot; the previous one stops working. */
export function regenerateApiKey(db: Database, key: Buffer, userId: string, now: number): string {
  const apiKey = `vbk_${randomBytes(32).toString("base64url")}`;
  db.prepare("UPDATE bot_accounts SET api_key_hash = ?, api_key_sealed = ?, updated_at = ? WHERE user_id = ?").run(
    secretDigest("bot-key", apiKey),
    sealSecret(key, Buffer.from(apiKey, "utf8")),
    now,
    userId,
  );
  return apiKey;
}

export function openSealed(key: Buffer, sealed: string | null): string | null {
  if (!sealed) return null;
  try {
    return openSecret(key, sealed).toString("utf8");
  } catch {
    return null;
  }
}

export interface BotProfileChanges {
  bot_name?: string;
  bot_description?: string;
  bot_version?: string;
  bot_website?: string;
  bot_support_server?: string;
  bot_dashboard_url?: string;
  bot_categories?: string;
  bot_public?: 0 | 1;
  bot_developer?: string;
  requested_permissions?: string;
}

export function updateBotProfile(db: Database, userId: string, changes: BotProfileChanges, now: number): BotRow {
  const entries = Object.entries(changes).filter(([, value]) => value !== undefined);
  if (entries.length > 0) {
    // Column names come from the fixed keys of BotProfileChanges, never from the request.
    const sets = entries.map(([column]) => `${column} = ?`).join(", ");
    db.prepare(`UPDATE bot_accounts SET ${sets}, updated_at = ? WHERE user_id = ?`).run(...entries.map(([, value]) => value), now, userId);
  }
  return findBot(db, userId)!;
}

export function setReviewState(db: Database, userId: string, state: BotRow["review_state"], reason: string | null, now: number): void {
  db.prepare("UPDATE bot_accounts SET review_state = ?, rejection_reason = ?, updated_at = ? WHERE user_id = ?").run(state, reason, now, userId);
}

export function setOfficial(db: Database, userId: string, official: boolean): void {
  db.prepare("UPDATE bot_accounts SET official = ? WHERE user_id = ?").run(official ? 1 : 0, userId);
}

export const findDevToken = (db: Database, botId: string) =>
  db.prepare("SELECT * FROM bot_dev_tokens WHERE bot_id = ?").get(botId) as DevTokenRow | undefined;

export const devTokenByValue = (db: Database, token: string) =>
  db.prepare("SELECT * FROM bot_dev_tokens WHERE token_hash = ?").get(secretDigest("bot-dev-token", token)) as DevTokenRow | undefined;

export function createDevToken(db: Database, key: Buffer, botId: string, ttlMs: number, now: number): string {
  const token = `${DEV_TOKEN_PREFIX}${randomBytes(24).toString("base64url")}`;
  db.prepare(
    `INSERT INTO bot_dev_tokens (bot_id, token_hash, token_sealed, created_at, expires_at) VALUES (?, ?, ?, ?, ?)
     ON CONFLICT (bot_id) DO UPDATE SET token_hash = excluded.token_hash, token_sealed = excluded.token_sealed,
       created_at = excluded.created_at, expires_at = excluded.expires_at`,
  ).run(botId, secretDigest("bot-dev-token", token), sealSecret(key, Buffer.from(token, "utf8")), now, now + ttlMs);
  return token;
}

export function revokeDevToken(db: Database, botId: string): void {
  db.prepare("DELETE FROM bot_dev_tokens WHERE bot_id = ?").run(botId);
}

/** Servers the bot joined through its development token. */
export function devTokenSlots(db: Database, botId: string): number {
  return (db.prepare("SELECT COUNT(*) AS n FROM server_bots WHERE bot_id = ? AND via_dev_token = 1").get(botId) as { n: number }).n;
}

export function isServerBot(db: Database, serverId: string, botId: string): boolean {
  return db.prepare("SELECT 1 FROM server_bots WHERE server_id = ? AND bot_id = ?").get(serverId, botId) !== undefined;
}

export function addServerBot(
  db: Database,
  entry: { serverId: string; botId: string; granted: bigint; addedBy: string; viaDevToken: boolean },
  now: number,
): void {
  db.prepare(
    `INSERT INTO server_bots (server_id, bot_id, granted_permissions, added_by, via_dev_token, created_at) VALUES (?, ?, ?, ?, ?, ?)
     ON CONFLICT (server_id, bot_id) DO UPDATE SET granted_permissions = excluded.granted_permissions`,
  ).run(entry.serverId, entry.botId, entry.granted.toString(), entry.addedBy, entry.viaDevToken ? 1 : 0, now);
}

export function removeServerBot(db: Database, serverId: string, botId: string): boolean {
  return db.prepare("DELETE FROM server_bots WHERE server_id = ? AND bot_id = ?").run(serverId, botId).changes > 0;
}

export function serverBotPage(db: Database, serverId: string, offset: number, limit: number): { rows: ServerBotRow[]; total: number } {
  const total = (db.prepare("SELECT COUNT(*) AS n FROM server_bots WHERE server_id = ?").get(serverId) as { n: number }).n;
  const rows = db
    .prepare(
      `SELECT b.*, sb.granted_permissions, sb.created_at AS added_at FROM server_bots sb
       JOIN bot_accounts b ON b.user_id = sb.bot_id WHERE sb.server_id = ?
       ORDER BY sb.created_at, sb.bot_id LIMIT ? OFFSET ?`,
    )
    .all(serverId, limit, offset) as ServerBotRow[];
  return { rows, total };
}

export interface DiscoveryQuery {
  search: string | null;
  kind: "official" | "community" | null;
  offset: number;
  limit: number;
}

/** Approved public bots, most used first. */
export function discoverableBots(db: Database, query: DiscoveryQuery): { rows: (BotRow & { server_count: number })[]; total: number } {
  const where = ["b.review_state = 'approved'", "b.bot_public = 1"];
  const params: unknown[] = [];
  if (query.kind === "official") where.push("b.official = 1");
  if (query.kind === "community") where.push("b.official = 0");
  if (query.search) {
    where.push("(b.bot_name LIKE ? ESCAPE '\\' OR b.bot_description LIKE ? ESCAPE '\\')");
    const like = `%${query.search.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
    params.push(like, like);
  }
  const clause = where.join(" AND ");
  const total = (db.prepare(`SELECT COUNT(*) AS n FROM bot_accounts b WHERE ${clause}`).get(...params) as { n: number }).n;
  const rows = db
    .prepare(
      `SELECT b.*, (SELECT COUNT(*) FROM server_bots sb WHERE sb.bot_id = b.user_id) AS server_count
       FROM bot_accounts b WHERE ${clause} ORDER BY server_count DESC, b.created_at, b.user_id LIMIT ? OFFSET ?`,
    )
    .all(...params, query.limit, query.offset) as (BotRow & { server_count: number })[];
  return { rows, total };
}

/** The bot fields of a profile record; the API key only to the bot account itself. */
export function botFields(ctx: AppContext, bot: BotRow | undefined, own: boolean) {
  if (!bot) return { isBot: false };
  return {
    isBot: true,
    botName: bot.bot_name,
    botDescription: bot.bot_description,
    botVersion: bot.bot_version,
    botWebsite: bot.bot_website,
    botSupportServer: bot.bot_support_server,
    botDashboardUrl: bot.bot_dashboard_url,
    botCategories: parseCategories(bot.bot_categories),
    botPublic: bot.bot_public === 1,
    botDeveloper: bot.bot_developer,
    botRequestedPermissions: Number(BigInt(bot.requested_permissions)),
    botReviewState: bot.review_state,
    botVerified: bot.review_state === "approved",
    botRejectionReason: bot.rejection_reason,
    ...(own ? { BotApiKey: openSealed(ctx.auth.keys.secrets, bot.api_key_sealed) } : {}),
  };
}


/** Every server the user is in, with its owner: what blocks converting the account. */
export function memberServers(db: Database, userId: string): { id: string; name: string; owner_id: string }[] {
  return db
    .prepare(
      `SELECT s.id, s.name, s.owner_id FROM server_members m JOIN servers s ON s.id = m.server_id
       WHERE m.user_id = ? ORDER BY s.name, s.id`,
    )
    .all(userId) as { id: string; name: string; owner_id: string }[];
}
