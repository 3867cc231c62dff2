// What the shell reads and calls of the data layer. The server store, its
// actions, the permissions and the cache housekeeping are the data layer's
// own; the friend store, the message buffers, the inbox count and the
// per-sign-in loaders arrive with later issues, and until then hold the least
// state the shell reads (empty stores) while their operations do nothing.
import { proxy } from 'valtio';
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
export { getDmUnreadDisplayCount as conversationUnreadCount } from '../../core/unread/index.ts';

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
  status?: string;
  details?: { name?: string; username?: string; avatarUrl?: string | null };
}

export interface ConversationRecord {
  otherUserId: string;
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
