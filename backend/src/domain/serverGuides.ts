// A server's guide: the welcome heading, its text and the channels to start with.
import type { Database } from "../db/database.js";

export interface GuideResource {
  id: string;
  channel_id: string;
  title: string;
  description: string;
  emoji: string;
}

export interface Guide {
  exists: boolean;
  enabled: boolean;
  welcome_title: string;
  welcome_body: string;
  resources: GuideResource[];
}

interface GuideRow {
  enabled: 0 | 1;
  welcome_title: string;
  welcome_body: string;
  resources: string;
}

export const EMPTY_GUIDE: Guide = { exists: false, enabled: true, welcome_title: "", welcome_body: "", resources: [] };

function parseResources(text: string): GuideResource[] {
  try {
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? (list as GuideResource[]) : [];
  } catch {
    return [];
  }
}

export function findGuide(db: Database, serverId: string): Guide {
  const row = db.prepare("SELECT enabled, welcome_title, welcome_body, resources FROM server_guides WHERE server_id = ?").get(serverId) as
    | GuideRow
    | undefined;
  if (!row) return { ...EMPTY_GUIDE, resources: [] };
  return {
    exists: true,
    enabled: row.enabled === 1,
    welcome_title: row.welcome_title,
    welcome_body: row.welcome_body,
    resources: parseResources(row.resources),
  };
}

export function saveGuide(
  db: Database,
  serverId: string,
  guide: Omit<Guide, "exists">,
  userId: string,
  now: number,
): void {
  db.prepare(
    `INSERT INTO server_guides (server_id, enabled, welcome_title, welcome_body, resources, updated_by, updated_at)
     VALUES (?, ?, ?, ?, ?, ?, ?)
     ON CONFLICT (server_id) DO UPDATE SET enabled = excluded.enabled, welcome_title = excluded.welcome_title,
       welcome_body = excluded.welcome_body, resources = excluded.resources, updated_by = excluded.updated_by,
       updated_at = excluded.updated_at`,
  ).run(serverId, guide.enabled ? 1 : 0, guide.welcome_title, guide.welcome_body, JSON.stringify(guide.resources), userId, now);
}
