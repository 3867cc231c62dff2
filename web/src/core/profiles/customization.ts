// Each server's customization (its look and branding), from the session
// bundle or read on demand, and changed by its managers.
import { t } from '@lingui/core/macro';
import { proxy, useSnapshot } from 'valtio';
import { ApiError, apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { logger } from '../logger.ts';
import { isObject, type Json } from '../records/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('ServerCustomization');

export type ServerCustomization = Json;

export const serverCustomizationState = proxy({
  customizations: {} as Record<string, ServerCustomization>,
  _fetching: {} as Record<string, true>,
});

function customizationOf(answer: unknown): ServerCustomization {
  if (isObject(answer) && isObject(answer.customization)) return answer.customization;
  return isObject(answer) ? answer : {};
}

/** The server's customization: cached, else asked for (null while another request runs or when it fails). */
export async function fetchCustomization(serverId: string): Promise<ServerCustomization | null> {
  const state = serverCustomizationState;
  if (state.customizations[serverId]) return state.customizations[serverId];
  if (state._fetching[serverId]) return null;
  state._fetching[serverId] = true;
  try {
    const value = customizationOf(await apiFetch<unknown>(API_ENDPOINTS.SERVER_CUSTOMIZATION(serverId)));
    state.customizations[serverId] = value;
    return value;
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) {
      state.customizations[serverId] = {};
      return {};
    }
    log.error('Fetch error:', error);
    return null;
  } finally {
    delete state._fetching[serverId];
  }
}

export async function updateCustomization(
  serverId: string,
  changes: ServerCustomization,
): Promise<{ success: true; customization: ServerCustomization } | { success: false; error: string }> {
  try {
    const value = customizationOf(await apiFetch<unknown>(API_ENDPOINTS.SERVER_CUSTOMIZATION(serverId), { method: 'PUT', body: changes }));
    serverCustomizationState.customizations[serverId] = value;
    return { success: true, customization: value };
  } catch (error) {
    log.error('Update error:', error);
    const body = error instanceof ApiError && isObject(error.body) ? error.body : null;
    const message =
      (body && typeof body.message === 'string' && body.message) ||
      (error instanceof Error && error.message) ||
      t`Failed to update`;
    return { success: false, error: message };
  }
}

export function setCustomizationsFromBulk(customizations: Record<string, unknown>): void {
  for (const [serverId, value] of Object.entries(customizations)) {
    if (isObject(value)) serverCustomizationState.customizations[serverId] = value;
  }
}

export function getCustomization(serverId: string): ServerCustomization | null {
  return serverCustomizationState.customizations[serverId] ?? null;
}

export function clearCustomization(serverId: string): void {
  delete serverCustomizationState.customizations[serverId];
}

const customizationActions = { fetchCustomization, updateCustomization, setCustomizationsFromBulk, getCustomization, clearCustomization };
type CustomizationView = ReturnType<typeof useSnapshot<typeof serverCustomizationState>> & typeof customizationActions;

export function useServerCustomizationStore(): CustomizationView;
export function useServerCustomizationStore<T>(selector: (store: CustomizationView) => T): T;
export function useServerCustomizationStore<T>(selector?: (store: CustomizationView) => T): T | CustomizationView {
  const snapshot = useSnapshot(serverCustomizationState);
  const view = {
    ...customizationActions,
    get customizations() {
      return snapshot.customizations;
    },
    get _fetching() {
      return snapshot._fetching;
    },
  } as CustomizationView;
  return selector ? selector(view) : view;
}

onSignOut('stores', () => {
  serverCustomizationState.customizations = {};
});
