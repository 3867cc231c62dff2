// The relationship actions: reading the friend, request and block lists,
// searching users, and sending, accepting, rejecting and cancelling requests,
// removing friends, blocking and unblocking. Changes show at once and are
// undone when the back end refuses them; each of this client's own changes
// carries a nonce, so its realtime echo is not applied a second time.
//
// The friend and incoming-request lists cancel the request still running when
// a new one starts, so a late answer never overwrites a newer one; the other
// lists share a running request with the same arguments.
import { t } from '@lingui/core/macro';
import { ApiError, apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath, withQuery } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { seedPresence, type Presence } from '../people/index.ts';
import { isObject, isOnlineStatus, normalizeFriendRequest, type FriendRequest, type Json, type UserDetails } from '../records/index.ts';
import { list } from '../records/index.ts';
import { generateClientNonce } from '../serverStore/index.ts';
import {
  friendPendingNonces,
  friendState,
  friendUserId,
  normalizeFriend,
  RELATIONSHIP_LIST_LIMIT,
  type BlockedUser,
  type Friend,
} from '../friendStore/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('FriendStore');

export type FriendResult<T extends object = object> = ({ success: true } & T) | { success: false; error?: string };

const ABORTED = 'Request aborted';

export function myUserId(): string | null {
  const user = authState.user;
  return authState.isAuthenticated && user ? user.$id || user.id || null : null;
}

/** The back end's own words for a refusal (`message`, else `error`), else the error's message, else `fallback`. */
export function refusalText(error: unknown, fallback: string): string {
  if (error instanceof ApiError && isObject(error.body)) {
    const { message, error: code } = error.body;
    if (typeof message === 'string' && message) return message;
    if (typeof code === 'string' && code) return code;
    return fallback;
  }
  if (error instanceof ApiError) return fallback;
  return error instanceof Error && error.message ? error.message : fallback;
}

function fail(error: unknown, fallback: string): { success: false; error: string } {
  const text = refusalText(error, fallback);
  friendState.error = text;
  return { success: false, error: text };
}

function isAbort(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === 'AbortError';
}

/** Thrown when a newer request of the same kind took over after this one's answer arrived. */
function abortedError(): Error {
  const error = new Error(ABORTED);
  error.name = 'AbortError';
  return error;
}

// --- answers that predate an event -----------------------------------------------------------

// A list requested before a relationship event arrived can answer with what the
// event has since changed (a request already accepted, say) and would put it
// back. The processor counts the events; a list whose fetch saw one is fetched
// again, at most twice.
let relationshipEvents = 0;

/** A relationship event reached the store. */
export function noteRelationshipEvent(): void {
  relationshipEvents += 1;
}

async function currentList(url: string, signal?: AbortSignal): Promise<Json> {
  for (let attempt = 0; ; attempt++) {
    const seen = relationshipEvents;
    const answer = await apiFetch<Json>(url, signal ? { signal } : undefined);
    if (seen === relationshipEvents || attempt >= 2 || signal?.aborted) return answer;
  }
}

// --- request sharing ---------------------------------------------------------------------

const running = new Map<string, AbortController>();
const shared = new Map<string, Promise<unknown>>();

/** Runs `work` with a signal, aborting the previous run of the same kind. */
async function latestOnly<T>(kind: string, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  running.get(kind)?.abort();
  const controller = new AbortController();
  running.set(kind, controller);
  try {
    return await work(controller.signal);
  } finally {
    if (running.get(kind) === controller) running.delete(kind);
  }
}

/** Callers with the same key share one run while it lasts. */
function sharedRun<T>(key: string, work: () => Promise<T>): Promise<T> {
  const existing = shared.get(key);
  if (existing) return existing as Promise<T>;
  const promise = work().finally(() => shared.delete(key));
  shared.set(key, promise);
  return promise;
}

