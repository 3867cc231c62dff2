// Other users' records, kept five minutes inside authState, and the username
// look-ups of the sign-up form.
import { ref } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';
import { authState } from './authState.ts';
import { normalizeUser, type User } from '../records/index.ts';

const log = logger('AuthActions');

export const USER_CACHE_TTL_MS = 300_000;
export const USER_CACHE_PURGE_INTERVAL_MS = 600_000;
const BATCH_SIZE = 10;

/** Purges expired entries, at most once every ten minutes. */
export function cleanupExpiredCache(now = Date.now()): void {
  if (now - authState._lastCacheCleanup < USER_CACHE_PURGE_INTERVAL_MS) return;
  const expired = [...authState.userCacheExpiry].filter(([, expiry]) => expiry <= now).map(([id]) => id);
  if (expired.length > 0) {
    const cache = new Map(authState.userCache);
    const expiry = new Map(authState.userCacheExpiry);
    for (const id of expired) {
      cache.delete(id);
      expiry.delete(id);
    }
    authState.userCache = ref(cache);
    authState.userCacheExpiry = ref(expiry);
  }
  authState._lastCacheCleanup = now;
}

function freshEntry(userId: string, now: number): User | undefined {
  const expiry = authState.userCacheExpiry.get(userId);
  return expiry !== undefined && expiry > now ? authState.userCache.get(userId) : undefined;
}

/** A user's record, from the cache while fresh; throws the request's error. */
export async function getUserById(userId: string): Promise<User> {
  cleanupExpiredCache();
  const cached = freshEntry(userId, Date.now());
  if (cached) return cached;
  const answer = await apiFetch<Record<string, unknown>>(withQuery(API_ENDPOINTS.USER_PROFILE, { userId }));
  const record =
    typeof answer?.user === 'object' && answer.user !== null ? (answer.user as Record<string, unknown>) : (answer ?? {});
  const user = normalizeUser(record, userId) as User;
  authState.userCache.set(userId, user);
  authState.userCacheExpiry.set(userId, Date.now() + USER_CACHE_TTL_MS);
  return user;
}

/** The records of the ids that could be fetched, ten requests at a time. */
export async function getUsersByIds(userIds: readonly string[]): Promise<Map<string, User>> {
  const found = new Map<string, User>();
  if (userIds.length === 0) return found;
  cleanupExpiredCache();
  const now = Date.now();
  const missing: string[] = [];
  for (const id of new Set(userIds)) {
    const cached = freshEntry(id, now);
    if (cached) found.set(id, cached);
    else missing.push(id);
  }
  for (let start = 0; start < missing.length; start += BATCH_SIZE) {
    const batch = missing.slice(start, start + BATCH_SIZE);
    const results = await Promise.allSettled(batch.map((id) => getUserById(id)));
    results.forEach((result, index) => {
      const id = batch[index];
      if (result.status === 'fulfilled') found.set(id, result.value);
      else log.error(`Failed to fetch user ${id}:`, (result.reason as Error)?.message ?? result.reason);
    });
  }
  return found;
}

async function lookUpUsername(username: string): Promise<Record<string, unknown> | undefined> {
  return apiFetch<Record<string, unknown>>(withQuery(API_ENDPOINTS.CHECK_USERNAME, { username }), { auth: false });
}

/** The username when an account has it, else null (also when the look-up fails). */
export async function getUserByUsername(username: string): Promise<string | null> {
  try {
    const answer = await lookUpUsername(username);
    if (answer?.success && answer.exists) return typeof answer.username === 'string' ? answer.username : username;
    return null;
  } catch (error) {
    log.error('Error getting user by username:', error);
    return null;
  }
}

/** Whether a username is taken; true when unsure, so nobody is told a taken name is free. */
export async function checkUsernameExists(username: string): Promise<boolean> {
  try {
    const answer = await lookUpUsername(username);
    if (!answer?.success) return true;
    return answer.exists !== false;
  } catch (error) {
    log.error('Error checking username availability:', error);
    return true;
  }
}

/** Merges fields into the signed-in user and, when cached, into that user's cache entry. */
export function updateUserProfile(partial: Partial<User>): void {
  const user = authState.user;
  if (!user) return;
  Object.assign(user, partial);
  const cached = authState.userCache.get(user.id);
  if (cached) authState.userCache.set(user.id, { ...cached, ...partial } as User);
}
