// Support tools on the window: print the permission state, recompute it, and
// ask the back end how it sees the user's membership. Setting
// `window.__PERM_DEBUG__` also makes the computation log every step.
import { snapshot } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath } from '../api/index.ts';
import { serverStoreState } from '../serverStore/index.ts';
import { clearPermissionCacheFor, loadServerPermissions, permissionState } from './store.ts';

function currentServerId(serverId?: string): string | null {
  return serverId ?? serverStoreState.currentServer?.id ?? null;
}

export function debugPermissions(): unknown {
  const state = snapshot(permissionState);
  console.log('[permissions]', state);
  return state;
}

/** Recomputes a server's permissions (the current server by default). */
export function refreshPermissions(serverId?: string, clearFirst = true): unknown {
  const id = currentServerId(serverId);
  if (!id) return null;
  if (clearFirst) clearPermissionCacheFor(id);
  const data = loadServerPermissions(id, true);
  console.log(`[permissions] ${id}`, data);
  return data;
}

/** The back end's view of the user's standing in a server. */
export async function debugMembership(serverId?: string): Promise<unknown> {
  const id = currentServerId(serverId);
  if (!id) return null;
  const answer = await apiFetch(joinPath(API_ENDPOINTS.BASE_URL, 'debug', 'user-membership', id));
  console.log(`[permissions] membership in ${id}`, answer);
  return answer;
}

export function installPermissionDebugTools(): void {
  if (typeof window === 'undefined') return;
  Object.assign(window, { debugPerms: debugPermissions, debugPermissions, refreshPermissions, debugMembership });
}
