// The permission store: each server's permission seed and the signed-in
// user's permissions computed from it, cached per server (and per channel for
// channels with overwrites). A seed change recomputes only its server; the
// version counter tells the view hooks to read again. The channel-permission
// requests of the permission editor live here too.
import { proxy } from 'valtio';
import { apiFetch, apiErrorMessage } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { normalizePermissionSeed } from '../records/index.ts';
import type { PermissionOverwrite, PermissionOverwriteBody, PermissionSeed, PermissionSet } from '../records/index.ts';
import {
  computePermissions,
  hasAllPermissions,
  hasAnyPermission,
  hasPermission,
  PERMISSIONS,
  toBits,
} from './model.ts';

const log = logger('PermissionStore');

export interface ComputedPermissions {
  permissions: { server: number; channels: Record<string, { permissions: number }> };
  channels_count: number;
}

export interface PermissionCacheEntry {
  data: ComputedPermissions;
  timestamp: number;
}

export interface PermissionState {
  permissionSeeds: Record<string, PermissionSeed>;
  bulkPermissionCache: Record<string, PermissionCacheEntry>;
  /** Server id to {server: set, <channel id>: set}. */
  userPermissions: Record<string, Record<string, number>>;
  isLoading: boolean;
  error: string | null;
  _permCacheVersion: number;
}

export const permissionState = proxy<PermissionState>({
  permissionSeeds: {},
  bulkPermissionCache: {},
  userPermissions: {},
  isLoading: false,
  error: null,
  _permCacheVersion: 0,
});

function myUserId(): string | null {
  const user = authState.user;
  return user?.$id || user?.id || null;
}

/** The server's set and the set of every channel that has overwrites. */
function computeServer(seed: PermissionSeed, userId: string): ComputedPermissions {
  const server = computePermissions(seed, userId);
  const channels: Record<string, { permissions: number }> = {};
  for (const [channelId, overwrites] of Object.entries(seed.channelOverwrites)) {
    if (overwrites.length > 0) channels[channelId] = { permissions: computePermissions(seed, userId, channelId) };
  }
  return { permissions: { server, channels }, channels_count: Object.keys(channels).length };
}

/**
 * Writes a server's computed sets into the cache and the flat map. Flat
 * entries of channels whose overwrites were emptied go; others stay.
 */
function storeComputed(
  serverId: string,
  seed: PermissionSeed,
  data: ComputedPermissions,
  cache: Record<string, PermissionCacheEntry>,
  flat: Record<string, Record<string, number>>,
): void {
  cache[serverId] = { data, timestamp: Date.now() };
  const entry: Record<string, number> = { ...flat[serverId], server: data.permissions.server };
  for (const [channelId, overwrites] of Object.entries(seed.channelOverwrites)) {
    if (overwrites.length === 0) delete entry[channelId];
  }
  for (const [channelId, { permissions }] of Object.entries(data.permissions.channels)) entry[channelId] = permissions;
  flat[serverId] = entry;
}

function bump(): void {
  permissionState._permCacheVersion += 1;
}

/** Stores seeds by server id (other servers keep theirs) and computes each given server. */
export function setPermissionSeeds(seeds: Record<string, unknown> | null | undefined): void {
  const userId = myUserId();
  if (typeof seeds !== 'object' || seeds === null || !userId) return;
  const permissionSeeds = { ...permissionState.permissionSeeds };
  const cache = { ...permissionState.bulkPermissionCache };
  const flat = { ...permissionState.userPermissions };
  for (const [serverId, raw] of Object.entries(seeds)) {
    const seed = normalizePermissionSeed(raw);
    permissionSeeds[serverId] = seed;
    log.debug(
      `[SEED] Server ${serverId}: ownerId=${seed.ownerId}, roles=${seed.roles.length}, myRoleIds=[${seed.myRoleIds.join(', ')}], channelOverwrites=${Object.keys(seed.channelOverwrites).length} channels`,
      seed.roles.map((role) => ({ id: role.id, permissions: role.permissions, isDefault: role.isDefault })),
    );
    const data = computeServer(seed, userId);
    log.debug(
      `[SEED] Server ${serverId}: serverPerms=${data.permissions.server}, SEND_MESSAGES=${hasPermission(data.permissions.server, PERMISSIONS.SEND_MESSAGES)}`,
      data.channels_count,
    );
    storeComputed(serverId, seed, data, cache, flat);
  }
  permissionState.permissionSeeds = permissionSeeds;
  permissionState.bulkPermissionCache = cache;
  permissionState.userPermissions = flat;
  bump();
  log.debug(`Permission seeds loaded for ${Object.keys(seeds).length} servers`);
}

