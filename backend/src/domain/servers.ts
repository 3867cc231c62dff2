// Reading servers, channels, categories, roles and overwrites out of SQLite, and turning them into
// the permission seed of one member. Everything that decides a right goes through `serverAccess`,
// which loads the server's permission data once per request and answers checks against it.
import type { Database } from "../db/database.js";
import { HttpError } from "../errors.js";
import {
  computePermissions,
  EVERYONE_ROLE_ID,
  hasPermission,
  highestPosition,
  outranks,
  type PermissionName,
  type PermissionSeed,
  type SeedOverwrite,
  type SeedRole,
} from "./permissions.js";
import { gatedMembers } from "./screening.js";

export interface ServerRow {
  id: string;
  name: string;
  owner_id: string;
  icon_url: string | null;
  description: string;
  type: "public" | "private";
  banner_url: string;
  category: string;
  tags: string;
  default_channel_id: string | null;
  invite_code: string | null;
  invite_code_expires: number | null;
  screening_enabled: 0 | 1;
  screening_rules: string;
  screening_terms: string;
  screening_require_approval: 0 | 1;
  verification_level: number;
  explicit_content_filter: number;
  public_summary: string;
  allow_indexing: 0 | 1;
  lockdown_until: number | null;
  lockdown_reason: string;
  created_at: number;
  updated_at: number;
}

export interface ChannelRow {
  id: string;
  server_id: string;
  category_id: string | null;
  name: string;
  type: string;
  topic: string | null;
  description: string;
  position: number;
  is_locked: 0 | 1;
  is_nsfw: 0 | 1;
  terms_required: 0 | 1;
  terms_text: string;
  slow_mode_seconds: number;
  user_limit: number;
  bitrate: number | null;
  is_private: 0 | 1;
  allowed_users: string;
  created_at: number;
  updated_at: number;
}

export interface CategoryRow {
  id: string;
  server_id: string;
  name: string;
  emoji: string;
  color: string;
  position: number;
  is_collapsed: 0 | 1;
  created_at: number;
  updated_at: number;
}

export interface RoleRow {
  server_id: string;
  id: string;
  name: string;
  color: string;
  position: number;
  permissions: string;
  hoist: 0 | 1;
  mentionable: 0 | 1;
  is_default: 0 | 1;
  created_at: number;
  updated_at: number;
}

export interface OverwriteRow {
  target_type: "role" | "user";
  target_id: string;
  allow: string;
  deny: string;
}

export const findServer = (db: Database, id: string) =>
  db.prepare("SELECT * FROM servers WHERE id = ?").get(id) as ServerRow | undefined;

export const findChannel = (db: Database, id: string) =>
  db.prepare("SELECT * FROM channels WHERE id = ?").get(id) as ChannelRow | undefined;

export const findCategory = (db: Database, id: string) =>
  db.prepare("SELECT * FROM categories WHERE id = ?").get(id) as CategoryRow | undefined;

export const serverChannels = (db: Database, serverId: string) =>
  db
    .prepare("SELECT * FROM channels WHERE server_id = ? ORDER BY position, created_at, id")
    .all(serverId) as ChannelRow[];

export const serverCategories = (db: Database, serverId: string) =>
  db
    .prepare("SELECT * FROM categories WHERE server_id = ? ORDER BY position, created_at, id")
    .all(serverId) as CategoryRow[];

/** Highest first, as every list of roles is shown. */
export const serverRoles = (db: Database, serverId: string) =>
  db
    .prepare("SELECT * FROM roles WHERE server_id = ? ORDER BY position DESC, name, id")
    .all(serverId) as RoleRow[];

export const findRole = (db: Database, serverId: string, roleId: string) =>
  db.prepare("SELECT * FROM roles WHERE server_id = ? AND id = ?").get(serverId, roleId) as RoleRow | undefined;

export function isMember(db: Database, serverId: string, userId: string): boolean {
  return db.prepare("SELECT 1 FROM server_members WHERE server_id = ? AND user_id = ?").get(serverId, userId) !== undefined;
}

/** The member's nickname in the server, null when none is set or the user is not a member. */
export function memberNickname(db: Database, serverId: string, userId: string): string | null {
  const row = db.prepare("SELECT nickname FROM server_members WHERE server_id = ? AND user_id = ?").get(serverId, userId) as
    | { nickname: string | null }
    | undefined;
  return row?.nickname ?? null;
}

