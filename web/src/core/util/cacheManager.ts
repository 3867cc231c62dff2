// Decides at start whether this is a new browsing session (a tab without a
// session tracker, or no activity for two minutes), so the shell can drop
// message buffers left from an earlier one, and removes leftovers of the
// older storage layout. While the page is open it records the last activity.
import { logger } from '../logger.ts';
import { randomBase36 } from '../records/index.ts';

const log = logger('CacheManager');

export const OLD_MESSAGE_CACHE_KEY = 'kolvan-message-cache';
export const LAST_ACTIVITY_KEY = 'kolvan-last-activity';
export const SESSION_TRACKER_KEY = 'kolvan-session-tracker';
const STALE_PREFIX = 'kolvan-';

/** Without activity for this long, the next load starts a new session. */
export const SESSION_IDLE_MS = 120_000;
const ACTIVITY_INTERVAL_MS = 30_000;
const ACTIVITY_THROTTLE_MS = 10_000;
const ACTIVITY_EVENTS = ['click', 'keypress', 'scroll', 'mousemove'] as const;

const sessionId = `${Date.now()}-${randomBase36(9)}`;
let newSession = false;
let checked = false;

export function getSessionId(): string {
  return sessionId;
}

export function isNewSession(): boolean {
  return newSession;
}

/** Removes the older message cache and every "kolvan-" key but the last-activity time. */
export function clearAllCache(): void {
  try {
    localStorage.removeItem(OLD_MESSAGE_CACHE_KEY);
    const stale: string[] = [];
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i);
      if (key && key.startsWith(STALE_PREFIX) && key !== LAST_ACTIVITY_KEY) stale.push(key);
    }
    for (const key of stale) localStorage.removeItem(key);
  } catch (error) {
    log.error('Error clearing the old cache:', error);
  }
}

function recordActivity(now = Date.now()): void {
  try {
    localStorage.setItem(LAST_ACTIVITY_KEY, String(now));
  } catch {
    // Storage is full or blocked.
  }
}

function detectSession(now = Date.now()): boolean {
  checked = true;
  try {
    const tracker = sessionStorage.getItem(SESSION_TRACKER_KEY);
    const last = Number(localStorage.getItem(LAST_ACTIVITY_KEY));
    const isNew = !tracker || !Number.isFinite(last) || now - last > SESSION_IDLE_MS;
    if (isNew) clearAllCache();
    sessionStorage.setItem(SESSION_TRACKER_KEY, sessionId);
    recordActivity(now);
    newSession = isNew;
  } catch (error) {
    log.error('Error detecting session:', error);
    newSession = false;
  }
  return newSession;
}

/** Records activity every 30 s, on input (at most once per 10 s) and when the page shows again. */
function trackActivity(): () => void {
  let lastRecorded = 0;
  let pending: ReturnType<typeof setTimeout> | null = null;
  const onInput = () => {
    const now = Date.now();
    if (now - lastRecorded >= ACTIVITY_THROTTLE_MS) {
      lastRecorded = now;
      recordActivity(now);
    } else if (pending === null) {
      pending = setTimeout(() => {
        pending = null;
        lastRecorded = Date.now();
        recordActivity(lastRecorded);
      }, lastRecorded + ACTIVITY_THROTTLE_MS - now);
    }
  };
  const onVisible = () => {
    if (document.visibilityState === 'visible') recordActivity();
  };
  const interval = setInterval(() => recordActivity(), ACTIVITY_INTERVAL_MS);
  for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onInput, { passive: true });
  document.addEventListener('visibilitychange', onVisible);
  return () => {
    clearInterval(interval);
    if (pending !== null) clearTimeout(pending);
    for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onInput);
    document.removeEventListener('visibilitychange', onVisible);
  };
}

/**
 * The new-session check (made once per page load, when the module loads) and
 * the start of activity recording; `cleanup` stops the recording.
 */
export function initializeCacheManagement(): { isNewSession: boolean; sessionId: string; cleanup: () => void } {
  const isNew = checked ? newSession : detectSession();
  return { isNewSession: isNew, sessionId, cleanup: trackActivity() };
}

if (typeof window !== 'undefined') detectSession();
