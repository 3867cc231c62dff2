// The role store: each server's role list as the role endpoint answers it
// (with the built-in rows), the member queries of the role editor, and the
// role order, which is changed optimistically and put back when saving fails.
import { proxy, useSnapshot } from 'valtio';
import { apiFetch, apiErrorMessage } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';
import { EVERYONE_ROLE_ID } from './model.ts';
import type { Role } from '../records/index.ts';
import type { ServerMember } from '../records/index.ts';

const log = logger('RoleStore');

export interface RoleState {
  rolesByServerId: Record<string, Role[]>;
  isLoading: boolean;
  error: string | null;
}

export const roleState = proxy<RoleState>({ rolesByServerId: {}, isLoading: false, error: null });

const BUILT_IN_ROLE_IDS = new Set([EVERYONE_ROLE_ID, 'server_owner', 'additional_admin']);

function rolesUrl(serverId: string, ...rest: string[]): string {
  return joinPath(API_ENDPOINTS.SERVER_ROLES, serverId, ...rest);
}

function fail(label: string, error: unknown): false {
  roleState.error = apiErrorMessage(error, error instanceof Error ? error.message : String(error));
  log.error(label, error);
  return false;
}

/** Loads the server's roles; the stored list is replaced only when it changed. */
export async function fetchRoles(serverId: string): Promise<Role[]> {
  const previous = roleState.rolesByServerId[serverId];
  if (!previous) roleState.isLoading = true;
  try {
    const answer = await apiFetch<{ roles?: Role[] }>(rolesUrl(serverId, 'roles'));
    const roles = Array.isArray(answer?.roles) ? answer.roles : [];
    if (JSON.stringify(previous) !== JSON.stringify(roles)) roleState.rolesByServerId[serverId] = roles;
    roleState.error = null;
    return roles;
  } catch (error) {
    fail('Role fetch error:', error);
    return previous ? [...previous] : [];
  } finally {
    roleState.isLoading = false;
  }
}

function upsertRole(serverId: string, role: Role): void {
  const list = roleState.rolesByServerId[serverId] ?? [];
  const index = list.findIndex((item) => item.id === role.id);
  roleState.rolesByServerId[serverId] = index === -1 ? [...list, role] : list.map((item, i) => (i === index ? role : item));
}

async function saveRole(serverId: string, request: () => Promise<{ role?: Role } | undefined>, label: string): Promise<boolean> {
  try {
    const answer = await request();
    if (answer?.role && typeof answer.role.id === 'string') upsertRole(serverId, answer.role);
    else await fetchRoles(serverId);
    return true;
  } catch (error) {
    return fail(label, error);
  }
}

export function createRole(serverId: string, fields: Partial<Role>): Promise<boolean> {
  return saveRole(serverId, () => apiFetch(rolesUrl(serverId, 'roles'), { method: 'POST', body: fields }), 'Role creation error:');
}

export function updateRole(serverId: string, roleId: string, fields: Partial<Role>): Promise<boolean> {
  return saveRole(serverId, () => apiFetch(rolesUrl(serverId, 'roles', roleId), { method: 'PUT', body: fields }), 'Role update error:');
}

export async function deleteRole(serverId: string, roleId: string): Promise<boolean> {
  try {
    await apiFetch(rolesUrl(serverId, 'roles', roleId), { method: 'DELETE' });
    const list = roleState.rolesByServerId[serverId];
    if (list) roleState.rolesByServerId[serverId] = list.filter((role) => role.id !== roleId);
    return true;
  } catch (error) {
    return fail('Role deletion error:', error);
  }
}

/** A page of the server's members; {[], 0} on failure. */
export async function fetchMembers(
  serverId: string,
  limit = 100,
  offset = 0,
  search = '',
): Promise<{ members: ServerMember[]; total: number }> {
  try {
    const url = withQuery(joinPath(API_ENDPOINTS.SERVER_MEMBERS, serverId, 'members'), { limit, offset, search, t: Date.now() });
    const answer = await apiFetch<{ members?: ServerMember[]; total?: number }>(url, { headers: { 'Cache-Control': 'no-cache' } });
    return { members: answer?.members ?? [], total: answer?.total ?? 0 };
  } catch (error) {
    log.error('Member fetch error:', error);
    return { members: [], total: 0 };
  }
}

/** Replaces a member's roles. */
export async function setMemberRoles(serverId: string, userId: string, roleIds: string[]): Promise<boolean> {
  try {
    await apiFetch(rolesUrl(serverId, 'members', userId, 'roles'), { method: 'PUT', body: { roles: roleIds } });
    return true;
  } catch (error) {
    return fail('Member role update error:', error);
  }
}