function recompute(serverId: string): void {
  const userId = myUserId();
  const seed = permissionState.permissionSeeds[serverId];
  if (!userId || !seed) return;
  const cache = { ...permissionState.bulkPermissionCache };
  const flat = { ...permissionState.userPermissions };
  storeComputed(serverId, seed, computeServer(seed, userId), cache, flat);
  permissionState.bulkPermissionCache = cache;
  permissionState.userPermissions = flat;
  bump();
}

/**
 * Changes part of an existing seed: owner, admins and my roles when given,
 * roles only when given as a non-empty list, overwrites merged channel by
 * channel. Then the server is recomputed.
 */
export function updateServerSeed(serverId: string, partial: Partial<PermissionSeed>): void {
  const old = permissionState.permissionSeeds[serverId];
  if (!myUserId() || !old) return;
  const next: PermissionSeed = {
    ...old,
    ownerId: typeof partial.ownerId === 'string' ? partial.ownerId : old.ownerId,
    additionalAdmins: Array.isArray(partial.additionalAdmins) ? [...partial.additionalAdmins] : old.additionalAdmins,
    myRoleIds: Array.isArray(partial.myRoleIds) ? [...partial.myRoleIds] : old.myRoleIds,
    roles: Array.isArray(partial.roles) && partial.roles.length > 0 ? [...partial.roles] : old.roles,
    channelOverwrites:
      partial.channelOverwrites && typeof partial.channelOverwrites === 'object'
        ? { ...old.channelOverwrites, ...normalizePermissionSeed({ channelOverwrites: partial.channelOverwrites }).channelOverwrites }
        : old.channelOverwrites,
  };
  permissionState.permissionSeeds = { ...permissionState.permissionSeeds, [serverId]: next };
  recompute(serverId);
  log.debug(`Updated seed for server ${serverId}`);
}

export function updateMyRoleIds(serverId: string, roleIds: string[]): void {
  if (permissionState.permissionSeeds[serverId]) updateServerSeed(serverId, { myRoleIds: roleIds });
}

/** Writes one channel's overwrites into the server's seed (when it has one). */
export function setChannelOverwrites(serverId: string, channelId: string, overwrites: PermissionOverwrite[]): void {
  if (permissionState.permissionSeeds[serverId]) updateServerSeed(serverId, { channelOverwrites: { [channelId]: overwrites } });
}

/** A deleted channel: its overwrites leave the seed and its cached set goes. */
export function removeChannelFromSeed(serverId: string, channelId: string): void {
  const seed = permissionState.permissionSeeds[serverId];
  if (!seed) return;
  const { [channelId]: _dropped, ...overwrites } = seed.channelOverwrites;
  permissionState.permissionSeeds = { ...permissionState.permissionSeeds, [serverId]: { ...seed, channelOverwrites: overwrites } };
  const flat = permissionState.userPermissions[serverId];
  if (flat && channelId in flat) {
    const { [channelId]: _gone, ...rest } = flat;
    permissionState.userPermissions = { ...permissionState.userPermissions, [serverId]: rest };
  }
  recompute(serverId);
}

