// First-run onboarding: the starter server of a language and the public servers offered by
// interest. Interest tags are kept on the server as comma-separated interest ids.
import type { Database } from "../db/database.js";

/** The interests the first-run steps know, in the order they are offered. */
export const INTEREST_IDS = ["gaming", "anime", "art", "music", "tech", "roleplay", "hangout", "memes", "study", "movies"] as const;

export interface SuggestedServerRow {
  id: string;
  name: string;
  icon_url: string | null;
  description: string;
  interest_tags: string;
  member_count: number;
  is_member: 0 | 1;
}

export const interestTagsOf = (tags: string): string[] =>
  tags
    .split(",")
    .map((tag) => tag.trim().toLowerCase())
    .filter((tag) => tag !== "");

/** The starter server of a language, when one is named and still exists. */
export function starterServerId(db: Database, lang: string): string | null {
  const row = db
    .prepare("SELECT o.server_id FROM onboarding_starter_servers o JOIN servers s ON s.id = o.server_id WHERE o.lang = ?")
    .get(lang) as { server_id: string } | undefined;
  return row?.server_id ?? null;
}

export function setStarterServer(db: Database, lang: string, serverId: string): void {
  db.prepare(
    `INSERT INTO onboarding_starter_servers (lang, server_id) VALUES (?, ?)
     ON CONFLICT (lang) DO UPDATE SET server_id = excluded.server_id`,
  ).run(lang, serverId);
}

export function setInterestTags(db: Database, serverId: string, tags: readonly string[]): void {
  db.prepare("UPDATE servers SET interest_tags = ? WHERE id = ?").run(tags.join(","), serverId);
}

/** Public servers that carry interest tags, biggest first, with whether the viewer is a member. */
export function taggedPublicServers(db: Database, viewerId: string): SuggestedServerRow[] {
  return db
    .prepare(
      `SELECT s.id, s.name, s.icon_url, s.description, s.interest_tags,
              (SELECT COUNT(*) FROM server_members m WHERE m.server_id = s.id) AS member_count,
              EXISTS (SELECT 1 FROM server_members m WHERE m.server_id = s.id AND m.user_id = ?) AS is_member
       FROM servers s
       WHERE s.type = 'public' AND s.interest_tags <> ''
         AND NOT EXISTS (SELECT 1 FROM server_bans b WHERE b.server_id = s.id AND b.user_id = ?)
       ORDER BY member_count DESC, s.created_at, s.id`,
    )
    .all(viewerId, viewerId) as SuggestedServerRow[];
}
