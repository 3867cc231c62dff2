// A server's members as the member views show them: the member rows (names, avatars, roles, tag,
// presence as the viewer may see it), the paged and searched member list, and the live member
// list: rows grouped under the hoisted roles (every holder, online or not, under their most senior
// hoisted role), then "Online" and "Offline" for everyone else, each group sorted by name.
import { isoTime } from "./accounts.js";
import type { AppContext } from "../context.js";
import { presenceOf } from "./presence.js";
import { memberRolesMap, serverAdmins, serverRoles, type RoleRow, type ServerRow } from "./servers.js";

interface MemberRow {
  user_id: string;
  display_name: string;
  username: string;
  created_at: number;
  nickname: string | null;
  joined_at: number;
  server_avatar_url: string;
  avatar_url: string | null;
  tag_name: string | null;
  tag_color: string | null;
  tag_emoji: string | null;
  banner_url: string | null;
  primary_color: string | null;
  secondary_color: string | null;
  profile_effect_url: string | null;
  profile_effect_opacity: number | null;
}

export interface MemberEntry {
  id: string;
  displayName: string;
  /** The name the server shows: the nickname, else the display name. */
  shownName: string;
  username: string;
  nickname: string;
  avatarUrl: string;
  serverAvatar: string;
  serverTag: string;
  serverTagColor: string;
  serverTagEmoji: string;
  roles: string[];
  isOwner: boolean;
  isAdmin: boolean;
  registered: string | null;
  joinedAt: string | null;
  isOnline: boolean;
  statusType: string;
  statusText: string;
  statusEmoji: string;
  lastSeen: string | null;
  /** The profile art of the member row: banner, colours and effect ("" / null when unset). */
  bannerUrl: string;
  primaryColor: string;
  secondaryColor: string;
  profileEffectUrl: string;
  profileEffectOpacity: number | null;
}

// Ids reach SQL as JSON through json_each, so every filter stays a parameter.
const MEMBER_SELECT = `SELECT m.user_id, u.display_name, u.username, u.created_at, m.nickname, m.joined_at,
    m.server_avatar_url, p.avatar_url, t.name AS tag_name, t.color AS tag_color, t.emoji AS tag_emoji,
    p.banner_url, p.primary_color, p.secondary_color, p.profile_effect_url, p.profile_effect_opacity
  FROM server_members m
  JOIN users u ON u.id = m.user_id
  LEFT JOIN user_profiles p ON p.user_id = m.user_id
  LEFT JOIN server_tags t ON t.id = m.server_tag_id
  WHERE m.server_id = ?`;

const byName = (a: MemberEntry, b: MemberEntry) => {
  const x = a.shownName.toLowerCase();
  const y = b.shownName.toLowerCase();
  return x < y ? -1 : x > y ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
};

/** Members of the server (all, or those named) as `viewerId` sees them, sorted by shown name. */
export function memberEntries(ctx: AppContext, server: ServerRow, viewerId: string, only?: string[]): MemberEntry[] {
  const { db } = ctx;
  const rows = (
    only
      ? db.prepare(`${MEMBER_SELECT} AND m.user_id IN (SELECT value FROM json_each(?))`).all(server.id, JSON.stringify(only))
      : db.prepare(MEMBER_SELECT).all(server.id)
  ) as MemberRow[];
  const roles = memberRolesMap(db, server.id);
  const admins = new Set(serverAdmins(db, server.id));
  const presence = presenceOf(ctx).seenByMany(rows.map((row) => row.user_id), viewerId);
  return rows
    .map((row) => {
      const seen = presence.get(row.user_id)!;
      return {
        id: row.user_id,
        displayName: row.display_name,
        shownName: row.nickname || row.display_name,
        username: row.username,
        nickname: row.nickname ?? "",
        avatarUrl: row.server_avatar_url || row.avatar_url || "",
        serverAvatar: row.server_avatar_url,
        serverTag: row.tag_name ?? "",
        serverTagColor: row.tag_color ?? "",
        serverTagEmoji: row.tag_emoji ?? "",
        roles: roles.get(row.user_id) ?? [],
        isOwner: row.user_id === server.owner_id,
        isAdmin: admins.has(row.user_id),
        registered: isoTime(row.created_at),
        joinedAt: isoTime(row.joined_at),
        isOnline: seen.isOnline,
        statusType: seen.statusType,
        statusText: seen.statusText,
        statusEmoji: seen.statusEmoji,
        lastSeen: seen.lastSeen,
        bannerUrl: row.banner_url ?? "",
        primaryColor: row.primary_color ?? "",
        secondaryColor: row.secondary_color ?? "",
        profileEffectUrl: row.profile_effect_url ?? "",
        profileEffectOpacity: row.profile_effect_opacity ?? null,
      };
    })
    .sort(byName);
}

