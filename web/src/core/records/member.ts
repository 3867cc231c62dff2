// Members of a server: rows of the member pages and of the live member list.
import { bool, firstText, isObject, list, nonEmptyText, type Json } from './common.ts';

export interface ServerMember {
  id: string;
  userId: string;
  name?: string;
  username?: string;
  email?: string;
  /** "" after it is cleared. */
  nickname?: string;
  avatarUrl?: string;
  /** null when absent on the member pages, "" after it is cleared. */
  serverAvatar?: string | null;
  registered?: string;
  lastSeen?: string;
  isOnline?: boolean;
  isOwner?: boolean;
  isAdmin?: boolean;
  isBot?: boolean;
  roles: string[];
  customRoleIds: string[];
  statusType?: string;
  statusText?: string;
  statusEmoji?: string;
  serverTag?: string;
  serverTagColor?: string;
  serverTagEmoji?: string;
  [field: string]: unknown;
}

/** A row of the member pages: both ids, `registered` from its aliases, role lists and avatar defaults. */
export function normalizeServerMember(raw: unknown): ServerMember {
  const source: Json = isObject(raw) ? raw : {};
  const id = nonEmptyText(source.userId) ?? nonEmptyText(source.id) ?? '';
  const registered = [source.createdAt, source.created_at, source.registered].find((value) => typeof value === 'string');
  return {
    ...source,
    id,
    userId: id,
    ...(registered !== undefined ? { registered: registered as string } : {}),
    serverAvatar: (source.serverAvatar as string | null | undefined) ?? null,
    roles: list<string>(source.roles),
    customRoleIds: list<string>(source.customRoleIds),
  };
}

/** A member added by a member-list "add" event. */
export function memberFromListAdd(raw: Json): ServerMember {
  const id = firstText('', raw.id);
  return {
    ...raw,
    id,
    userId: id,
    name: nonEmptyText(raw.name) ?? 'Unknown',
    isOnline: bool(raw.isOnline, true),
    roles: [],
    customRoleIds: [],
  };
}

export interface MemberGroupItem {
  type: 'group';
  /** "__online__", "__offline__" or a role group's id. */
  id: string;
  name: string;
  color?: string | null;
  count: number;
}

export interface MemberRowItem {
  type: 'member';
  id: string;
  name?: string;
  avatarUrl?: string;
  isOnline?: boolean;
  statusType?: string;
  statusText?: string;
  statusEmoji?: string;
  nickname?: string;
  serverAvatar?: string | null;
  serverTag?: string;
  serverTagColor?: string;
  serverTagEmoji?: string;
  [field: string]: unknown;
}

export type MemberListItem = MemberGroupItem | MemberRowItem;