/** The servers the user owns, by name. */
export function ownedServers(db: Database, userId: string): { id: string; name: string; icon: string | null }[] {
  return db.prepare("SELECT id, name, icon_url AS icon FROM servers WHERE owner_id = ? ORDER BY name").all(userId) as {
    id: string;
    name: string;
    icon: string | null;
  }[];
}

export const findServerByInviteCode = (db: Database, code: string) =>
  db.prepare("SELECT * FROM servers WHERE invite_code = ?").get(code) as ServerRow | undefined;

/** The bans of a server, newest first. */
export function serverBans(db: Database, serverId: string): { user_id: string; reason: string; created_at: number }[] {
  return db.prepare("SELECT user_id, reason, created_at FROM server_bans WHERE server_id = ? ORDER BY created_at DESC").all(serverId) as {
    user_id: string;
    reason: string;
    created_at: number;
  }[];
}

/** What the profile card shows of a user as a member of a server. */
export interface MemberCardRow {
  nickname: string | null;
  joined_at: number;
  is_owner: 0 | 1;
  server_avatar_url: string;
  tag_id: string | null;
  tag_name: string | null;
  tag_color: string | null;
  tag_emoji: string | null;
}

export function memberCard(db: Database, serverId: string, userId: string): MemberCardRow | undefined {
  return db
    .prepare(
      `SELECT m.nickname, m.joined_at, (s.owner_id = m.user_id) AS is_owner, m.server_avatar_url,
         t.id AS tag_id, t.name AS tag_name, t.color AS tag_color, t.emoji AS tag_emoji
       FROM server_members m JOIN servers s ON s.id = m.server_id LEFT JOIN server_tags t ON t.id = m.server_tag_id
       WHERE m.server_id = ? AND m.user_id = ?`,
    )
    .get(serverId, userId) as MemberCardRow | undefined;
}

export type DirectoryRow = ServerRow & { member_count: number; is_member: 0 | 1 };

export interface DirectoryQuery {
  viewerId: string;
  keyword: string | null;
  category: string | null;
  tag: string | null;
  sort: string;
  limit: number;
  offset: number;
}

/** Public servers matching the filters, biggest first (or by age), with whether the viewer is a member. */
export function publicServerPage(db: Database, query: DirectoryQuery): DirectoryRow[] {
  const { keyword, category, tag, sort } = query;
  const order =
    sort === "newest" ? "s.created_at DESC, s.id DESC" : sort === "oldest" ? "s.created_at, s.id" : "member_count DESC, s.created_at DESC, s.id";
  return db
    .prepare(
      `SELECT s.*, (SELECT COUNT(*) FROM server_members m WHERE m.server_id = s.id) AS member_count,
              EXISTS (SELECT 1 FROM server_members m WHERE m.server_id = s.id AND m.user_id = ?) AS is_member
       FROM servers s
       WHERE s.type = 'public'
         AND (? IS NULL OR instr(lower(s.name), ?) > 0 OR instr(lower(s.description), ?) > 0)
         AND (? IS NULL OR s.category = ? COLLATE NOCASE)
         AND (? IS NULL OR EXISTS (SELECT 1 FROM json_each(s.tags) t WHERE lower(t.value) = ?))
       ORDER BY ${order} LIMIT ? OFFSET ?`,
    )
    .all(query.viewerId, keyword, keyword, keyword, category, category, tag, tag, query.limit, query.offset) as DirectoryRow[];
}

export function isBanned(db: Database, serverId: string, userId: string): boolean {
  return db.prepare("SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ?").get(serverId, userId) !== undefined;
}

export function memberIds(db: Database, serverId: string): string[] {
  return (
    db.prepare("SELECT user_id FROM server_members WHERE server_id = ? ORDER BY joined_at, user_id").all(serverId) as {
      user_id: string;
    }[]
  ).map((row) => row.user_id);
}

/** The servers the user is a member of. */
export function serverIdsOf(db: Database, userId: string): string[] {
  return (db.prepare("SELECT server_id FROM server_members WHERE user_id = ?").all(userId) as { server_id: string }[]).map(
    (row) => row.server_id,
  );
}

/** How a member shows in the server: names and avatars. */
export interface MemberLook {
  display_name: string;
  nickname: string | null;
  server_avatar_url: string;
  avatar_url: string;
}

