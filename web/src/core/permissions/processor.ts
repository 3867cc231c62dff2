// "PERMISSION_UPDATE": the back end's change of a server's roles, admins, the
// user's own roles or channel overwrites. The seed is updated and the
// permissions recomputed; role changes also patch the server's display roles
// and, for the server on screen, ask for the member list again (once for a
// burst of updates).
import { logger } from '../logger.ts';
import { EVERYONE_ROLE_ID } from './model.ts';
import { permissionState, setPermissionSeeds, updateMyRoleIds, updateServerSeed } from './store.ts';
import {
  isObject,
  normalizePermissionSeed,
  readMemberRoles,
  type Json,
  type PermissionOverwrite,
  type PermissionSeed,
  type Role,
  type Server,
} from '../records/index.ts';
import { currentServerId, serverStoreState } from '../serverStore/index.ts';
import { attach, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
import { refreshPermissionQueries } from '../router/index.ts';
import { socketLink } from '../router/index.ts';

const log = logger('permissionProc');

/** Role changes arriving within this window cause one member-list request. */
export const MEMBER_LIST_REFRESH_DELAY_MS = 400;
const DEFAULT_RANGE = { start: 0, end: 99 };

let memberListTimer: ReturnType<typeof setTimeout> | null = null;

function scheduleMemberListRequest(serverId: string): void {
  if (memberListTimer !== null) clearTimeout(memberListTimer);
  memberListTimer = setTimeout(() => {
    memberListTimer = null;
    if (currentServerId() !== serverId) return;
    const range = serverStoreState.memberListRange ?? DEFAULT_RANGE;
    socketLink().emit('REQUEST_MEMBER_LIST', { serverId, rangeStart: range.start, rangeEnd: range.end });
  }, MEMBER_LIST_REFRESH_DELAY_MS);
}

/** The server's display roles and member roles after a role change. */
function patchDisplayRoles(serverId: string, payload: Json): boolean {
  const seed = isObject(payload.seed) ? payload.seed : null;
  const roles = seed && Array.isArray(seed.roles) ? (seed.roles as Role[]) : null;
  const affected = typeof payload.affectedUserId === 'string' && Array.isArray(payload.affectedUserRoleIds) ? payload.affectedUserId : null;
  if (!roles && !affected) return false;

  const patch = (server: Server): Server => {
    const next: Server = { ...server };
    // The server record lists its own roles only; the base role is every member's.
    const named = (roles ?? []).filter((role) => typeof role.name === 'string' && role.name !== '' && role.id !== EVERYONE_ROLE_ID);
    if (named.length > 0) {
      next.custom_roles = named.map(({ id, name, color, position, hoist }) => ({ id, name, color, position, hoist }));
    }
    if (affected) next.member_roles = { ...readMemberRoles(server), [affected]: [...(payload.affectedUserRoleIds as string[])] };
    return next;
  };
  serverStoreState.servers = serverStoreState.servers.map((server) => (server.id === serverId ? patch(server) : server));
  if (serverStoreState.currentServer?.id === serverId) serverStoreState.currentServer = patch(serverStoreState.currentServer);
  return true;
}

export function handlePermissionUpdate(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload) || typeof payload.serverId !== 'string' || !payload.serverId) return;
  const serverId = payload.serverId;
  log.debug(`PERMISSION_UPDATE: ${String(payload.type)} reason=${String(payload.reason)} for server ${serverId}`);
  const seed = isObject(payload.seed) ? payload.seed : null;
  const overwrites = isObject(payload.channelOverwrites) ? (payload.channelOverwrites as Record<string, PermissionOverwrite[]>) : null;
  const myRoleIds = Array.isArray(payload.myRoleIds) ? (payload.myRoleIds as string[]) : null;

  if (!permissionState.permissionSeeds[serverId]) {
    if (seed && payload.reason === 'server_joined') {
      setPermissionSeeds({
        [serverId]: normalizePermissionSeed({
          ...seed,
          myRoleIds: myRoleIds ?? seed.myRoleIds,
          channelOverwrites: overwrites ?? seed.channelOverwrites,
        }),
      });
      refreshPermissionQueries(context, serverId);
    } else {
      log.warn(`PERMISSION_UPDATE for server ${serverId} but no seed exists — ignoring`);
    }
  } else {
    if (seed) updateServerSeed(serverId, seed as Partial<PermissionSeed>);
    if (myRoleIds) updateMyRoleIds(serverId, myRoleIds);
    if (overwrites) updateServerSeed(serverId, { channelOverwrites: overwrites });
    refreshPermissionQueries(context, serverId);
  }

  if (patchDisplayRoles(serverId, payload) && currentServerId() === serverId) scheduleMemberListRequest(serverId);
}

export function registerPermissionProcessors(router: ProcessorRouter): void {
  attach(router, 'PERMISSION_UPDATE', handlePermissionUpdate);
}
