// Reputation points: the awards a user received and the summary the client shows. The rules and
// level thresholds are the client's defaults, so the summary leaves them empty.
import type { Database } from "../db/database.js";

/** Points a user may earn from the daily rule per UTC day. */
export const MOJO_DAILY_CAP = 20;
export const MOJO_DAILY_RULE = "reaction_received_daily";
const DAY_MS = 86_400_000;

export interface MojoSummary {
  total: number;
  dailyCap: number;
  dailyEarned: number;
  stripDismissed: boolean;
  awards: { ruleKey: string; points: number; awardedAt: string }[];
  levels: number[];
  rules: { key: string; points: number }[];
}

export function recordMojoAward(db: Database, userId: string, ruleKey: string, points: number, now: number): void {
  db.prepare("INSERT INTO mojo_awards (user_id, rule_key, points, awarded_at) VALUES (?, ?, ?, ?)").run(userId, ruleKey, points, now);
}

export function mojoSummary(db: Database, userId: string, now: number): MojoSummary {
  const rows = db
    .prepare("SELECT rule_key, points, awarded_at FROM mojo_awards WHERE user_id = ? ORDER BY awarded_at, id")
    .all(userId) as { rule_key: string; points: number; awarded_at: number }[];
  const dayStart = Math.floor(now / DAY_MS) * DAY_MS;
  const dailyEarned = rows
    .filter((row) => row.rule_key === MOJO_DAILY_RULE && row.awarded_at >= dayStart)
    .reduce((sum, row) => sum + row.points, 0);
  const dismissed = db.prepare("SELECT 1 FROM mojo_strip_dismissals WHERE user_id = ?").get(userId) !== undefined;
  return {
    total: rows.reduce((sum, row) => sum + row.points, 0),
    dailyCap: MOJO_DAILY_CAP,
    dailyEarned,
    stripDismissed: dismissed,
    awards: rows.map((row) => ({ ruleKey: row.rule_key, points: row.points, awardedAt: new Date(row.awarded_at).toISOString() })),
    levels: [],
    rules: [],
  };
}

export function dismissMojoStrip(db: Database, userId: string, now: number): void {
  db.prepare("INSERT INTO mojo_strip_dismissals (user_id, dismissed_at) VALUES (?, ?) ON CONFLICT (user_id) DO NOTHING").run(userId, now);
}