/** The members holding a role ("@everyone" is sent as "everyone"). */
export async function fetchRoleMembers(
  serverId: string,
  roleId: string,
  { search = '', limit = 50, offset = 0 }: { search?: string; limit?: number; offset?: number } = {},
): Promise<{ total: number; members: ServerMember[] }> {
  try {
    const url = withQuery(rolesUrl(serverId, 'roles', roleId === EVERYONE_ROLE_ID ? 'everyone' : roleId, 'members'), {
      limit,
      offset,
      t: Date.now(),
      search: search || undefined,
    });
    const answer = await apiFetch<{ total?: number; members?: ServerMember[] }>(url);
    return { total: answer?.total ?? 0, members: answer?.members ?? [] };
  } catch (error) {
    log.error('Role member fetch error:', error);
    return { total: 0, members: [] };
  }
}

export async function fixMemberRolesFormat(serverId: string): Promise<{ fixed: boolean; error?: string; [field: string]: unknown }> {
  try {
    return await apiFetch(rolesUrl(serverId, 'fix-member-roles'), { method: 'POST' });
  } catch (error) {
    return { fixed: false, error: apiErrorMessage(error, error instanceof Error ? error.message : String(error)) };
  }
}

// --- order -----------------------------------------------------------------------------

/** Most senior first (missing position as 0), then by name. */
export function sortRoles<T extends Pick<Role, 'position' | 'name'>>(roles: readonly T[]): T[] {
  return [...roles].sort((a, b) => (b.position ?? 0) - (a.position ?? 0) || (a.name ?? '').localeCompare(b.name ?? ''));
}

export function isEditableRole(role: Pick<Role, 'id' | 'is_default'>): boolean {
  return !role.is_default && !BUILT_IN_ROLE_IDS.has(role.id);
}

function editableRoles(serverId: string): Role[] {
  return sortRoles((roleState.rolesByServerId[serverId] ?? []).filter(isEditableRole));
}

/** Saves a new order of the editable roles: positions from their count down to 1, only changed ones sent. */
async function saveOrder(serverId: string, ordered: Role[]): Promise<boolean> {
  const positions = ordered
    .map((role, index) => ({ roleId: role.id, position: ordered.length - index, old: role.position ?? 0 }))
    .filter((item) => item.position !== item.old)
    .map(({ roleId, position }) => ({ roleId, position }));
  if (positions.length === 0) return true;
  const previous = roleState.rolesByServerId[serverId] ?? [];
  const moved = new Map(positions.map((item) => [item.roleId, item.position]));
  roleState.rolesByServerId[serverId] = previous.map((role) => (moved.has(role.id) ? { ...role, position: moved.get(role.id) } : role));
  try {
    await apiFetch(rolesUrl(serverId, 'roles', 'positions'), { method: 'PUT', body: { positions } });
    return true;
  } catch (error) {
    roleState.rolesByServerId[serverId] = previous;
    return fail('Role reorder error:', error);
  }
}

/** Swaps an editable role with its neighbour above or below; false at either end. */
export function moveRole(serverId: string, roleId: string, direction: 'up' | 'down'): Promise<boolean> {
  const ordered = editableRoles(serverId);
  const index = ordered.findIndex((role) => role.id === roleId);
  const target = direction === 'up' ? index - 1 : index + 1;
  if (index === -1 || target < 0 || target >= ordered.length) return Promise.resolve(false);
  [ordered[index], ordered[target]] = [ordered[target], ordered[index]];
  return saveOrder(serverId, ordered);
}

/** Puts a role before or after another editable role. */
export function moveRoleRelative(serverId: string, roleId: string, targetRoleId: string, where: 'before' | 'after'): Promise<boolean> {
  const ordered = editableRoles(serverId);
  const role = ordered.find((item) => item.id === roleId);
  if (!role || roleId === targetRoleId || !ordered.some((item) => item.id === targetRoleId)) return Promise.resolve(false);
  const rest = ordered.filter((item) => item.id !== roleId);
  const at = rest.findIndex((item) => item.id === targetRoleId) + (where === 'after' ? 1 : 0);
  rest.splice(at, 0, role);
  return saveOrder(serverId, rest);
}

export const roleActions = {
  fetchRoles,
  createRole,
  updateRole,
  deleteRole,
  fetchMembers,
  setMemberRoles,
  fetchRoleMembers,
  fixMemberRolesFormat,
  sortRoles,
  isEditableRole,
  moveRole,
  moveRoleRelative,
};

/** The role store with its operations, for views. */
export function useRoleStore() {
  const snapshot = useSnapshot(roleState);
  return { ...snapshot, ...roleActions };
}
