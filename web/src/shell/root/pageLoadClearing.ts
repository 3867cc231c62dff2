// What the page forgets when it loads and when the signed-in user changes:
// the session storage (except the few keys that guard against reload loops
// or must survive a reload) and the older local caches.

/** Session-storage keys that outlive a page load. */
export const SESSION_KEYS_KEPT_AT_LOAD: readonly string[] = [
  'velmor:chunk-reload-attempted',
  'velmor_auth_handoff',
  'velmor:underage-signout',
  'velmor-active-call',
];

/** At a change of user the previous user's call is not carried over. */
export const SESSION_KEYS_KEPT_AT_USER_CHANGE: readonly string[] = SESSION_KEYS_KEPT_AT_LOAD.filter((key) => key !== 'velmor-active-call');

/** Local-storage keys that contain one of these are caches of older builds. */
export const LEGACY_LOCAL_MARKERS: readonly string[] = [
  'servers-fetch-attempted',
  'kolvan-last-activity',
  'channel-categories-',
  'collapsed-categories-',
  'bulk-data',
  'server-list',
  'channel-list',
  'kolvan-message-cache',
  'kolvan_unread_counts_',
  'kolvan_dm_unread_counts_',
  'zustand-',
];

const LEGACY_KEPT = 'kolvan-theme';

function keysOf(storage: Storage): string[] {
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    if (key !== null) keys.push(key);
  }
  return keys;
}

/** Clears the session storage except `kept`. Storage failures end it quietly. */
export function clearSessionStorage(kept: readonly string[], storage: Storage | undefined = globalThis.sessionStorage): void {
  try {
    if (!storage) return;
    for (const key of keysOf(storage)) if (!kept.includes(key)) storage.removeItem(key);
  } catch {
    // Nothing to tell the user: the next load tries again.
  }
}

/** Removes the older local caches; keys are collected first, then removed. */
export function removeLegacyLocalKeys(storage: Storage | undefined = globalThis.localStorage): void {
  try {
    if (!storage) return;
    const doomed = keysOf(storage).filter((key) => key !== LEGACY_KEPT && LEGACY_LOCAL_MARKERS.some((marker) => key.includes(marker)));
    for (const key of doomed) storage.removeItem(key);
  } catch {
    // As above.
  }
}

export function clearAtPageLoad(): void {
  clearSessionStorage(SESSION_KEYS_KEPT_AT_LOAD);
  removeLegacyLocalKeys();
}
