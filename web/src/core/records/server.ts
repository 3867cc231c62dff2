// Servers and the session bundle's per-server entries, as the server store
// keeps them.
import type { Category, Channel } from './channel.ts';
import { isObject, list, nonEmptyText, parseMaybeJson, type Json } from './common.ts';
import type { PermissionSeed } from './permissions.ts';
import type { ServerTagDefinition } from './misc.ts';

/** A role as the server record shows it (display only; the seed holds the permissions). */
export interface RoleDisplayRow {
  id: string;
  name?: string;
  color?: string | null;
  position?: number;
  hoist?: boolean;
  [field: string]: unknown;
}

export interface Server {
  id: string;
  name: string;
  description?: string;
  icon: string | null;
  ownerId?: string;
  type?: string;
  inviteCode?: string;
  inviteCodeExpires?: string | null;
  defaultChannelId?: string | null;
  screeningEnabled?: unknown;
  screeningRules?: unknown;
  screeningTerms?: unknown;
  screeningRequireApproval?: unknown;
  verificationLevel?: unknown;
  explicitContentFilter?: unknown;
  memberCount?: number;
  banner: string;
  bannerUrl: string;
  category: string;
  tags: string[];
  /** The server's roles for display: a list, or its JSON text. */
  custom_roles?: RoleDisplayRow[] | string;
  /** User id to role ids: an object, or its JSON text. */
  member_roles?: Record<string, string[]> | string;
  members?: string[];
  additional_admins?: string[];
  banned_users?: string[];
  createdAt?: string;
  updatedAt?: string;
  [field: string]: unknown;
}

/**
 * A server record as stored. Every field that arrives is kept (the role data
 * and fields this client does not know yet included); the defaults are filled
 * in: icon null, banner and category empty, tags an empty list.
 */
export function normalizeServer(raw: unknown, fallbackId = ''): Server {
  const source: Json = isObject(raw) ? raw : {};
  const banner = nonEmptyText(source.banner) ?? nonEmptyText(source.bannerUrl) ?? '';
  return {
    ...source,
    id: nonEmptyText(source.id) ?? fallbackId,
    name: typeof source.name === 'string' ? source.name : '',
    icon: nonEmptyText(source.icon) ?? null,
    banner,
    bannerUrl: banner,
    category: typeof source.category === 'string' ? source.category : '',
    tags: list<string>(source.tags),
  };
}

/** The server's display roles, from a list or its JSON text (text that does not parse: none). */
export function readCustomRoles(server: Pick<Server, 'custom_roles'> | null | undefined): RoleDisplayRow[] {
  return list<RoleDisplayRow>(parseMaybeJson(server?.custom_roles)).filter((row) => isObject(row));
}

/** User id to role ids, from an object or its JSON text. */
export function readMemberRoles(server: Pick<Server, 'member_roles'> | null | undefined): Record<string, string[]> {
  const value = parseMaybeJson(server?.member_roles);
  return isObject(value) ? (value as Record<string, string[]>) : {};
}

/** The signed-in user's own data in one server. */
export interface MyMember {
  nickname?: string;
  avatarUrl?: string | null;
  serverTag?: string;
  serverTagColor?: string;
  serverTagEmoji?: string;
  serverTagId?: string;
  timeoutUntil?: string | null;
  [field: string]: unknown;
}

const MY_MEMBER_FIELDS = ['nickname', 'serverTag', 'serverTagColor', 'serverTagEmoji', 'serverTagId', 'timeoutUntil'] as const;

/** Worth keeping: it changes how the user appears (nickname, avatar, server tag). */
export function isMeaningfulMyMember(member: Json): boolean {
  return Boolean(nonEmptyText(member.nickname)) || 'avatarUrl' in member || Boolean(nonEmptyText(member.serverTag));
}

/**
 * `MyMember` from the session bundle: fields copied only when present and not
 * empty (the avatar whenever present); null when it would not be kept.
 */
export function myMemberFromBundle(raw: unknown): MyMember | null {
  if (!isObject(raw)) return null;
  const member: MyMember = {};
  for (const field of MY_MEMBER_FIELDS) {
    const value = raw[field];
    if (value !== undefined && value !== null && value !== '') member[field] = value as string;
  }
  if ('avatarUrl' in raw) member.avatarUrl = raw.avatarUrl as string | null;
  return isMeaningfulMyMember(member) ? member : null;
}

/** `MyMember` from "SERVER_READY": the whole object, when it would be kept. */
export function myMemberFromServerReady(raw: unknown): MyMember | null {
  return isObject(raw) && isMeaningfulMyMember(raw) ? { ...raw } : null;
}

/** One server of the session bundle, and the payload of "SERVER_READY". */
export interface ServerEntry {
  server: Json;
  channels?: unknown[];
  categories?: Category[];
  permission_seed?: Partial<PermissionSeed> | null;
  notification_defaults?: Json | null;
  server_customization?: Json | null;
  tag_definitions?: ServerTagDefinition[] | null;
  unread_counts?: Record<string, unknown> | null;
  my_member?: Json | null;
}

export interface ReadState {
  lastReadMessageId?: string | null;
  lastReadAt?: string | null;
  mentionCount?: number;
}

export interface SessionReadyPayload {
  servers: Record<string, ServerEntry>;
  dm_unread_counts?: Record<string, number>;
  read_states?: Record<string, ReadState>;
  user_notification_prefs?: Json;
  user_notes?: Record<string, string>;
  user_keybinds?: Json;
}

/** The unread counts above 0 of an entry. */
export function positiveCounts(raw: unknown): Record<string, number> {
  const counts: Record<string, number> = {};
  if (!isObject(raw)) return counts;
  for (const [channelId, value] of Object.entries(raw)) {
    if (typeof value === 'number' && value > 0) counts[channelId] = value;
  }
  return counts;
}

export type { Channel };
