// The tags a server defines for its members to wear (name, colour, optional icon, position).
import type { Database } from "../db/database.js";
import { newId } from "../db/ids.js";

export interface TagRow {
  id: string;
  server_id: string;
  name: string;
  color: string;
  emoji: string;
  icon_url: string;
  position: number;
}

export const tagDefinitionRecord = (row: TagRow) => ({
  tagId: row.id,
  serverId: row.server_id,
  name: row.name,
  color: row.color,
  emoji: row.emoji,
  iconUrl: row.icon_url,
  position: row.position,
});

export function findServerTag(db: Database, serverId: string, tagId: string): TagRow | undefined {
  return db.prepare("SELECT * FROM server_tags WHERE server_id = ? AND id = ?").get(serverId, tagId) as TagRow | undefined;
}

export function serverTagCount(db: Database, serverId: string): number {
  return (db.prepare("SELECT COUNT(*) AS n FROM server_tags WHERE server_id = ?").get(serverId) as { n: number }).n;
}

export function createServerTag(
  db: Database,
  serverId: string,
  tag: { name: string; color: string; iconUrl: string; position: number },
  now: number,
): string {
  const id = newId(now);
  db.prepare(
    "INSERT INTO server_tags (id, server_id, name, color, icon_url, position, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
  ).run(id, serverId, tag.name, tag.color, tag.iconUrl, tag.position, now, now);
  return id;
}

export function updateServerTag(
  db: Database,
  serverId: string,
  tagId: string,
  changes: { name?: string; color?: string; iconUrl?: string; position?: number },
  now: number,
): void {
  const row = findServerTag(db, serverId, tagId);
  if (!row) return;
  db.prepare("UPDATE server_tags SET name = ?, color = ?, icon_url = ?, position = ?, updated_at = ? WHERE server_id = ? AND id = ?").run(
    changes.name ?? row.name,
    changes.color ?? row.color,
    changes.iconUrl ?? row.icon_url,
    changes.position ?? row.position,
    now,
    serverId,
    tagId,
  );
}

/** The members wearing the tag. */
export function wearersOfTag(db: Database, serverId: string, tagId: string): string[] {
  return (db.prepare("SELECT user_id FROM server_members WHERE server_id = ? AND server_tag_id = ? ORDER BY user_id").all(serverId, tagId) as {
    user_id: string;
  }[]).map((row) => row.user_id);
}

/** Deletes the tag and takes it off its wearers. */
export function deleteServerTag(db: Database, serverId: string, tagId: string): void {
  db.prepare("UPDATE server_members SET server_tag_id = NULL WHERE server_id = ? AND server_tag_id = ?").run(serverId, tagId);
  db.prepare("DELETE FROM server_tags WHERE server_id = ? AND id = ?").run(serverId, tagId);
}
