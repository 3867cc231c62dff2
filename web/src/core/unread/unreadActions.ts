// Unread and mention counts per channel, server and direct conversation (kept
// in the server store), the read pointers, and the channel read
// acknowledgement: at once on the client, then with the back end, one request
// at a time per channel, with a keep-alive send of what is still scheduled
// when the page goes away.
import { ApiError, apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { getLastMessageId } from '../messageStore/index.ts';
import { timeOf } from '../records/index.ts';
import { serverStoreState } from '../serverStore/index.ts';
import { onConversationDeleted } from '../dms/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

const log = logger('UnreadActions');

export const CHANNEL_ACK_DELAY_MS = 1500;
const MARK_READ_SETTLE_MS = 100;
/** Channel types read as a whole rather than up to a message. */
const MARK_READ_TYPES = new Set(['threads', 'tasks', 'calendar']);

/** Channels the user marked unread: not acknowledged automatically until they leave them. */
export const ackSuppression = new Set<string>();
const scheduledAcks = new Map<string, ReturnType<typeof setTimeout>>();
export const unreadEntryMarkers: Record<string, { lastReadMessageId: string | null; count: number }> = {};

function myUserId(): string | null {
  const user = authState.user;
  return authState.isAuthenticated && user ? user.$id || user.id || null : null;
}

export const taskKey = (serverId: string) => `server:${serverId}:task`;
export const eventKey = (serverId: string) => `server:${serverId}:event`;

function sumOfServer(serverId: string): number {
  const counts = serverStoreState.unreadCounts;
  let total = (counts[taskKey(serverId)] ?? 0) + (counts[eventKey(serverId)] ?? 0);
  for (const channel of serverStoreState.serverChannels[serverId] ?? []) total += counts[channel.id] ?? 0;
  return total;
}

// --- counts ------------------------------------------------------------------------------

export function updateChannelUnreadCount(key: string, count: number, serverId: string | null = null): void {
  const old = serverStoreState.unreadCounts[key] ?? 0;
  if (serverStoreState.unreadCounts[key] !== count) serverStoreState.unreadCounts[key] = count;
  if (!serverId) return;
  const channels = serverStoreState.serverChannels[serverId];
  const total =
    channels && channels.length > 0
      ? sumOfServer(serverId)
      : Math.max(0, (serverStoreState.serverUnreadTotals[serverId] ?? 0) + count - old);
  if (serverStoreState.serverUnreadTotals[serverId] !== total) serverStoreState.serverUnreadTotals[serverId] = total;
}

export function clearChannelUnreadCount(key: string, serverId: string | null = null): void {
  updateChannelUnreadCount(key, 0, serverId);
}

export function getChannelUnreadCount(key: string): number {
  return serverStoreState.unreadCounts[key] ?? 0;
}

export const getUnreadCount = getChannelUnreadCount;

/** The sum over the server's channels when its channel list is known (task and calendar keys left out), else its stored total. */
export function getServerUnreadCount(serverId: string): number {
  const channels = serverStoreState.serverChannels[serverId];
  if (!channels) return serverStoreState.serverUnreadTotals[serverId] ?? 0;
  return channels.reduce((total, channel) => total + (serverStoreState.unreadCounts[channel.id] ?? 0), 0);
}

export function getServerUnreadTotal(serverId: string): number {
  return serverStoreState.serverUnreadTotals[serverId] ?? 0;
}

export function updateDmUnreadCount(userId: string, count: number): void {
  if (serverStoreState.dmUnreadCounts[userId] !== count) serverStoreState.dmUnreadCounts[userId] = count;
}

export function getDmUnreadCount(userId: string): number {
  return serverStoreState.dmUnreadCounts[userId] ?? 0;
}

export function clearDmUnreadCount(userId: string): void {
  delete serverStoreState.dmUnreadCounts[userId];
  serverStoreState.lastReadAt[userId] = new Date().toISOString();
}

/**
 * The badge of a conversation row. Without a count, a last message from the
 * other user counts as one unread when it is later than the conversation was
 * read; times are compared as times, since the two come from different
 * places and need not share a format or an offset.
 */
export function getDmUnreadDisplayCount(
  userId: string,
  lastMessageAt: string | null | undefined,
  lastMessageAuthorId: string | null | undefined,
  myId: string | null | undefined,
): number {
  const count = getDmUnreadCount(userId);
  if (count > 0) return count;
  if (!lastMessageAt || (myId && lastMessageAuthorId === myId)) return 0;
  const lastMessage = timeOf(lastMessageAt);
  if (lastMessage === 0) return 0;
  const readAt = serverStoreState.lastReadAt[userId];
  const read = readAt ? timeOf(readAt) : 0;
  if (read > 0) return lastMessage > read ? 1 : 0;
  return serverStoreState.readStatesHydrated ? 1 : 0;
}

function mentionValue(count: unknown): number {
  return typeof count === 'number' && Number.isFinite(count) ? Math.max(0, count) : 0;
}

export function updateMentionCount(channelId: string, count: unknown): void {
  const value = mentionValue(count);
  if (serverStoreState.mentionCounts[channelId] !== value) serverStoreState.mentionCounts[channelId] = value;
}

export function getMentionCount(channelId: string): number {
  return mentionValue(serverStoreState.mentionCounts[channelId]);
}

export function setLocalReadState(id: string, messageId: string): void {
  if (serverStoreState.localReadMessageIds[id] !== messageId) serverStoreState.localReadMessageIds[id] = messageId;
}

export function getRecentMarkAsRead(channelId: string): number | undefined {
  return serverStoreState._recentMarkAsRead[channelId];
}

/** Where the unread messages began when a channel is entered (the view's first-unread line). */
export function captureUnreadEntryMarker(channelId: string): void {
  unreadEntryMarkers[channelId] = {
    lastReadMessageId: serverStoreState.localReadMessageIds[channelId] ?? null,
    count: getChannelUnreadCount(channelId),
  };
}

// --- acknowledging a channel -----------------------------------------------------------------

function channelInfo(channelId: string): { serverId: string | null; type: string | null } {
  for (const [serverId, channels] of Object.entries(serverStoreState.serverChannels)) {
    const channel = channels.find((item) => item.id === channelId);
    if (channel) return { serverId, type: typeof channel.type === 'string' ? channel.type : null };
  }
  return { serverId: null, type: null };
}

async function postMarkRead(channelId: string): Promise<void> {
  await apiFetch(API_ENDPOINTS.MARK_READ, { method: 'POST', body: { channelId } });
}

async function acknowledge(channelId: string): Promise<void> {
  let lastId: string | null = null;
  try {
    lastId = getLastMessageId(channelId);
  } catch {
    log.warn('Could not get last message ID from message store');
  }
  serverStoreState.unreadCounts[channelId] = 0;
  serverStoreState._recentMarkAsRead[channelId] = Date.now();
  if (lastId) setLocalReadState(channelId, lastId);
  serverStoreState.mentionCounts[channelId] = 0;

  const { serverId, type } = channelInfo(channelId);
  const messageId = lastId ?? serverStoreState.localReadMessageIds[channelId] ?? null;
  try {
    if ((type && MARK_READ_TYPES.has(type)) || !messageId) {
      await postMarkRead(channelId);
      return;
    }
    const body: Record<string, unknown> = { channelId, messageId, isDm: false };
    if (serverId) body.serverId = serverId;
    try {
      await apiFetch(API_ENDPOINTS.UNREAD_ACK, { method: 'POST', body });
    } catch (error) {
      if (!(error instanceof ApiError) || error.status < 400 || error.status >= 500 || error.status === 429) throw error;
      log.warn(`ACK refused (${error.status}) for channel ${channelId} message ${messageId} — marking read by timestamp`);
      await postMarkRead(channelId);
    }
  } catch (error) {
    log.error('Backend API error when marking channel as read:', error);
  }
}

/** Marks a channel read: at once on the client, then with the back end (one request at a time). */
export function markChannelAsRead(channelId: string): Promise<void> {
  const userId = myUserId();
  if (!userId || !channelId) {
    log.warn('Cannot mark channel as read: missing user or channelId');
    return Promise.resolve();
  }
  if (ackSuppression.has(channelId)) return Promise.resolve();
  const key = `${userId}-${channelId}`;
  const running = serverStoreState._markChannelAsReadPromises[key] as Promise<void> | undefined;
  if (running) {
    log.debug(`markChannelAsRead already in progress for channel ${channelId}, waiting...`);
    return running;
  }
  const promise = acknowledge(channelId).finally(() => {
    setTimeout(() => {
      if (serverStoreState._markChannelAsReadPromises[key] === promise) delete serverStoreState._markChannelAsReadPromises[key];
    }, MARK_READ_SETTLE_MS);
  });
  serverStoreState._markChannelAsReadPromises[key] = promise;
  return promise;
}

let lifecycleInstalled = false;

/** Scheduled acknowledgements run at once when the user leaves the window, and go out keep-alive when the page goes away. */
function installLifecycle(): void {
  if (lifecycleInstalled || typeof window === 'undefined') return;
  lifecycleInstalled = true;
  window.addEventListener('blur', flushAllChannelAcks);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flushAllChannelAcks();
  });
  window.addEventListener('pagehide', sendScheduledAcksOnUnload);
}

