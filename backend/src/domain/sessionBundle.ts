// The server half of the session bundle: one entry per server the user belongs to, holding the
// server, the channels the user may view, the categories, the user's permission seed, the tag
// definitions and the user's own member data. The same entry is the payload of a single server's
// refresh and the `server_ready` of the create and join answers.
import { serverCustomization } from "./serverCustomization.js";
import type { Database } from "../db/database.js";
import { isoTime } from "./accounts.js";
import { categoryRecord, channelRecord, serverRecord } from "./records.js";
import { wireSeed } from "./serverEvents.js";
import {
  findServer,
  isMember,
  loadPermissionData,
  memberPermissions,
  seedFor,
  serverCategories,
  serverChannels,
} from "./servers.js";
import { hasPermission } from "./permissions.js";
import { serverDefaults } from "./notifications.js";
import { serverUnreadCounts } from "./readState.js";

interface TagRow {
  id: string;
  server_id: string;
  name: string;
  color: string;
  emoji: string;
  icon_url: string;
  position: number;
}

interface MyMemberRow {
  nickname: string | null;
  joined_at: number;
  server_tag_id: string | null;
  timeout_until: number | null;
}

export type ServerEntry = ReturnType<typeof entryFor>;

function tagDefinitions(db: Database, serverId: string) {
  const rows = db
    .prepare("SELECT * FROM server_tags WHERE server_id = ? ORDER BY position, id")
    .all(serverId) as TagRow[];
  return rows.map((row) => ({
    tagId: row.id,
    serverId: row.server_id,
    name: row.name,
    color: row.color,
    emoji: row.emoji,
    iconUrl: row.icon_url,
    position: row.position,
  }));
}

function myMember(db: Database, serverId: string, userId: string, tags: ReturnType<typeof tagDefinitions>) {
  const row = db
    .prepare("SELECT nickname, joined_at, server_tag_id, timeout_until FROM server_members WHERE server_id = ? AND user_id = ?")
    .get(serverId, userId) as MyMemberRow | undefined;
  if (!row) return undefined;
  const tag = tags.find((t) => t.tagId === row.server_tag_id);
  return {
    ...(row.nickname ? { nickname: row.nickname } : {}),
    ...(tag ? { serverTagId: tag.tagId, serverTag: tag.name, serverTagColor: tag.color, serverTagEmoji: tag.emoji } : {}),
    joinedAt: isoTime(row.joined_at),
    timeoutUntil: row.timeout_until !== null && row.timeout_until > Date.now() ? isoTime(row.timeout_until) : null,
  };
}

function entryFor(db: Database, serverId: string, userId: string) {
  const server = findServer(db, serverId)!;
  const data = loadPermissionData(db, server);
  const channels = serverChannels(db, serverId).filter((channel) =>
    hasPermission(memberPermissions(data, userId, channel.id), "VIEW_CHANNELS"),
  );
  const visible = new Set(channels.map((channel) => channel.id));
  const tags = tagDefinitions(db, serverId);
  return {
    server: serverRecord(db, server),
    channels: channels.map(channelRecord),
    categories: serverCategories(db, serverId).map(categoryRecord),
    permission_seed: wireSeed(seedFor(data, userId), visible),
    tag_definitions: tags,
    server_customization: serverCustomization(db, serverId),
    unread_counts: serverUnreadCounts(db, userId, serverId, [...visible]),
    notification_defaults: serverDefaults(db, serverId),
    my_member: myMember(db, serverId, userId, tags),
  };
}

/** One server's entry for a member; null when the server is gone or the user is not a member. */
export function buildServerReady(db: Database, serverId: string, userId: string): ServerEntry | null {
  if (!findServer(db, serverId) || !isMember(db, serverId, userId)) return null;
  return entryFor(db, serverId, userId);
}

/** Every server of the user, keyed by id, in the order the user joined them. */
export function buildServerEntries(db: Database, userId: string): Record<string, ServerEntry> {
  const ids = db
    .prepare("SELECT server_id FROM server_members WHERE user_id = ? ORDER BY joined_at, server_id")
    .all(userId) as { server_id: string }[];
  const entries: Record<string, ServerEntry> = {};
  for (const { server_id } of ids) entries[server_id] = entryFor(db, server_id, userId);
  return entries;
}