/** The cached computation, or (forced, or nothing cached) a fresh one from the seed. */
export function loadServerPermissions(serverId: string, force = false): ComputedPermissions | null {
  const cached = permissionState.bulkPermissionCache[serverId];
  if (cached && !force) return cached.data;
  const userId = myUserId();
  const seed = permissionState.permissionSeeds[serverId];
  if (!seed || !userId) {
    log.warn(`No permission seed for server ${serverId}`);
    return null;
  }
  recompute(serverId);
  return permissionState.bulkPermissionCache[serverId]?.data ?? null;
}

/** The cached set of the channel (when it has one) or of the server; 0 when nothing is cached. */
export function getUserPermissions(serverId: string, channelId?: string | null): number {
  const entry = permissionState.bulkPermissionCache[serverId];
  if (!entry) {
    log.warn(`[getUserPermissions] No bulk cache for server ${serverId}`);
    return 0;
  }
  const channel = channelId ? entry.data.permissions.channels[channelId] : undefined;
  return channel ? channel.permissions : entry.data.permissions.server;
}

function cachedSet(label: string, serverId: string, channelId?: string | null): number | null {
  if (!permissionState.bulkPermissionCache[serverId]) {
    log.warn(`[${label}] No bulk cache for server ${serverId}`);
    return null;
  }
  return getUserPermissions(serverId, channelId);
}

export function checkPermission(serverId: string, permission: PermissionSet, channelId?: string | null): boolean {
  const set = cachedSet('checkPermission', serverId, channelId);
  return set !== null && hasPermission(set, permission);
}

export function checkAnyPermission(serverId: string, permissions: readonly PermissionSet[], channelId?: string | null): boolean {
  const set = cachedSet('checkAnyPermission', serverId, channelId);
  return set !== null && hasAnyPermission(set, permissions);
}

export function checkAllPermissions(serverId: string, permissions: readonly PermissionSet[], channelId?: string | null): boolean {
  const set = cachedSet('checkAllPermissions', serverId, channelId);
  return set !== null && hasAllPermissions(set, permissions);
}

export const canSendMessages = (serverId: string, channelId?: string | null) => checkPermission(serverId, PERMISSIONS.SEND_MESSAGES, channelId);
export const canManageChannels = (serverId: string, channelId?: string | null) =>
  checkPermission(serverId, PERMISSIONS.MANAGE_CHANNELS, channelId);
export const canManageServer = (serverId: string) => checkPermission(serverId, PERMISSIONS.MANAGE_SERVER);
export const isAdministrator = (serverId: string, channelId?: string | null) => checkPermission(serverId, PERMISSIONS.ADMINISTRATOR, channelId);
export const canConnect = (serverId: string, channelId?: string | null) => checkPermission(serverId, PERMISSIONS.CONNECT, channelId);
export const canSpeak = (serverId: string, channelId?: string | null) => checkPermission(serverId, PERMISSIONS.SPEAK, channelId);
export const canAttachFiles = (serverId: string, channelId?: string | null) => checkPermission(serverId, PERMISSIONS.ATTACH_FILES, channelId);
export const canEmbedLinks = (serverId: string, channelId?: string | null) => checkPermission(serverId, PERMISSIONS.EMBED_LINKS, channelId);
export const canManageMessages = (serverId: string, channelId?: string | null) =>
  checkPermission(serverId, PERMISSIONS.MANAGE_MESSAGES, channelId);

/** The cached set of the channel or server, 0 when none; nothing is requested. */
export function refreshPermissionsOnChannelVisit(serverId: string, channelId?: string | null): number {
  if (!permissionState.bulkPermissionCache[serverId]) return 0;
  return getUserPermissions(serverId, channelId);
}

// --- channel-permission requests -------------------------------------------------------

function channelPermissionsUrl(channelId: string, ...rest: string[]): string {
  return joinPath(API_ENDPOINTS.CHANNEL_PERMISSIONS, channelId, 'permissions', ...rest);
}

async function guardedRequest<T>(fallback: T, run: () => Promise<T>): Promise<T> {
  permissionState.isLoading = true;
  permissionState.error = null;
  try {
    return await run();
  } catch (error) {
    permissionState.error = apiErrorMessage(error, error instanceof Error ? error.message : String(error));
    log.error('Channel permission request failed:', error);
    return fallback;
  } finally {
    permissionState.isLoading = false;
  }
}