/** A member row of the member pages and member batches. */
export function serverMemberRecord(entry: MemberEntry) {
  return {
    id: entry.id,
    userId: entry.id,
    name: entry.displayName,
    username: entry.username,
    nickname: entry.nickname,
    avatarUrl: entry.avatarUrl,
    serverAvatar: entry.serverAvatar || null,
    registered: entry.registered,
    joinedAt: entry.joinedAt,
    lastSeen: entry.lastSeen,
    isOnline: entry.isOnline,
    isOwner: entry.isOwner,
    isAdmin: entry.isAdmin,
    isBot: false,
    roles: entry.roles,
    customRoleIds: entry.roles,
    customRoles: entry.roles,
    statusType: entry.statusType,
    statusText: entry.statusText,
    statusEmoji: entry.statusEmoji,
    serverTag: entry.serverTag,
    serverTagColor: entry.serverTagColor,
    serverTagEmoji: entry.serverTagEmoji,
  };
}

/** A member row of the live member list. */
export function memberListRow(entry: MemberEntry) {
  return {
    type: "member" as const,
    id: entry.id,
    name: entry.shownName,
    avatarUrl: entry.avatarUrl,
    isOnline: entry.isOnline,
    statusType: entry.statusType,
    statusText: entry.statusText,
    statusEmoji: entry.statusEmoji,
    nickname: entry.nickname,
    serverAvatar: entry.serverAvatar,
    serverTag: entry.serverTag,
    serverTagColor: entry.serverTagColor,
    serverTagEmoji: entry.serverTagEmoji,
    username: entry.username,
    roles: entry.roles,
    isOwner: entry.isOwner,
    isAdmin: entry.isAdmin,
    isBot: false,
    bannerUrl: entry.bannerUrl,
    primaryColor: entry.primaryColor,
    secondaryColor: entry.secondaryColor,
    profileEffectUrl: entry.profileEffectUrl,
    profileEffectOpacity: entry.profileEffectOpacity,
  };
}

export interface GroupRow {
  type: "group";
  id: string;
  name: string;
  color: string;
  count: number;
}

export type MemberListItem = GroupRow | ReturnType<typeof memberListRow>;

export const ONLINE_GROUP = "__online__";
export const OFFLINE_GROUP = "__offline__";

/** The grouped rows in display order: each group row followed by its members. */
export function groupMembers(entries: MemberEntry[], roles: RoleRow[]): { rows: MemberListItem[]; groups: GroupRow[] } {
  const hoisted = roles.filter((role) => role.hoist === 1 && role.is_default === 0).sort((a, b) => b.position - a.position);
  const buckets = new Map<string, MemberEntry[]>([...hoisted.map((role) => [role.id, []] as [string, MemberEntry[]]), [ONLINE_GROUP, []], [OFFLINE_GROUP, []]]);
  for (const entry of entries) {
    const role = hoisted.find((r) => entry.roles.includes(r.id));
    buckets.get(role ? role.id : entry.isOnline ? ONLINE_GROUP : OFFLINE_GROUP)!.push(entry);
  }
  const rows: MemberListItem[] = [];
  const groups: GroupRow[] = [];
  const add = (id: string, name: string, color: string) => {
    const members = buckets.get(id)!.sort(byName);
    const group: GroupRow = { type: "group", id, name, color, count: members.length };
    groups.push(group);
    rows.push(group, ...members.map(memberListRow));
  };
  for (const role of hoisted) if (buckets.get(role.id)!.length > 0) add(role.id, role.name, role.color);
  add(ONLINE_GROUP, "Online", "");
  add(OFFLINE_GROUP, "Offline", "");
  return { rows, groups };
}

/** The live member list of a server as one viewer sees it, cut to the rows of a range (inclusive). */
export function memberListData(ctx: AppContext, server: ServerRow, viewerId: string, rangeStart: number, rangeEnd: number) {
  const entries = memberEntries(ctx, server, viewerId);
  const { rows, groups } = groupMembers(entries, serverRoles(ctx.db, server.id));
  return {
    serverId: server.id,
    rangeStart,
    rangeEnd,
    items: rows.slice(rangeStart, rangeEnd + 1),
    totalItems: rows.length,
    groups,
    memberCount: entries.length,
    onlineCount: entries.filter((entry) => entry.isOnline).length,
  };
}
