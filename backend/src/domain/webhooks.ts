// Webhooks of a server: each posts into one text-like channel as its own user row. The secret of
// a webhook's link is kept as a SHA-256 digest (checked on every post) and sealed under the
// server's secrets key (opened only to show the link to those who manage webhooks).
import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import { openSecret, sealSecret } from "../auth/totp.js";
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";

export interface WebhookRow {
  id: string;
  server_id: string;
  channel_id: string;
  user_id: string;
  name: string;
  token_hash: string;
  token_sealed: string;
  created_by: string | null;
  created_at: number;
  updated_at: number;
}

/** Channel kinds a webhook may post into: text, announcement and the kind-less channels. */
export const WEBHOOK_CHANNEL_TYPES: ReadonlySet<string> = new Set(["", "text", "announcement"]);

const tokenDigest = (token: string) => createHash("sha256").update(`velmor-webhook:${token}`).digest();

export const findWebhook = (db: Database, id: string) =>
  db.prepare("SELECT * FROM webhooks WHERE id = ?").get(id) as WebhookRow | undefined;

export const serverWebhooks = (db: Database, serverId: string) =>
  db.prepare("SELECT * FROM webhooks WHERE server_id = ? ORDER BY created_at, id").all(serverId) as WebhookRow[];

/** Whether `token` is the webhook's secret, compared in constant time. */
export function tokenMatches(row: WebhookRow, token: string): boolean {
  const stored = Buffer.from(row.token_hash, "hex");
  const given = tokenDigest(token);
  return stored.length === given.length && timingSafeEqual(stored, given);
}

/** The webhook's secret, or null when it can no longer be opened (the secrets key changed). */
export function webhookToken(key: Buffer, row: WebhookRow): string | null {
  try {
    return openSecret(key, row.token_sealed).toString("utf8");
  } catch {
    return null;
  }
}

export function createWebhook(
  db: Database,
  key: Buffer,
  fields: { serverId: string; channelId: string; name: string; createdBy: string },
  now: number,
): WebhookRow {
  const id = newId(now);
  const userId = newId(now);
  const token = randomBytes(32).toString("base64url");
  db.transaction(() => {
    // The webhook's author row: no address, no usable password ("!" is no hash), never a member.
    db.prepare(
      `INSERT INTO users (id, email, username, display_name, password_hash, email_verified, created_at, updated_at)
       VALUES (?, ?, ?, ?, '!', 0, ?, ?)`,
    ).run(userId, `webhook-${id}@webhooks.invalid`, `webhook-${id}`, fields.name, now, now);
    db.prepare(
      `INSERT INTO webhooks (id, server_id, channel_id, user_id, name, token_hash, token_sealed, created_by, created_at, updated_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    ).run(
      id,
      fields.serverId,
      fields.channelId,
      userId,
      fields.name,
      tokenDigest(token).toString("hex"),
      sealSecret(key, Buffer.from(token, "utf8")),
      fields.createdBy,
      now,
      now,
    );
  })();
  return findWebhook(db, id)!;
}

export function updateWebhook(db: Database, row: WebhookRow, changes: { name?: string; channelId?: string }, now: number): WebhookRow {
  const name = changes.name ?? row.name;
  db.transaction(() => {
    db.prepare("UPDATE webhooks SET name = ?, channel_id = ?, updated_at = ? WHERE id = ?").run(
      name,
      changes.channelId ?? row.channel_id,
      now,
      row.id,
    );
    db.prepare("UPDATE users SET display_name = ?, updated_at = ? WHERE id = ?").run(name, now, row.user_id);
  })();
  return findWebhook(db, row.id)!;
}

/** Removes the webhook; its author row stays, so the messages it posted keep their sender. */
export function deleteWebhook(db: Database, id: string): void {
  db.prepare("DELETE FROM webhooks WHERE id = ?").run(id);
}
