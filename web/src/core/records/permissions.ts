// Roles, channel overwrites and the per-server permission seed.
import { isObject, list, type Json } from './common.ts';

/** A 64-bit permission set, sent as a number or as a decimal text. */
export type PermissionSet = number | string | bigint;

export interface Role {
  id: string;
  name?: string;
  color?: string | null;
  /** Higher is more senior; 0 when absent. */
  position?: number;
  permissions?: PermissionSet;
  hoist?: boolean;
  /** The default role, in the permission seed. */
  isDefault?: boolean;
  /** The same flags in the REST role list. */
  is_default?: boolean;
  is_system?: boolean;
  [field: string]: unknown;
}

/** An overwrite in the seed and in channel events. */
export interface PermissionOverwrite {
  type: 'role' | 'user' | 'member' | string;
  targetId: string;
  allow: PermissionSet;
  deny: PermissionSet;
}

/** An overwrite in the bodies of the channel-permission endpoints. */
export interface PermissionOverwriteBody {
  target_type: 'role' | 'user' | string;
  target_id: string;
  allow: PermissionSet;
  deny: PermissionSet;
}

export interface PermissionSeed {
  ownerId: string;
  additionalAdmins: string[];
  roles: Role[];
  myRoleIds: string[];
  channelOverwrites: Record<string, PermissionOverwrite[]>;
  [field: string]: unknown;
}

function overwriteMap(value: unknown): Record<string, PermissionOverwrite[]> {
  if (!isObject(value)) return {};
  const map: Record<string, PermissionOverwrite[]> = {};
  for (const [channelId, entries] of Object.entries(value)) map[channelId] = list<PermissionOverwrite>(entries);
  return map;
}

/** A seed with its defaults: no owner, no admins, no roles, no overwrites. */
export function normalizePermissionSeed(raw: unknown): PermissionSeed {
  const source: Json = isObject(raw) ? raw : {};
  return {
    ...source,
    ownerId: typeof source.ownerId === 'string' ? source.ownerId : '',
    additionalAdmins: list<string>(source.additionalAdmins),
    roles: list<Role>(source.roles).filter((role) => isObject(role)),
    myRoleIds: list<string>(source.myRoleIds),
    channelOverwrites: overwriteMap(source.channelOverwrites),
  };
}
