// View hooks over the permission store. The server's computed permissions are
// a cached query keyed by the server and the store's version counter, so a
// view recomputes exactly when a seed changed, and keeps showing the previous
// result of the same server meanwhile.
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { useSnapshot } from 'valtio';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import type { PermissionSet, Role } from '../records/index.ts';
import { computePermissions, hasAnyPermission, hasPermission, SERVER_SETTINGS_PERMISSIONS } from './model.ts';
import * as store from './store.ts';
import { permissionState } from './store.ts';

const log = logger('usePermissions');

export const permissionKeys = {
  all: ['permissions'] as const,
  server: (serverId: string, version?: number) =>
    version === undefined ? (['permissions', 'server', serverId] as const) : (['permissions', 'server', serverId, version] as const),
  channel: (serverId: string, channelId: string, extra?: unknown) =>
    extra === undefined
      ? (['permissions', 'channel', serverId, channelId] as const)
      : (['permissions', 'channel', serverId, channelId, extra] as const),
};

export interface PermissionsQueryResult {
  serverPermissions: number;
  channelPermissions: Record<string, { permissions: number }>;
  roles: Role[];
  fetchedAt: number;
}

function empty(): PermissionsQueryResult {
  return { serverPermissions: 0, channelPermissions: {}, roles: [], fetchedAt: Date.now() };
}

/** The signed-in user's permissions in a server, computed from its seed. */
export function computeServerPermissions(serverId: string | null | undefined): PermissionsQueryResult {
  if (!serverId) return empty();
  const seed = permissionState.permissionSeeds[serverId];
  const userId = authState.user?.$id || authState.user?.id || '';
  if (!seed) {
    log.warn(`No permission seed for server ${serverId} — returning 0`);
    return empty();
  }
  const channelPermissions: Record<string, { permissions: number }> = {};
  for (const [channelId, overwrites] of Object.entries(seed.channelOverwrites)) {
    if (overwrites.length > 0) channelPermissions[channelId] = { permissions: computePermissions(seed, userId, channelId) };
  }
  return { serverPermissions: computePermissions(seed, userId), channelPermissions, roles: seed.roles, fetchedAt: Date.now() };
}

export function usePermissionsQuery(serverId: string | null | undefined, options: { enabled?: boolean } = {}) {
  const { _permCacheVersion: version } = useSnapshot(permissionState);
  const { isAuthenticated, user } = useSnapshot(authState);
  return useQuery({
    queryKey: permissionKeys.server(serverId ?? '', version),
    queryFn: () => computeServerPermissions(serverId),
    enabled: (options.enabled ?? true) && isAuthenticated && Boolean(user) && Boolean(serverId),
    staleTime: Infinity,
    gcTime: Infinity,
    // The previous version's answer stays on screen while the new one computes, for the same server only.
    placeholderData: (previous, previousQuery) =>
      previousQuery && previousQuery.queryKey[2] === serverId ? keepPreviousData(previous) : undefined,
  });
}

/** Whether the user holds a permission in a server (or channel); false while loading. */
export function useHasPermission(
  serverId: string | null | undefined,
  permission: PermissionSet,
  channelId?: string | null,
): { can: boolean; isLoading: boolean } {
  const query = usePermissionsQuery(serverId);
  if (!query.data) return { can: false, isLoading: true };
  const channel = channelId ? query.data.channelPermissions[channelId] : undefined;
  return { can: hasPermission(channel ? channel.permissions : query.data.serverPermissions, permission), isLoading: false };
}

/** Whether the user holds any of the permissions in the server. */
export function useHasAnyPermission(
  serverId: string | null | undefined,
  permissions: readonly PermissionSet[],
): { can: boolean; isLoading: boolean } {
  const query = usePermissionsQuery(serverId);
  if (!query.data) return { can: false, isLoading: true };
  return { can: hasAnyPermission(query.data.serverPermissions, permissions), isLoading: false };
}

/** The permission store with all its operations, for views. */
export function usePermissionStore() {
  const snapshot = useSnapshot(permissionState);
  return { ...snapshot, ...store };
}

/** Whether the signed-in user may open a server's settings; false while the permissions load. */
export function useCanOpenServerSettings(serverId: string | null): boolean {
  const { can, isLoading } = useHasAnyPermission(serverId, SERVER_SETTINGS_PERMISSIONS);
  return !isLoading && can;
}