export function memberLook(db: Database, serverId: string, userId: string): MemberLook | undefined {
  return db
    .prepare(
      `SELECT u.display_name, m.nickname, m.server_avatar_url, COALESCE(p.avatar_url, '') AS avatar_url
       FROM server_members m JOIN users u ON u.id = m.user_id LEFT JOIN user_profiles p ON p.user_id = u.id
       WHERE m.server_id = ? AND m.user_id = ?`,
    )
    .get(serverId, userId) as MemberLook | undefined;
}

/** Every member's custom role ids ("@everyone" is implied and not stored). */
export function memberRolesMap(db: Database, serverId: string): Map<string, string[]> {
  const map = new Map<string, string[]>(memberIds(db, serverId).map((id) => [id, []]));
  const rows = db
    .prepare("SELECT user_id, role_id FROM member_roles WHERE server_id = ? ORDER BY role_id")
    .all(serverId) as { user_id: string; role_id: string }[];
  for (const row of rows) map.get(row.user_id)?.push(row.role_id);
  return map;
}

export function memberRoleIds(db: Database, serverId: string, userId: string): string[] {
  return (
    db.prepare("SELECT role_id FROM member_roles WHERE server_id = ? AND user_id = ? ORDER BY role_id").all(serverId, userId) as {
      role_id: string;
    }[]
  ).map((row) => row.role_id);
}

export function serverAdmins(db: Database, serverId: string): string[] {
  return (
    db.prepare("SELECT user_id FROM server_admins WHERE server_id = ? ORDER BY created_at, user_id").all(serverId) as {
      user_id: string;
    }[]
  ).map((row) => row.user_id);
}

export const overwriteToSeed = (row: OverwriteRow): SeedOverwrite => ({
  type: row.target_type,
  targetId: row.target_id,
  allow: row.allow,
  deny: row.deny,
});

export function channelOverwriteRows(db: Database, channelId: string): OverwriteRow[] {
  return db
    .prepare(
      "SELECT target_type, target_id, allow, deny FROM channel_overwrites WHERE channel_id = ? ORDER BY target_type, target_id",
    )
    .all(channelId) as OverwriteRow[];
}

export function categoryOverwriteRows(db: Database, categoryId: string): OverwriteRow[] {
  return db
    .prepare(
      "SELECT target_type, target_id, allow, deny FROM category_overwrites WHERE category_id = ? ORDER BY target_type, target_id",
    )
    .all(categoryId) as OverwriteRow[];
}

/** Overwrites of every channel of a server that has any. */
export function serverOverwrites(db: Database, serverId: string): Record<string, SeedOverwrite[]> {
  const rows = db
    .prepare(
      `SELECT o.channel_id, o.target_type, o.target_id, o.allow, o.deny
       FROM channel_overwrites o JOIN channels c ON c.id = o.channel_id
       WHERE c.server_id = ? ORDER BY o.channel_id, o.target_type, o.target_id`,
    )
    .all(serverId) as (OverwriteRow & { channel_id: string })[];
  const map: Record<string, SeedOverwrite[]> = {};
  for (const row of rows) (map[row.channel_id] ??= []).push(overwriteToSeed(row));
  return map;
}

export const roleToSeed = (row: RoleRow): SeedRole & Record<string, unknown> => ({
  id: row.id,
  name: row.name,
  color: row.color,
  position: row.position,
  permissions: row.permissions,
  hoist: row.hoist === 1,
  mentionable: row.mentionable === 1,
  isDefault: row.is_default === 1,
});

/** A server's permission data for all members at once: seeds differ only in `myRoleIds`. */
export interface ServerPermissionData {
  server: ServerRow;
  roles: RoleRow[];
  additionalAdmins: string[];
  channelOverwrites: Record<string, SeedOverwrite[]>;
  memberRoles: Map<string, string[]>;
  /** Members the server's screening still keeps out: they hold no permission. */
  gated: Set<string>;
}

export function loadPermissionData(db: Database, server: ServerRow): ServerPermissionData {
  return {
    server,
    roles: serverRoles(db, server.id),
    additionalAdmins: serverAdmins(db, server.id),
    channelOverwrites: serverOverwrites(db, server.id),
    memberRoles: memberRolesMap(db, server.id),
    gated: gatedMembers(db, server),
  };
}

