// What the shell reads and calls of the data layer: the server store, the
// friend store, the message buffers, the inbox count, the legacy cache
// housekeeping and the per-sign-in loaders. The data layer arrives with its
// own issues; until then these hold the least state the shell reads (empty
// stores) and the operations do nothing or answer a failure.
import { proxy } from 'valtio';
import { logger } from '../../core/logger.ts';

const log = logger('DataLayer');

export interface ServerRecord {
  id: string;
  name: string;
  icon?: string | null;
  iconUrl?: string | null;
  ownerId?: string | null;
  inviteCode?: string | null;
  defaultChannelId?: string | null;
}

export interface ChannelRecord {
  id: string;
  name?: string;
  type?: string;
  serverId?: string;
  categoryId?: string | null;
  position?: number | null;
}

export interface CategoryRecord {
  id: string;
  position?: number | null;
}

export interface MemberData {
  nickname?: string | null;
  avatarUrl?: string | null;
}

export const serverStoreState = proxy({
  servers: [] as ServerRecord[],
  currentServer: null as { id: string } | null,
  currentChannel: null as ChannelRecord | null,
  channels: [] as ChannelRecord[],
  serverChannels: {} as Record<string, ChannelRecord[]>,
  serverCategories: {} as Record<string, CategoryRecord[]>,
  unreadCounts: {} as Record<string, number>,
  mentionCounts: {} as Record<string, number>,
  serverUnreadTotals: {} as Record<string, number>,
  dmUnreadCounts: {} as Record<string, number>,
  myMemberData: {} as Record<string, MemberData>,
});

/** Empties servers, channels, per-server lists, the current server and member data. */
export function clearAllData(): void {
  serverStoreState.servers = [];
  serverStoreState.channels = [];
  serverStoreState.serverChannels = {};
  serverStoreState.serverCategories = {};
  serverStoreState.currentServer = null;
  serverStoreState.currentChannel = null;
  serverStoreState.myMemberData = {};
}

/** Resets the unread counters at sign-in. */
export function initializeWithPersistedData(): void {
  serverStoreState.unreadCounts = {};
  serverStoreState.serverUnreadTotals = {};
}

/** The data arrives with the session bundle; this only notes the request. */
export async function loadAllUserData(): Promise<void> {
  log.debug('loadAllUserData: data arrives with the session bundle');
}

export type ServerActionResult = { success: true; message?: string } | { success: false; error: string };
export type InviteResult = { success: true; inviteLink: string; inviteCode: string; inviteCodeExpires?: string | null } | { success: false; error: string };

const NOT_YET = 'Server actions are not available yet.';

export async function leaveServer(_serverId: string): Promise<ServerActionResult> {
  return { success: false, error: NOT_YET };
}

export async function deleteServer(_serverId: string): Promise<ServerActionResult> {
  return { success: false, error: NOT_YET };
}

export async function generateInviteCode(_serverId: string): Promise<InviteResult> {
  return { success: false, error: NOT_YET };
}

/** The nine permissions that open a server's settings. */
export const SETTINGS_PERMISSIONS = [
  'MANAGE_SERVER',
  'MANAGE_ROLES',
  'KICK_MEMBERS',
  'BAN_MEMBERS',
  'MODERATE_MEMBERS',
  'MANAGE_NICKNAMES',
  'MANAGE_EXPRESSIONS',
  'VIEW_AUDIT_LOG',
  'MANAGE_WEBHOOKS',
] as const;

export type PermissionName = (typeof SETTINGS_PERMISSIONS)[number];

/** A server's computed permissions for the signed-in user; nothing is granted while they load. */
export function usePermissions(_serverId: string | null): { loading: boolean; hasPermission: (name: PermissionName) => boolean } {
  return { loading: true, hasPermission: () => false };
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

/** The unread count of a conversation. */
export function conversationUnreadCount(
  otherUserId: string,
  _lastMessageAt: string | null | undefined,
  _lastMessageAuthorId: string | null | undefined,
  _myId: string | null | undefined,
): number {
  return serverStoreState.dmUnreadCounts[otherUserId] ?? 0;
}

/** Clears a conversation's unread count and acknowledges it. */
export async function updateReadStatus(otherUserId: string): Promise<{ success: boolean }> {
  delete serverStoreState.dmUnreadCounts[otherUserId];
  return { success: true };
}

export const messageState = proxy({ activeChannelId: null as string | null });

/** The channels currently on screen. */
export function viewingChannels(): Array<{ id: string }> {
  return [];
}

/** Fetches what a ready channel missed while the page was away. */
export async function fetchNewerOnReconnect(_channelId: string): Promise<void> {}

/** Sends the pending read acknowledgements before the page unloads. */
export function flushPendingAcks(): void {}

/** Empties every message buffer. */
export function clearAllMessages(): void {}

/** Housekeeping of the older local caches; reports whether this is a new browsing session. */
export function initializeCacheManagement(): { isNewSession: boolean; sessionId: string; cleanup: () => void } {
  return { isNewSession: false, sessionId: '', cleanup: () => {} };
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