/** A list action's frame: needs a user, holds `isLoading`, turns failures into results. */
async function listAction<T extends object>(fallback: string, run: () => Promise<FriendResult<T>>): Promise<FriendResult<T>> {
  if (!myUserId()) return fail(null, t`User not authenticated`);
  friendState.isLoading = true;
  try {
    return await run();
  } catch (error) {
    if (isAbort(error)) return { success: false, error: ABORTED };
    log.error(`${fallback}:`, error);
    return fail(error, fallback);
  } finally {
    friendState.isLoading = false;
  }
}

// --- presence from friend rows ---------------------------------------------------------------

/** The presence a friend row carries (its profile's status, else online or offline by its flag). */
export function presenceFromFriend(friend: Friend): Presence {
  const details = friend.details;
  const statusType =
    typeof details.statusType === 'string' && details.statusType ? details.statusType : details.isOnline === true ? 'online' : 'offline';
  const entry: Presence = { userId: friendUserId(friend), statusType, isOnline: isOnlineStatus(statusType) };
  for (const field of ['statusText', 'statusEmoji', 'lastSeen'] as const) {
    if (details[field] !== undefined && details[field] !== null) entry[field] = details[field];
  }
  const activity = friend.activityName ?? details.activityName;
  if (typeof activity === 'string' && activity) {
    const source: Json = { ...details, ...friend };
    entry.activityName = activity;
    entry.activityType = typeof source.activityType === 'string' && source.activityType ? source.activityType : 'playing';
    if (source.activityAppId !== undefined) entry.activityAppId = source.activityAppId as string;
    if (source.activityIconHash !== undefined) entry.activityIconHash = source.activityIconHash as string;
  }
  return entry;
}

// --- the lists -------------------------------------------------------------------------------------

export function getFriends(limit = RELATIONSHIP_LIST_LIMIT, offset = 0) {
  return listAction(t`Failed to fetch friends`, () =>
    latestOnly('friends', async (signal) => {
      const answer = await currentList(withQuery(API_ENDPOINTS.FRIENDS_LIST, { limit, offset }), signal);
      if (signal.aborted) throw abortedError();
      if (!isObject(answer) || !answer.success) return { success: false } as FriendResult<never>;
      const me = myUserId() ?? '';
      const friends = list<Json>(answer.friends ?? answer.data).filter(isObject).map((row) => normalizeFriend(row, me));
      seedPresence(friends.map(presenceFromFriend));
      friendState.friends = offset === 0 ? friends : [...friendState.friends, ...friends];
      friendState.total = typeof answer.total === 'number' ? answer.total : friendState.friends.length;
      return { success: true, friends, total: friendState.total, limit, offset };
    }),
  );
}

export function getPendingRequests(limit = RELATIONSHIP_LIST_LIMIT, offset = 0) {
  return listAction(t`Failed to fetch pending requests`, () =>
    latestOnly('pending', async (signal) => {
      const answer = await currentList(withQuery(API_ENDPOINTS.FRIENDS_REQUESTS, { limit, offset }), signal);
      if (signal.aborted) throw abortedError();
      if (!isObject(answer) || !answer.success) return { success: false } as FriendResult<never>;
      const requests = list<Json>(answer.requests).filter(isObject).map((row) => normalizeFriendRequest(row, 'incoming'));
      friendState.pendingRequests = offset === 0 ? requests : [...friendState.pendingRequests, ...requests];
      friendState.pendingRequestsTotal = typeof answer.total === 'number' ? answer.total : requests.length;
      return { success: true, requests };
    }),
  );
}

export function getSentRequests(limit = RELATIONSHIP_LIST_LIMIT, offset = 0) {
  return sharedRun(`sent:${limit}:${offset}`, () =>
    listAction(t`Failed to fetch sent requests`, async () => {
      const answer = await currentList(withQuery(API_ENDPOINTS.FRIENDS_SENT_REQUESTS, { limit, offset }));
      if (!isObject(answer) || !answer.success) return { success: false } as FriendResult<never>;
      const rows = list<Json>(answer.sent_requests ?? answer.requests).filter(isObject);
      const requests = rows.map((row) => normalizeFriendRequest(row, 'outgoing'));
      friendState.sentRequests = offset === 0 ? requests : [...friendState.sentRequests, ...requests];
      friendState.sentRequestsTotal = typeof answer.total === 'number' ? answer.total : requests.length;
      return { success: true, requests };
    }),
  );
}

