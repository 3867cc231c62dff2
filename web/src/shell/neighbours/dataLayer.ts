// What the shell reads and calls of the data layer. The server store, its
// actions, the permissions and the cache housekeeping are the data layer's
// own; the friend store, the message buffers, the inbox count, the profile
// cache and the per-sign-in loaders arrive with later issues, and until then
// hold the least state the shell reads (empty stores, a one-minute profile
// cache) while their other operations do nothing.
import { proxy } from 'valtio';
import { apiFetch, API_ENDPOINTS, withQuery } from '../../core/api/index.ts';
import { SERVER_SETTINGS_PERMISSIONS, useHasAnyPermission } from '../../core/permissions/index.ts';
import type { Category, Channel, Server } from '../../core/records/index.ts';
import { loadAllUserData as requestUserData, serverStoreState } from '../../core/servers/index.ts';

export {
  clearAllData,
  deleteServer,
  generateInviteCode,
  initializeWithPersistedData,
  leaveServer,
} from '../../core/servers/index.ts';
export { serverStoreState };
export { initializeCacheManagement } from '../../core/util/cacheManager.ts';
export {
  clearAllMessages,
  fetchNewerOnReconnect,
  flushPendingAcks,
  messageState,
  updateReadStatus,
  viewingChannels,
} from '../../core/messages/index.ts';
export { getDmUnreadDisplayCount as conversationUnreadCount, markChannelAsRead } from '../../core/unread/index.ts';

export type ServerRecord = Server;
export type ChannelRecord = Channel;
export type CategoryRecord = Category;

/** Asks for the user's full data (it arrives with the session bundle). */
export async function loadAllUserData(): Promise<void> {
  requestUserData();
}

/** Whether the signed-in user may open a server's settings; false while the permissions load. */
export function useCanOpenServerSettings(serverId: string | null): boolean {
  const { can, isLoading } = useHasAnyPermission(serverId, SERVER_SETTINGS_PERMISSIONS);
  return !isLoading && can;
}

export interface FriendEntry {
  id: string;
  otherUserId: string;
  friendId?: string;
  status?: string;
  details?: { name?: string; username?: string; avatarUrl?: string | null };
}

export interface ConversationRecord {
  otherUserId: string;
  otherUser?: { id?: string; name?: string | null; username?: string | null; avatarUrl?: string | null };
  lastMessageAt?: string | null;
  lastMessageAuthorId?: string | null;
}

export const friendState = proxy({
  friends: [] as FriendEntry[],
  conversations: [] as ConversationRecord[],
  pendingRequests: [] as unknown[],
});

/** Keeps the friend list loaded while enabled. */
export function useFriendListQuery(_enabled: boolean): void {}

/** Keeps the first pages of the conversation list loaded while enabled. */
export function useConversationListQuery(_enabled: boolean): void {}

export interface ProfileRecord {
  id?: string;
  name?: string | null;
  username?: string | null;
  avatarUrl?: string | null;
}

const PROFILE_FRESH_MS = 60_000;
const profiles = new Map<string, { at: number; profile: ProfileRecord }>();
const profileRequests = new Map<string, Promise<ProfileRecord>>();

/** A profile fetched in the last minute, if any. */
export function getCachedProfile(userId: string): ProfileRecord | undefined {
  const entry = profiles.get(userId);
  return entry && Date.now() - entry.at < PROFILE_FRESH_MS ? entry.profile : undefined;
}

/** A user's profile: from the cache when fresh, else fetched (concurrent fetches share one request). */
export function fetchUserProfile(userId: string): Promise<ProfileRecord> {
  const cached = getCachedProfile(userId);
  if (cached) return Promise.resolve(cached);
  let request = profileRequests.get(userId);
  if (!request) {
    request = apiFetch<{ user?: ProfileRecord }>(withQuery(API_ENDPOINTS.USER_PROFILE, { userId }))
      .then((answer) => {
        if (!answer?.user) throw new Error('No such user');
        profiles.set(userId, { at: Date.now(), profile: answer.user });
        return answer.user;
      })
      .finally(() => profileRequests.delete(userId));
    profileRequests.set(userId, request);
  }
  return request;
}

export const inboxState = proxy({ unreadCount: 0 });

export async function refreshInboxCount(): Promise<void> {}

export function scheduleInboxCountRefresh(_delayMs: number): void {}

export async function fetchSaved(_reset: boolean): Promise<void> {}

export async function getBlockedUsers(): Promise<void> {}

export function startIdleDetection(_userId: string): void {}

export function stopIdleDetection(): void {}

/** Web push, web build only. */
export const isWebPushSupported = false;

export async function subscribeToPush(): Promise<void> {}

export function onNotificationClick(_handler: (data: { serverId?: unknown; channelId?: unknown }) => void): () => void {
  return () => {};
}
