// The rules of the roles panel: the kinds of roles, switching one permission,
// the presets, and which members a role's member list shows when the back end
// gives none.
import { EDITOR_MANAGED_PERMISSIONS, EVERYONE_ROLE_ID, PERMISSIONS, toBits, type MemberCandidate, type PermissionName } from '../../../core/permissions/index.ts';
import type { PermissionSet, Role } from '../../../core/records/index.ts';

const SYSTEM_ROLE_IDS = new Set(['server_owner', 'additional_admin']);

export const isDefaultRole = (role: Pick<Role, 'id' | 'is_default'>) => role.id === EVERYONE_ROLE_ID || role.is_default === true;
export const isSystemRole = (role: Pick<Role, 'id' | 'is_default' | 'is_system'>) => role.is_system === true || isDefaultRole(role) || SYSTEM_ROLE_IDS.has(role.id);

export const PRESETS: Record<'viewer' | 'moderator', PermissionName[]> = {
  viewer: ['VIEW_CHANNELS', 'READ_MESSAGE_HISTORY'],
  moderator: ['VIEW_CHANNELS', 'READ_MESSAGE_HISTORY', 'MANAGE_CHANNELS'],
};

const bitsOf = (keys: readonly PermissionName[]) => keys.reduce((set, key) => set | toBits(PERMISSIONS[key]), 0n);

/** Whether every bit of the key is set. */
export function hasKey(permissions: PermissionSet | undefined, key: PermissionName): boolean {
  const bit = toBits(PERMISSIONS[key]);
  return (toBits(permissions ?? 0) & bit) === bit;
}

/** Flips a key: clears its bits when all are set, else sets them. */
export function toggleKey(permissions: PermissionSet | undefined, key: PermissionName): number {
  const set = toBits(permissions ?? 0);
  const bit = toBits(PERMISSIONS[key]);
  return Number(hasKey(permissions, key) ? set & ~bit : set | bit);
}

/** A preset keeps every bit the editor does not manage, clears the managed ones and sets its own. */
export function applyPreset(permissions: PermissionSet | undefined, preset: keyof typeof PRESETS): number {
  const managed = toBits(EDITOR_MANAGED_PERMISSIONS);
  return Number((toBits(permissions ?? 0) & ~managed) | bitsOf(PRESETS[preset]));
}

/**
 * The members a role's list shows when its member endpoint answers nothing: everyone for the
 * default role; the owners and admins for the built-in rows (and, for system roles only, those
 * whose names say "owner" or "admin"); otherwise the holders named by each member's `customRoles`.
 * An editable role named "Badminton" or "Admin team" lists its holders, not the admins.
 */
export function roleMembersFallback(role: Pick<Role, 'id' | 'name' | 'is_default' | 'is_system'>, candidates: readonly MemberCandidate[]): MemberCandidate[] {
  const name = (role.name ?? '').toLowerCase();
  if (isDefaultRole(role) || role.id === 'everyone' || name === '@everyone') return [...candidates];
  const system = isSystemRole(role);
  if (role.id === 'server_owner' || (system && name.includes('owner'))) return candidates.filter((member) => member.isOwner);
  if (role.id === 'additional_admin' || (system && name.includes('admin'))) return candidates.filter((member) => member.isAdmin || member.isOwner);
  return candidates.filter((member) => Array.isArray(member.customRoles) && member.customRoles.includes(role.id));
}