export function scheduleChannelAck(channelId: string): void {
  if (scheduledAcks.has(channelId)) return;
  installLifecycle();
  scheduledAcks.set(
    channelId,
    setTimeout(() => {
      scheduledAcks.delete(channelId);
      markChannelAsRead(channelId).catch(() => {});
    }, CHANNEL_ACK_DELAY_MS),
  );
}

export function flushChannelAck(channelId: string): void {
  const timer = scheduledAcks.get(channelId);
  if (timer === undefined) return;
  clearTimeout(timer);
  scheduledAcks.delete(channelId);
  markChannelAsRead(channelId).catch(() => {});
}

export function flushAllChannelAcks(): void {
  for (const channelId of [...scheduledAcks.keys()]) flushChannelAck(channelId);
}

/** "pagehide": what is still scheduled goes out as requests that outlive the page. */
export function sendScheduledAcksOnUnload(): void {
  const channelIds = [...scheduledAcks.keys()];
  for (const timer of scheduledAcks.values()) clearTimeout(timer);
  scheduledAcks.clear();
  const token = authState.jwt;
  if (!token) return;
  for (const channelId of channelIds) {
    const messageId = getLastMessageId(channelId) ?? serverStoreState.localReadMessageIds[channelId];
    if (!messageId) continue;
    const { serverId } = channelInfo(channelId);
    const body: Record<string, unknown> = { channelId, messageId, isDm: false };
    if (serverId) body.serverId = serverId;
    sendKeepAlive(API_ENDPOINTS.UNREAD_ACK, token, body);
  }
}