export function seedFor(data: ServerPermissionData, userId: string): PermissionSeed {
  return {
    ownerId: data.server.owner_id,
    additionalAdmins: data.additionalAdmins,
    roles: data.roles.map(roleToSeed),
    myRoleIds: data.memberRoles.get(userId) ?? [],
    channelOverwrites: data.channelOverwrites,
  };
}

/** A member's set in the server or one channel; 0 for non-members and members being screened. */
export function memberPermissions(data: ServerPermissionData, userId: string, channelId?: string | null): bigint {
  if (!data.memberRoles.has(userId) || data.gated.has(userId)) return 0n;
  return computePermissions(seedFor(data, userId), userId, channelId);
}

/** Per member, the channels of the server they may view. */
export function viewableChannels(db: Database, data: ServerPermissionData): Map<string, Set<string>> {
  const channels = serverChannels(db, data.server.id);
  const result = new Map<string, Set<string>>();
  for (const userId of data.memberRoles.keys()) {
    const seed = seedFor(data, userId);
    const visible = new Set<string>();
    result.set(userId, visible);
    if (data.gated.has(userId)) continue;
    for (const channel of channels) {
      if (hasPermission(computePermissions(seed, userId, channel.id), "VIEW_CHANNELS")) visible.add(channel.id);
    }
  }
  return result;
}

export const forbidden = (message: string, code = "MISSING_PERMISSIONS") => new HttpError(403, code, message);
export const notFound = (code: string, message: string) => new HttpError(404, code, message);

/**
 * One request's view of a server: the acting user's standing and checks against their rights.
 * Non-members, and servers that do not exist, both answer 404 so ids cannot be probed.
 */
export class ServerAccess {
  readonly server: ServerRow;
  readonly isOwner: boolean;
  readonly isAdditionalAdmin: boolean;
  readonly roleIds: string[];
  readonly seed: PermissionSeed;

  constructor(
    readonly data: ServerPermissionData,
    readonly userId: string,
  ) {
    this.server = data.server;
    this.isOwner = data.server.owner_id === userId;
    this.isAdditionalAdmin = data.additionalAdmins.includes(userId);
    this.roleIds = data.memberRoles.get(userId) ?? [];
    this.seed = seedFor(data, userId);
  }

  permissions(channelId?: string | null): bigint {
    return memberPermissions(this.data, this.userId, channelId);
  }

  can(permission: PermissionName, channelId?: string | null): boolean {
    return hasPermission(this.permissions(channelId), permission);
  }

  require(permission: PermissionName, channelId?: string | null): void {
    if (!this.can(permission, channelId)) {
      throw forbidden(`You need the ${permission} permission ${channelId ? "in this channel" : "in this server"}.`);
    }
  }

  /** Owner and additional admins stand above every role. */
  get privileged(): boolean {
    return this.isOwner || this.isAdditionalAdmin;
  }

  /** The position a role must stay below for this user to manage it. */
  get topPosition(): number {
    return this.privileged ? Number.POSITIVE_INFINITY : highestPosition(this.seed, this.roleIds);
  }

  canManageRole(role: Pick<RoleRow, "id" | "position" | "is_default">): boolean {
    if (role.is_default === 1 || role.id === EVERYONE_ROLE_ID) return this.can("MANAGE_ROLES");
    return this.can("MANAGE_ROLES") && role.position < this.topPosition;
  }

  outranks(targetId: string): boolean {
    return outranks(this.seed, this.userId, this.roleIds, targetId, this.data.memberRoles.get(targetId) ?? []);
  }
}

export function serverAccess(db: Database, serverId: string, userId: string): ServerAccess {
  const server = findServer(db, serverId);
  if (!server || !isMember(db, serverId, userId)) throw notFound("SERVER_NOT_FOUND", "Server not found.");
  return new ServerAccess(loadPermissionData(db, server), userId);
}

/** The channel and its server's access, refusing channels the user may not view. */
export function channelAccess(db: Database, channelId: string, userId: string): { channel: ChannelRow; access: ServerAccess } {
  const channel = findChannel(db, channelId);
  if (!channel) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
  const server = findServer(db, channel.server_id);
  if (!server || !isMember(db, server.id, userId)) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
  const access = new ServerAccess(loadPermissionData(db, server), userId);
  if (!access.can("VIEW_CHANNELS", channel.id)) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
  return { channel, access };
}
