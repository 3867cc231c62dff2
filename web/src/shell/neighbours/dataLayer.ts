// What the shell reads and calls of the data layer: the server store and its
// actions, the permissions, the cache housekeeping, the message buffers and
// unread counts, friends and direct conversations, the profile cache, saved
// messages, the inbox count and idle detection, all from the data layer's
// public modules. Web push arrives with its own issue; until then it is
// unsupported and does nothing.
import { SERVER_SETTINGS_PERMISSIONS, useHasAnyPermission } from '../../core/permissions/index.ts';
import type { UserProfile } from '../../core/profiles/index.ts';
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

/** What the shell shows of a user: a cached profile, a friend's details or a conversation's other user. */
export type ProfileRecord = Partial<Pick<UserProfile, 'id' | 'name' | 'username' | 'avatarUrl'>>;
export { friendState, getBlockedUsers, useConversationListQuery, useFriendListQuery } from '../../core/friends/index.ts';
export { activeDmState, dmPath, isViewingDm, setActiveDmUserId } from '../../core/dms/index.ts';
export { fetchSaved, fetchUserProfile, getCachedProfile } from '../../core/profiles/index.ts';
export { inboxState, refreshInboxCount, scheduleInboxCountRefresh } from '../../core/inbox/index.ts';
export { startIdleDetection, stopIdleDetection } from '../../core/people/index.ts';

/** Web push, web build only. */
export const isWebPushSupported = false;

export async function subscribeToPush(): Promise<void> {}

export function onNotificationClick(_handler: (data: { serverId?: unknown; channelId?: unknown }) => void): () => void {
  return () => {};
}
