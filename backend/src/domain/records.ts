// The wire shapes of servers, channels, categories, roles and overwrites, built from their rows.
// Field names are the ones the client's records read; times are ISO texts, permission sets numbers.
import { isoTime } from "./accounts.js";
import type { Database } from "../db/database.js";
import { setToWire, toSet } from "./permissions.js";
import {
  memberRolesMap,
  serverAdmins,
  serverRoles,
  type CategoryRow,
  type ChannelRow,
  type OverwriteRow,
  type RoleRow,
  type ServerRow,
} from "./servers.js";

export function parseJsonList(text: string): string[] {
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
  } catch {
    return [];
  }
}

const memberCount = (db: Database, serverId: string) =>
  (db.prepare("SELECT COUNT(*) AS n FROM server_members WHERE server_id = ?").get(serverId) as { n: number }).n;

/** What every member sees of a server. The invite code is handed out only to those who may invite. */
export function serverRecord(db: Database, row: ServerRow) {
  const roles = serverRoles(db, row.id);
  return {
    id: row.id,
    name: row.name,
    description: row.description,
    icon: row.icon_url || null,
    ownerId: row.owner_id,
    type: row.type,
    defaultChannelId: row.default_channel_id ?? "",
    screeningEnabled: row.screening_enabled === 1,
    screeningRules: row.screening_rules,
    screeningTerms: row.screening_terms,
    screeningRequireApproval: row.screening_require_approval === 1,
    verificationLevel: row.verification_level,
    explicitContentFilter: row.explicit_content_filter,
    memberCount: memberCount(db, row.id),
    banner: row.banner_url,
    bannerUrl: row.banner_url,
    category: row.category,
    tags: parseJsonList(row.tags),
    publicSummary: row.public_summary,
    allowIndexing: row.allow_indexing === 1,
    lockdownUntil: isoTime(row.lockdown_until),
    lockdownReason: row.lockdown_reason,
    custom_roles: roles
      .filter((role) => role.is_default === 0)
      .map((role) => ({ id: role.id, name: role.name, color: role.color, position: role.position, hoist: role.hoist === 1 })),
    member_roles: Object.fromEntries(memberRolesMap(db, row.id)),
    additional_admins: serverAdmins(db, row.id),
    createdAt: isoTime(row.created_at),
    updatedAt: isoTime(row.updated_at),
  };
}

export function channelRecord(row: ChannelRow) {
  return {
    id: row.id,
    serverId: row.server_id,
    categoryId: row.category_id,
    name: row.name,
    description: row.description,
    topic: row.topic ?? "",
    type: row.type,
    position: row.position,
    isLocked: row.is_locked === 1,
    isNsfw: row.is_nsfw === 1,
    termsRequired: row.terms_required === 1,
    termsText: row.terms_text,
    slowModeSeconds: row.slow_mode_seconds,
    userLimit: row.user_limit,
    ...(row.bitrate === null ? {} : { bitrate: row.bitrate }),
    isPrivate: row.is_private === 1,
    allowedUsers: parseJsonList(row.allowed_users),
    createdAt: isoTime(row.created_at),
    updatedAt: isoTime(row.updated_at),
  };
}

export function categoryRecord(row: CategoryRow) {
  return {
    id: row.id,
    serverId: row.server_id,
    name: row.name,
    emoji: row.emoji,
    color: row.color,
    position: row.position,
    isCollapsed: row.is_collapsed === 1,
    createdAt: isoTime(row.created_at),
  };
}

/** A role as the role list answers it; the seed carries the camel-case `isDefault` instead. */
export function roleRecord(row: RoleRow, members: number) {
  return {
    id: row.id,
    name: row.name,
    color: row.color,
    position: row.position,
    permissions: setToWire(toSet(row.permissions)),
    hoist: row.hoist === 1,
    mentionable: row.mentionable === 1,
    is_default: row.is_default === 1,
    is_system: row.is_default === 1,
    member_count: members,
    memberCount: members,
  };
}

const wireSets = (row: OverwriteRow) => ({ allow: setToWire(toSet(row.allow)), deny: setToWire(toSet(row.deny)) });

/** The overwrite form of the channel-permission endpoints. */
export const overwriteRecord = (row: OverwriteRow) => ({ target_id: row.target_id, target_type: row.target_type, ...wireSets(row) });

/** The overwrite form of the permission seed and of channel events. */
export const seedOverwriteRecord = (row: OverwriteRow) => ({ type: row.target_type, targetId: row.target_id, ...wireSets(row) });
