// Developer mode: the persisted switch that adds "Copy ID" entries to the
// context menus.
import { proxy, useSnapshot } from 'valtio';

const KEY = 'velmor_developer_mode';

function stored(): boolean {
  try {
    return window.localStorage.getItem(KEY) === 'true';
  } catch {
    return false;
  }
}

export const developerModeState = proxy({ enabled: stored() });

export function setDeveloperMode(enabled: boolean): void {
  developerModeState.enabled = enabled;
  try {
    window.localStorage.setItem(KEY, enabled ? 'true' : 'false');
  } catch {
    // Unsaved: the switch holds for this page only.
  }
}

export function useDeveloperMode(): boolean {
  return useSnapshot(developerModeState).enabled;
}
