// Web push subscriptions: one row per browser endpoint, owned by the user who registered it last.
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";

export interface PushSubscriptionRow {
  id: string;
  user_id: string;
  endpoint: string;
  p256dh_key: string;
  auth_key: string;
  user_agent: string;
  created_at: number;
  updated_at: number;
}

export interface NewPushSubscription {
  endpoint: string;
  p256dhKey: string;
  authKey: string;
  userAgent: string;
}

/** Registers the endpoint for the user; an endpoint known already moves to them with its new keys. */
export function savePushSubscription(db: Database, userId: string, sub: NewPushSubscription, now: number): PushSubscriptionRow {
  return db
    .prepare(
      `INSERT INTO push_subscriptions (id, user_id, endpoint, p256dh_key, auth_key, user_agent, created_at, updated_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?)
       ON CONFLICT (endpoint) DO UPDATE SET user_id = excluded.user_id, p256dh_key = excluded.p256dh_key,
         auth_key = excluded.auth_key, user_agent = excluded.user_agent, updated_at = excluded.updated_at
       RETURNING *`,
    )
    .get(newId(), userId, sub.endpoint, sub.p256dhKey, sub.authKey, sub.userAgent, now, now) as PushSubscriptionRow;
}

export const userPushSubscriptions = (db: Database, userId: string) =>
  db.prepare("SELECT * FROM push_subscriptions WHERE user_id = ? ORDER BY created_at, id").all(userId) as PushSubscriptionRow[];

/** Deletes the user's own subscription; false when it is not theirs (or not there). */
export function deleteOwnPushSubscription(db: Database, userId: string, id: string): boolean {
  return db.prepare("DELETE FROM push_subscriptions WHERE id = ? AND user_id = ?").run(id, userId).changes > 0;
}

/** Deletes a subscription the push service no longer knows, unless it was registered anew since. */
export function deleteGonePushSubscription(db: Database, id: string, endpoint: string): void {
  db.prepare("DELETE FROM push_subscriptions WHERE id = ? AND endpoint = ?").run(id, endpoint);
}

export const pushSubscriptionRecord = (row: PushSubscriptionRow) => ({
  id: row.id,
  endpoint: row.endpoint,
  userAgent: row.user_agent,
  createdAt: new Date(row.created_at).toISOString(),
});
