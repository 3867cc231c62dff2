// What the channels-and-roles browser lists: channels grouped by category
// and filtered by a query; roles without administrators, filtered by name.
import { PERMISSION_CATEGORIES, PERMISSIONS, hasPermission, type PermissionName } from '../../core/permissions/index.ts';
import type { Category, Channel, Role } from '../../core/records/index.ts';

export interface ChannelGroup {
  /** null: the channels of no category ("Uncategorized"). */
  category: Category | null;
  channels: Channel[];
}

const byPosition = (a: { position?: number }, b: { position?: number }) => (a.position ?? 0) - (b.position ?? 0);

/** Categories with channels in position order, then the uncategorised; the query matches name or topic (else description). */
export function groupChannels(channels: readonly Channel[], categories: readonly Category[], query: string): ChannelGroup[] {
  const q = query.trim().toLowerCase();
  const matches = (channel: Channel) =>
    !q || channel.name.toLowerCase().includes(q) || String(channel.topic || channel.description || '').toLowerCase().includes(q);
  const kept = channels.filter(matches);
  const known = new Set(categories.map((category) => category.id));
  const groups: ChannelGroup[] = [...categories].sort(byPosition).map((category) => ({
    category,
    channels: kept.filter((channel) => channel.categoryId === category.id).sort(byPosition),
  }));
  groups.push({ category: null, channels: kept.filter((channel) => !channel.categoryId || !known.has(channel.categoryId)).sort(byPosition) });
  return groups.filter((group) => group.channels.length > 0);
}

export function isDefaultGuideRole(role: Pick<Role, 'id' | 'name' | 'is_default' | 'isDefault'>): boolean {
  return role.is_default === true || role.isDefault === true || role.id === 'everyone' || role.id === '@everyone' || String(role.name ?? '').toLowerCase() === '@everyone';
}

const isAdminRole = (role: Role) => role.permissions !== undefined && hasPermission(role.permissions, PERMISSIONS.ADMINISTRATOR);

/** The roles the browser lists: no administrator roles, names matching the query, in the order given. */
export function listedRoles(roles: readonly Role[], query: string): Role[] {
  const q = query.trim().toLowerCase();
  return roles.filter((role) => !isAdminRole(role) && (!q || String(role.name ?? '').toLowerCase().includes(q)));
}

/** The role's granted bits by display group, empty groups left out. */
export function grantedGroups(role: Pick<Role, 'permissions'>): { id: string; keys: PermissionName[] }[] {
  const set = role.permissions ?? 0;
  return PERMISSION_CATEGORIES.map(({ id, keys }) => ({ id, keys: keys.filter((key) => hasPermission(set, PERMISSIONS[key])) })).filter(
    (group) => group.keys.length > 0,
  );
}

export function roleMemberCount(role: Role): number | null {
  const count = typeof role.member_count === 'number' ? role.member_count : role.memberCount;
  return typeof count === 'number' ? count : null;
}