export function getBlockedUsers(limit = RELATIONSHIP_LIST_LIMIT, offset = 0, query = '') {
  return sharedRun(`blocked:${limit}:${offset}:${query}`, () =>
    listAction(t`Failed to fetch blocked users`, async () => {
      const url = withQuery(API_ENDPOINTS.FRIENDS_BLOCKED_LIST, { limit, offset, query: query || undefined });
      const answer = await currentList(url);
      if (!isObject(answer) || !answer.success) return { success: false } as FriendResult<never>;
      const rows = list<BlockedUser>(answer.blockedUsers ?? answer.blocked_users ?? answer.blocked)
        .filter(isObject)
        .map((row) => ({ ...row, id: typeof row.id === 'string' ? row.id : '' }));
      friendState.blockedUsers = offset === 0 ? rows : [...friendState.blockedUsers, ...rows];
      const count = typeof answer.count === 'number' ? answer.count : answer.total;
      friendState.blockedUsersTotal = typeof count === 'number' ? count : rows.length;
      return { success: true, blockedUsers: rows };
    }),
  );
}

export function searchUsers(query: string, limit = 25, offset = 0) {
  return sharedRun(`search:${query}:${limit}:${offset}`, () =>
    listAction(t`Failed to search users`, async () => {
      const answer = await apiFetch<Json>(withQuery(API_ENDPOINTS.FRIENDS_SEARCH, { query, limit, offset }));
      if (!isObject(answer) || !answer.success) return { success: false } as FriendResult<never>;
      friendState.searchResults = list<Json>(answer.users);
      friendState.searchTotal = typeof answer.total === 'number' ? answer.total : 0;
      return { success: true, users: friendState.searchResults, total: friendState.searchTotal };
    }),
  );
}

export interface FriendSuggestion {
  userId: string;
  name?: string;
  username?: string;
  avatarUrl?: string | null;
  isOnline?: boolean;
  mutualServers?: number;
}

/** People who share a server with the user and are not friends; a failure answers none. */
export async function getFriendSuggestions(limit = 6): Promise<FriendSuggestion[]> {
  try {
    const answer = await apiFetch<Json>(`${API_ENDPOINTS.BASE_URL}/friends/suggestions?limit=${limit}`);
    return list<FriendSuggestion>(isObject(answer) ? answer.suggestions : []).filter((entry) => isObject(entry) && typeof entry.userId === 'string');
  } catch {
    return [];
  }
}

function allFourLists() {
  return Promise.all([getFriends(), getPendingRequests(), getSentRequests(), getBlockedUsers()]);
}

/** Empties the four lists and loads them again. */
export async function loadAllRelationships(): Promise<FriendResult> {
  Object.assign(friendState, { friends: [], pendingRequests: [], sentRequests: [], blockedUsers: [], error: null });
  try {
    const results = await allFourLists();
    if (results.some((result) => !result.success)) return fail(null, t`Failed to load some relationship data`);
    return { success: true };
  } catch (error) {
    log.error('Loading relationships failed:', error);
    return fail(null, t`An unexpected error occurred while loading data`);
  }
}

export async function initializeFriendsData(): Promise<FriendResult> {
  try {
    const results = await allFourLists();
    if (results.some((result) => !result.success)) return fail(null, t`Failed to load some friend data`);
    return { success: true };
  } catch (error) {
    log.error('Initializing friend data failed:', error);
    return fail(null, t`Failed to initialize friend data`);
  }
}

// --- requests -----------------------------------------------------------------------------------------

/**
 * Sends a friend request. The request shows in the sent list at once; a
 * refusal takes it away again and answers the back end's reason. It goes
 * through the REST client like every other request, so an access token that
 * expired meanwhile is refreshed instead of the request failing.
 */
