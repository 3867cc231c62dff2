// Rules about members that several views share: the colour of a member's
// name, the badge beside it, and which moderation actions a viewer may take
// on a member. No React.
import { bHas, PERMISSIONS } from '../core/permissions/index.ts';

export interface RoleLike {
  id?: string;
  name?: string | null;
  color?: string | null;
  position?: number | null;
  hoist?: boolean | null;
}

export interface ServerStaff {
  ownerId?: string | null;
  additionalAdmins?: readonly string[] | null;
}

export const OWNER_COLOR = 'var(--role-owner)';
export const ADMIN_COLOR = 'var(--role-admin)';
export const STAFF_COLOR = 'var(--role-staff)';
export const VETERAN_COLOR = 'var(--role-vet)';
export const NEUTRAL_NAME_COLOR = 'var(--name-none)';
export const MUTED_COLOR = 'var(--text-muted)';

/** The colour a role's name stands for ("Owner", "Moderator", …), if any. */
export function roleNameColor(name: string | null | undefined): string | null {
  const key = (name ?? '').trim().toLowerCase();
  if (!key || key === '@everyone') return null;
  if (key === 'owner' || key.includes('server owner')) return OWNER_COLOR;
  if (key === 'admin' || key === 'administrator' || key.includes('administrator')) return ADMIN_COLOR;
  if (key === 'staff' || key === 'mod' || key === 'moderator' || key.includes('moderator')) return STAFF_COLOR;
  if (key === 'vet' || key === 'veteran' || key.includes('veteran')) return VETERAN_COLOR;
  return null;
}

const isEveryone = (role: RoleLike) => (role.name ?? '').trim().toLowerCase() === '@everyone' || role.id === '@everyone';
const byPositionDown = (a: RoleLike, b: RoleLike) => (b.position ?? 0) - (a.position ?? 0);

/** The colour of a member's name in a server. */
export function getMemberNameColor(userId: string, roles: readonly RoleLike[] | null | undefined, staff: ServerStaff): string {
  if (staff.ownerId && userId === staff.ownerId) return OWNER_COLOR;
  if (staff.additionalAdmins?.includes(userId)) return ADMIN_COLOR;
  // No in-place sort: the roles may be a store's frozen snapshot.
  const ordered = [...(roles ?? [])].filter((role) => !isEveryone(role)).sort(byPositionDown);
  for (const role of ordered) {
    const special = roleNameColor(role.name);
    if (special) return special;
  }
  return ordered.find((role) => role.color)?.color ?? NEUTRAL_NAME_COLOR;
}

export interface RoleBadge {
  kind: 'owner' | 'admin' | 'role';
  label: string;
  color: string;
}

/** The badge beside a member's name: owner, admin or their most prominent role. */
export function getMemberRoleBadge(
  userId: string,
  roles: readonly RoleLike[] | null | undefined,
  options: ServerStaff & { isOwner?: boolean; isAdmin?: boolean; ownerLabel?: string; adminLabel?: string },
): RoleBadge | null {
  if (options.isOwner || (options.ownerId && userId === options.ownerId)) return { kind: 'owner', label: options.ownerLabel ?? 'Owner', color: OWNER_COLOR };
  if (options.isAdmin || options.additionalAdmins?.includes(userId)) return { kind: 'admin', label: options.adminLabel ?? 'Admin', color: ADMIN_COLOR };
  const named = [...(roles ?? [])].filter((role) => (role.name ?? '').trim() !== '' && !isEveryone(role));
  named.sort((a, b) => Number(Boolean(b.hoist)) - Number(Boolean(a.hoist)) || byPositionDown(a, b));
  const role = named[0];
  if (!role) return null;
  return { kind: 'role', label: role.name!.trim(), color: roleNameColor(role.name) ?? role.color ?? MUTED_COLOR };
}

export interface ModerationCapabilities {
  canKickThisUser: boolean;
  canBanThisUser: boolean;
  canEditNickname: boolean;
  canManageRoles: boolean;
  canTimeoutThisUser: boolean;
}

export const NO_CAPABILITIES: ModerationCapabilities = {
  canKickThisUser: false,
  canBanThisUser: false,
  canEditNickname: false,
  canManageRoles: false,
  canTimeoutThisUser: false,
};

/**
 * What viewer V may do to target T in a server, from V's server permissions
 * alone (the card also asks that V outranks T).
 */
export function getMemberModerationCapabilities(
  viewer: { id: string; permissions: number },
  target: { id: string },
  server: ServerStaff | null | undefined,
): ModerationCapabilities {
  if (!server || !viewer.id) return NO_CAPABILITIES;
  const has = (bit: number) => bHas(viewer.permissions, bit);
  const admins = server.additionalAdmins ?? [];
  const isOwner = !!server.ownerId && viewer.id === server.ownerId;
  const privileged = isOwner || admins.includes(viewer.id) || has(PERMISSIONS.ADMINISTRATOR);
  const self = target.id === viewer.id;
  const targetIsOwner = !!server.ownerId && target.id === server.ownerId;
  const targetIsAdmin = admins.includes(target.id);
  const removable = !self && !targetIsOwner && (!targetIsAdmin || isOwner);
  return {
    canKickThisUser: removable && (privileged || has(PERMISSIONS.KICK_MEMBERS)),
    canBanThisUser: removable && (privileged || has(PERMISSIONS.BAN_MEMBERS)),
    canEditNickname: privileged || has(self ? PERMISSIONS.CHANGE_NICKNAME : PERMISSIONS.MANAGE_NICKNAMES),
    canManageRoles: privileged || has(PERMISSIONS.MANAGE_ROLES),
    canTimeoutThisUser: !self && !targetIsOwner && !targetIsAdmin && (privileged || has(PERMISSIONS.MODERATE_MEMBERS)),
  };
}