/** A POST that survives the page's unloading; failures are ignored. */
export function sendKeepAlive(url: string, token: string, body: Record<string, unknown>): void {
  try {
    void fetch(url, {
      method: 'POST',
      keepalive: true,
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    }).catch(() => {});
  } catch {
    // The page is going away.
  }
}

/** Test and sign-out helper: forgets scheduled acknowledgements, suppressions and entry markers. */
export function resetUnreadModule(): void {
  for (const timer of scheduledAcks.values()) clearTimeout(timer);
  scheduledAcks.clear();
  ackSuppression.clear();
  for (const key of Object.keys(unreadEntryMarkers)) delete unreadEntryMarkers[key];
}

/** The unread operations offered through `useServerStore`. */
export const unreadActions = {
  updateChannelUnreadCount,
  clearChannelUnreadCount,
  getChannelUnreadCount,
  getUnreadCount,
  getServerUnreadCount,
  getServerUnreadTotal,
  updateDmUnreadCount,
  getDmUnreadCount,
  clearDmUnreadCount,
  getDmUnreadDisplayCount,
  updateMentionCount,
  getMentionCount,
  setLocalReadState,
  getRecentMarkAsRead,
  captureUnreadEntryMarker,
  markChannelAsRead,
  scheduleChannelAck,
  flushChannelAck,
};

onSignOut('stores', resetUnreadModule);
// A deleted conversation takes its unread count along.
onConversationDeleted(clearDmUnreadCount);