/** The channel's overwrites in the REST form; [] on failure (the error is stored). */
export function getChannelPermissions(channelId: string): Promise<PermissionOverwriteBody[]> {
  return guardedRequest([], async () => {
    const answer = await apiFetch<{ permission_overrides?: PermissionOverwriteBody[] }>(channelPermissionsUrl(channelId));
    return answer?.permission_overrides ?? [];
  });
}

/** Replaces the channel's overwrites. */
export function updateChannelPermissions(channelId: string, overrides: PermissionOverwriteBody[]): Promise<boolean> {
  return guardedRequest(false, async () => {
    await apiFetch(channelPermissionsUrl(channelId), { method: 'POST', body: { permission_overrides: overrides } });
    return true;
  });
}

function listToSet(list: readonly PermissionSet[]): string {
  return list.reduce<bigint>((bits, item) => bits | toBits(item), 0n).toString();
}

function putOverwrite(
  channelId: string,
  target: 'user' | 'role',
  targetId: string,
  allow: readonly PermissionSet[],
  deny: readonly PermissionSet[],
): Promise<boolean> {
  return guardedRequest(false, async () => {
    await apiFetch(channelPermissionsUrl(channelId, target, targetId), {
      method: 'PUT',
      body: { allow: listToSet(allow), deny: listToSet(deny) },
    });
    return true;
  });
}

/** Sets one member's overwrite in a channel (both lists empty removes it). */
export function setUserChannelPermissions(
  channelId: string,
  userId: string,
  allow: readonly PermissionSet[] = [],
  deny: readonly PermissionSet[] = [],
): Promise<boolean> {
  return putOverwrite(channelId, 'user', userId, allow, deny);
}

/** Sets one role's overwrite in a channel. */
export function setRoleChannelPermissions(
  channelId: string,
  roleId: string,
  allow: readonly PermissionSet[] = [],
  deny: readonly PermissionSet[] = [],
): Promise<boolean> {
  return putOverwrite(channelId, 'role', roleId, allow, deny);
}

// --- cache -------------------------------------------------------------------------------

export function clearPermissionCache(): void {
  permissionState.bulkPermissionCache = {};
  permissionState.userPermissions = {};
  bump();
}

export function clearPermissionCacheFor(serverId: string): void {
  const { [serverId]: _cached, ...cache } = permissionState.bulkPermissionCache;
  const { [serverId]: _flat, ...flat } = permissionState.userPermissions;
  permissionState.bulkPermissionCache = cache;
  permissionState.userPermissions = flat;
  bump();
}

export const clearServerPermissionCache = clearPermissionCacheFor;

/** Forgets every seed and result (sign-out). */
export function resetPermissionStore(): void {
  Object.assign(permissionState, {
    permissionSeeds: {},
    bulkPermissionCache: {},
    userPermissions: {},
    isLoading: false,
    error: null,
  });
  bump();
}

// --- hierarchy ---------------------------------------------------------------------------

/**
 * Whether the signed-in user stands above a member: the owner above all,
 * additional admins above everyone but the owner, otherwise by the most
 * senior non-default role.
 */
export function outranksMember(serverId: string, targetUserId: string, targetRoleIds: readonly string[]): boolean {
  const seed = permissionState.permissionSeeds[serverId];
  const me = myUserId();
  if (!seed || !me || targetUserId === me) return true;
  if (targetUserId === seed.ownerId) return false;
  if (me === seed.ownerId) return true;
  if (seed.additionalAdmins.includes(targetUserId)) return false;
  if (seed.additionalAdmins.includes(me)) return true;
  const highest = (ids: readonly string[]) =>
    ids.reduce((top, id) => {
      const role = seed.roles.find((item) => item.id === id && !item.isDefault);
      return role ? Math.max(top, role.position ?? 0) : top;
    }, -1);
  return highest(seed.myRoleIds) > highest(targetRoleIds);
}