export async function sendFriendRequest(
  receiverId: string,
  message = '',
  receiverDetails?: UserDetails,
): Promise<FriendResult<{ request: FriendRequest; accepted?: boolean }>> {
  const me = myUserId();
  if (!me) return fail(null, t`User not authenticated`);
  const nonce = generateClientNonce();
  friendPendingNonces.add(nonce);
  const optimistic: FriendRequest = {
    id: nonce,
    senderId: me,
    receiverId,
    status: 'pending',
    message,
    createdAt: new Date().toISOString(),
    ...(receiverDetails ? { receiverDetails } : {}),
  };
  friendState.sentRequests = [...friendState.sentRequests, optimistic];
  const dropOptimistic = () => (friendState.sentRequests = friendState.sentRequests.filter((request) => request.id !== nonce));
  const fallback = t`Failed to send friend request`;
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.FRIENDS_ADD, { method: 'POST', body: { friendId: receiverId, message, nonce } });
    if (!isObject(answer) || !answer.success || !isObject(answer.request)) throw new Error(fallback);
    const sent = answer.request;
    if (answer.accepted === true) {
      // They had asked first: the back end made the friendship at once.
      dropOptimistic();
      friendState.pendingRequests = friendState.pendingRequests.filter((request) => request.senderId !== receiverId);
      friendPendingNonces.settle(nonce);
      void getFriends().catch(() => {});
      return { success: true, request: sent as FriendRequest, accepted: true };
    }
    let stored: FriendRequest = optimistic;
    friendState.sentRequests = friendState.sentRequests.map((request) => {
      if (request.id !== nonce) return request;
      stored = {
        ...request,
        id: typeof sent.id === 'string' && sent.id ? sent.id : nonce,
        createdAt: typeof sent.createdAt === 'string' ? sent.createdAt : request.createdAt,
        receiverDetails: request.receiverDetails ?? (sent.receiverDetails as UserDetails | undefined),
      };
      return stored;
    });
    friendPendingNonces.settle(nonce);
    return { success: true, request: stored };
  } catch (error) {
    friendPendingNonces.delete(nonce);
    dropOptimistic();
    log.error('Sending the friend request failed:', error);
    return fail(error, fallback);
  }
}

async function answerRequest(senderId: string, accept: boolean): Promise<FriendResult> {
  const nonce = generateClientNonce();
  friendPendingNonces.add(nonce);
  const removed = friendState.pendingRequests.filter((request) => request.senderId === senderId);
  friendState.pendingRequests = friendState.pendingRequests.filter((request) => request.senderId !== senderId);
  const fallback = accept ? t`Failed to accept friend request` : t`Failed to reject friend request`;
  try {
    const url = accept ? API_ENDPOINTS.FRIENDS_REQUESTS_ACCEPT : API_ENDPOINTS.FRIENDS_REQUESTS_REJECT;
    const answer = await apiFetch<Json>(url, { method: 'POST', body: { senderId, nonce } });
    if (!isObject(answer) || !answer.success) {
      const text = accept && isObject(answer) && typeof answer.message === 'string' && answer.message ? answer.message : fallback;
      throw new Error(text);
    }
    friendPendingNonces.settle(nonce);
    if (accept) void getFriends().catch(() => {});
    return { success: true };
  } catch (error) {
    friendPendingNonces.delete(nonce);
    friendState.pendingRequests = [...friendState.pendingRequests, ...removed];
    return fail(accept ? error : null, fallback);
  }
}

export function acceptFriendRequest(senderId: string): Promise<FriendResult> {
  return answerRequest(senderId, true);
}

export function rejectFriendRequest(senderId: string): Promise<FriendResult> {
  return answerRequest(senderId, false);
}

export async function cancelFriendRequest(receiverId: string): Promise<FriendResult> {
  const removed = friendState.sentRequests.filter((request) => request.receiverId === receiverId);
  friendState.sentRequests = friendState.sentRequests.filter((request) => request.receiverId !== receiverId);
  try {
    await apiFetch(API_ENDPOINTS.FRIENDS_REQUESTS_CANCEL, { method: 'POST', body: { receiverId } });
    return { success: true };
  } catch (error) {
    friendState.sentRequests = [...friendState.sentRequests, ...removed];
    return fail(error, t`Failed to cancel friend request`);
  }
}

