// Which users the service's operators removed (a platform ban, not a server
// ban). They stay visible as authors and conversation partners, so views ask
// here and mark them. Filled in batches from the back end and from profile
// answers; kept for the page's life only.
import { useSyncExternalStore } from 'react';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { logger } from '../logger.ts';

const log = logger('BanStatus');

export const BAN_STATUS_BATCH_SIZE = 200;

const known = new Map<string, boolean>();
const inFlight = new Set<string>();
const subscribers = new Set<() => void>();
/** Bumped on every change, so the views' hook sees a new snapshot. */
let version = 0;

function notify(): void {
  version += 1;
  for (const callback of [...subscribers]) {
    try {
      callback();
    } catch (error) {
      log.error('Ban-status subscriber failed:', error);
    }
  }
}

/** Records values; tells the subscribers once when any of them changed. */
function record(entries: Iterable<[string, boolean]>): void {
  let changed = false;
  for (const [userId, banned] of entries) {
    if (known.get(userId) !== banned) {
      known.set(userId, banned);
      changed = true;
    }
  }
  if (changed) notify();
}

async function lookUp(batch: string[]): Promise<void> {
  try {
    const answer = await apiFetch<{ banned?: unknown } | undefined>(API_ENDPOINTS.USER_BAN_STATUS, {
      method: 'POST',
      body: { userIds: batch },
    });
    const banned = new Set(Array.isArray(answer?.banned) ? answer.banned.map(String) : []);
    record(batch.map((userId): [string, boolean] => [userId, banned.has(userId)]));
  } catch (error) {
    log.error('Ban-status lookup failed:', error);
  } finally {
    for (const userId of batch) inFlight.delete(userId);
  }
}

/** Asks for the ids not yet known and not already asked for; returns at once. */
export function requestBanStatus(userIds: readonly string[]): void {
  const wanted = [...new Set(userIds)].filter((userId) => userId && !known.has(userId) && !inFlight.has(userId));
  for (const userId of wanted) inFlight.add(userId);
  for (let start = 0; start < wanted.length; start += BAN_STATUS_BATCH_SIZE) {
    void lookUp(wanted.slice(start, start + BAN_STATUS_BATCH_SIZE));
  }
}

/** Records a known value (from a profile answer); subscribers hear of it only when it changed. */
export function setBanStatus(userId: string, banned: boolean): void {
  if (!userId) return;
  record([[userId, banned]]);
}

function subscribe(callback: () => void): () => void {
  subscribers.add(callback);
  return () => {
    subscribers.delete(callback);
  };
}

/** True only when the user is known to be banned. */
export function isPlatformBanned(userId: string | null | undefined): boolean {
  return Boolean(userId) && known.get(userId as string) === true;
}

/** The views' question; re-renders when the registry changes. */
export function useIsPlatformBanned(userId: string | null | undefined): boolean {
  useSyncExternalStore(subscribe, () => version);
  return isPlatformBanned(userId);
}

/** Forgets everything (tests). */
export function resetBanStatusForTests(): void {
  known.clear();
  inFlight.clear();
  version += 1;
}