// --- friends and blocks -------------------------------------------------------------------------------

export async function removeFriend(userId: string): Promise<FriendResult> {
  const nonce = generateClientNonce();
  friendPendingNonces.add(nonce);
  const removed = friendState.friends.filter((friend) => friendUserId(friend) === userId);
  friendState.friends = friendState.friends.filter((friend) => friendUserId(friend) !== userId);
  try {
    await apiFetch(API_ENDPOINTS.FRIENDS_REMOVE, { method: 'POST', body: { friendId: userId, nonce } });
    friendPendingNonces.settle(nonce);
    return { success: true };
  } catch (error) {
    friendPendingNonces.delete(nonce);
    friendState.friends = [...friendState.friends, ...removed];
    return fail(null, refusalText(error, t`Failed to remove friend`));
  }
}

export async function blockUser(userId: string): Promise<FriendResult> {
  const me = myUserId() ?? '';
  const removed = friendState.friends.filter((friend) => friendUserId(friend) === userId);
  friendState.friends = friendState.friends.filter((friend) => friendUserId(friend) !== userId);
  const now = new Date().toISOString();
  const row: BlockedUser = { id: userId, userId: me, friendId: userId, status: 'blocked', blockedBy: me, createdAt: now, updatedAt: now };
  friendState.blockedUsers = [...friendState.blockedUsers.filter((item) => item.id !== userId), row];
  try {
    await apiFetch(API_ENDPOINTS.FRIENDS_BLOCK, { method: 'POST', body: { userId } });
    return { success: true };
  } catch (error) {
    friendState.blockedUsers = friendState.blockedUsers.filter((item) => item !== row && item.id !== userId);
    friendState.friends = [...friendState.friends, ...removed];
    return fail(null, refusalText(error, t`Failed to block user`));
  }
}

export async function unblockUser(userId: string): Promise<FriendResult> {
  const removed = friendState.blockedUsers.filter((row) => row.id === userId || row.friendId === userId);
  friendState.blockedUsers = friendState.blockedUsers.filter((row) => row.id !== userId && row.friendId !== userId);
  try {
    await apiFetch(API_ENDPOINTS.FRIENDS_UNBLOCK, { method: 'POST', body: { userId } });
    return { success: true };
  } catch (error) {
    if (removed[0]) friendState.blockedUsers = [...friendState.blockedUsers, removed[0]];
    return fail(null, refusalText(error, t`Failed to unblock user`));
  }
}

// --- status and mutual -------------------------------------------------------------------------------------

export async function getFriendshipStatus(userId: string): Promise<string> {
  const me = myUserId();
  if (!me) return 'none';
  if (userId === me) return 'self';
  try {
    const answer = await apiFetch<Json>(joinPath(API_ENDPOINTS.FRIENDS_STATUS, userId));
    return isObject(answer) && typeof answer.status === 'string' ? answer.status : 'none';
  } catch {
    return 'none';
  }
}

async function mutual(base: string, userId: string, field: string, fallback: string): Promise<{ success: boolean; data: Json[]; error?: string }> {
  if (!myUserId()) return { success: false, error: t`User not authenticated`, data: [] };
  try {
    const answer = await apiFetch<Json>(joinPath(base, userId));
    return { success: true, data: isObject(answer) ? list<Json>(answer[field]) : [] };
  } catch (error) {
    return { success: false, error: error instanceof Error && error.message ? error.message : fallback, data: [] };
  }
}

export function getMutualFriends(userId: string) {
  return mutual(API_ENDPOINTS.FRIENDS_MUTUAL, userId, 'mutual_friends', t`Failed to get mutual friends`);
}

export function getMutualServers(userId: string) {
  return mutual(API_ENDPOINTS.FRIENDS_MUTUAL_SERVERS, userId, 'mutual_servers', t`Failed to get mutual servers`);
}

/** Forgets requests in flight (tests, sign-out). */
export function resetFriendRequests(): void {
  for (const controller of running.values()) controller.abort();
  running.clear();
  shared.clear();
}

onSignOut('stores', resetFriendRequests);
