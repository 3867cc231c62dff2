// The server store's actions: servers, channels and categories. Changes that
// the interface must show at once are applied optimistically and undone when
// the back end refuses them; each carries a client nonce so its realtime echo
// is recognised. Actions answer {success, error} instead of throwing, except
// `fetchChannels` (throws after logging) and `getServerById` (answers null).
import { t } from '@lingui/core/macro';
import { ApiError, apiErrorMessage, apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { loadServerNotificationPreferences } from '../notifications/index.ts';
import { setPermissionSeeds } from '../permissions/index.ts';
import {
  isObject,
  normalizePermissionSeed,
  sortByPosition,
  timeOf,
  UNCATEGORIZED,
  type Category,
  type Channel,
  type Json,
  type Server,
  type ServerEntry,
} from '../records/index.ts';
import { joinErrorText } from '../screening/index.ts';
import { refreshInviteCode, requestInviteCode, requestJoinByInvite } from '../invites/index.ts';
import { isNarrowWindow, navigateTo, saveLastVisitedChannel } from '../navigation/index.ts';
import { captureUnreadEntryMarker, markChannelAsRead } from '../unread/index.ts';
import { hydrateServerEntry } from './hydrate.ts';
import { channelPendingNonces, generateClientNonce, serverPendingNonces } from '../serverStore/index.ts';
import { currentServerId, dropServer, resetServerFields, serverStoreState, writeServerChannels } from '../serverStore/index.ts';

const log = logger('ServerStore');

export const CURRENT_CHANNEL_KEY = 'currentChannelId';

export type ActionResult<T extends object = object> = ({ success: true } & T) | { success: false; error: string };

function myUserId(): string | null {
  const user = authState.user;
  return authState.isAuthenticated && user ? user.$id || user.id || null : null;
}

function setStoredChannelId(id: string): void {
  try {
    localStorage.setItem(CURRENT_CHANNEL_KEY, id);
  } catch {
    // Storage is full or blocked.
  }
}

/** The back end's message for a refused request, the error's own for anything else, else `fallback`. */
function failureText(error: unknown, fallback: string): string {
  if (error instanceof ApiError) return apiErrorMessage(error, fallback);
  return error instanceof Error && error.message ? error.message : fallback;
}

/** A path of the client's own routes, with each id encoded as one segment. */
function route(...parts: string[]): string {
  return '/' + parts.map(encodeURIComponent).join('/');
}

function plain<T extends object>(record: T): T {
  return { ...record };
}

// --- channels -------------------------------------------------------------------------

export function getServerChannels(serverId: string): Channel[] {
  return serverStoreState.serverChannels[serverId] ?? [];
}

export function hasChannels(serverId: string): boolean {
  return getServerChannels(serverId).length > 0;
}

/** Selects a channel (a record; an id is looked up among the current server's channels). */
export function setCurrentChannel(channel: Channel | string | null): void {
  let record: Channel | null;
  if (typeof channel === 'string') {
    log.error('setCurrentChannel called with string ID instead of channel object:', channel);
    record = serverStoreState.channels.find((item) => item.id === channel) ?? null;
    if (!record) {
      log.error('Could not find channel object for ID:', channel);
      return;
    }
  } else {
    record = channel;
  }
  if ((record?.id ?? null) === (serverStoreState.currentChannel?.id ?? null)) return;
  // A copy: views pass records read from snapshots, which are frozen.
  serverStoreState.currentChannel = record ? { ...record } : null;
  if (record && record.type !== 'voice' && record.type !== 'video') {
    captureUnreadEntryMarker(record.id);
    void markChannelAsRead(record.id).catch((error) => log.error('Marking the channel read failed:', error));
  }
  setStoredChannelId(record?.id ?? '');
  if (record?.serverId) saveLastVisitedChannel(record.serverId, record.id);
}

/**
 * Rows without an id are dropped; of two rows with one id, a named row wins
 * over a blank one, else the later `updatedAt`, else the first.
 */
export function dedupeChannels(rows: readonly Channel[], serverId = ''): Channel[] {
  const kept = new Map<string, Channel>();
  let dropped = 0;
  for (const row of rows) {
    if (!row || typeof row.id !== 'string' || !row.id) {
      dropped += 1;
      continue;
    }
    const existing = kept.get(row.id);
    if (!existing) {
      kept.set(row.id, row);
      continue;
    }
    dropped += 1;
    const named = (channel: Channel) => typeof channel.name === 'string' && channel.name.trim() !== '';
    const replace =
      named(row) !== named(existing) ? named(row) : timeOf(row.updatedAt) > timeOf(existing.updatedAt);
    if (replace) kept.set(row.id, row);
  }
  if (dropped > 0) {
    log.warn(`[fetchChannels] server ${serverId}: deduped ${dropped} ghost channel row(s) — backend has duplicates in channels_by_server`);
  }
  return [...kept.values()];
}

/** The server's channels from the back end, unless they are known (or being fetched). */
export async function fetchChannels(serverId: string, force = false): Promise<Channel[]> {
  const stored = getServerChannels(serverId);
  if (serverStoreState._fetchingChannels[serverId]) return stored;
  if (serverStoreState._loadedServers.has(serverId) && stored.length > 0) return stored;
  if (!force && serverId in serverStoreState.serverChannels) return stored;
  try {
    if (!myUserId()) throw new Error(t`User not authenticated`);
    serverStoreState._fetchingChannels[serverId] = true;
    const answer = await apiFetch<unknown>(joinPath(API_ENDPOINTS.SERVER_CHANNELS, serverId, 'channels'));
    const rows = Array.isArray(answer) ? answer : isObject(answer) && Array.isArray(answer.channels) ? answer.channels : [];
    const channels = dedupeChannels(
      (rows as Channel[]).map((row) => ({ ...row, serverId: row.serverId || serverId })),
      serverId,
    );
    writeServerChannels(serverId, channels);
    return channels;
  } catch (error) {
    log.error(`Failed to fetch channels for server ${serverId}:`, error);
    serverStoreState.error = failureText(error, String(error));
    throw error;
  } finally {
    delete serverStoreState._fetchingChannels[serverId];
  }
}

/** Merges a channel into its server's list (or appends it); needs `serverId`. */
export function addOrUpdateChannel(channel: Channel): void {
  if (!channel?.serverId) {
    log.error('Cannot add channel without serverId:', channel);
    return;
  }
  const list = getServerChannels(channel.serverId);
  const index = list.findIndex((item) => item.id === channel.id);
  const next = index === -1 ? [...list, channel] : list.map((item, i) => (i === index ? { ...item, ...channel } : item));
  writeServerChannels(channel.serverId, next);
  const current = serverStoreState.currentChannel;
  if (current && current.id === channel.id) serverStoreState.currentChannel = { ...current, ...channel };
}

/** Removes a channel (its server found when not given); the selection lets go of it. */
export function removeChannel(channelId: string, serverId?: string | null): void {
  const owner =
    serverId ?? Object.keys(serverStoreState.serverChannels).find((id) => getServerChannels(id).some((item) => item.id === channelId));
  if (!owner) {
    log.error('Cannot remove channel without serverId:', channelId);
    return;
  }
  writeServerChannels(
    owner,
    getServerChannels(owner).filter((item) => item.id !== channelId),
  );
  if (serverStoreState.currentChannel?.id === channelId) serverStoreState.currentChannel = null;
}

export function reassignChannelsToUncategorized(serverId: string, categoryId: string): void {
  writeServerChannels(
    serverId,
    getServerChannels(serverId).map((channel) => (channel.categoryId === categoryId ? { ...channel, categoryId: UNCATEGORIZED } : channel)),
  );
}

/** Merges one record or a list by id into `channels`. */
export function setChannels(channelOrList: Channel | Channel[]): void {
  const incoming = Array.isArray(channelOrList) ? channelOrList : [channelOrList];
  const next = [...serverStoreState.channels];
  for (const channel of incoming) {
    const index = next.findIndex((item) => item.id === channel.id);
    if (index === -1) next.push(channel);
    else next[index] = { ...next[index], ...channel };
  }
  serverStoreState.channels = next;
}

export interface NewChannel {
  name: string;
  type: string;
  serverId: string;
  description?: string;
  isNsfw?: boolean;
  termsText?: string;
  termsRequired?: boolean;
}

/** Creates a channel, showing it at once under its nonce until the back end answers. */
export async function createChannel(fields: NewChannel): Promise<ActionResult<{ channelId: string; channel: Channel }>> {
  const { name, type, serverId } = fields;
  if (!name || !type || !serverId) return { success: false, error: t`Missing required channel fields` };
  const nonce = generateClientNonce();
  const optimistic: Channel = {
    id: nonce,
    name,
    description: fields.description ?? '',
    type,
    serverId,
    isNsfw: fields.isNsfw ?? false,
    termsText: fields.termsText ?? '',
    termsRequired: fields.termsRequired ?? false,
    createdAt: new Date().toISOString(),
  };
  addOrUpdateChannel(optimistic);
  channelPendingNonces.add(nonce);
  serverStoreState.isCreatingChannel = true;
  try {
    const answer = await apiFetch<{ success?: boolean; channel?: Channel; message?: string }>(API_ENDPOINTS.CREATE_CHANNEL, {
      method: 'POST',
      body: {
        name,
        description: optimistic.description,
        type,
        serverId,
        isNsfw: optimistic.isNsfw,
        termsText: optimistic.termsText,
        termsRequired: optimistic.termsRequired,
        nonce,
      },
    });
    if (answer?.success !== true || !answer.channel) throw new Error(answer?.message || t`Failed to create channel`);
    const channel: Channel = { ...answer.channel, serverId: answer.channel.serverId || serverId };
    removeChannel(nonce, serverId);
    addOrUpdateChannel(channel);
    serverStoreState.servers = serverStoreState.servers.map((server) =>
      server.id === serverId && Array.isArray(server.channels) && !server.channels.some((item: Channel) => item?.id === channel.id)
        ? { ...server, channels: [...server.channels, channel] }
        : server,
    );
    channelPendingNonces.settle(nonce);
    return { success: true, channelId: channel.id, channel };
  } catch (error) {
    const message = failureText(error, t`Failed to create channel`);
    channelPendingNonces.delete(nonce);
    removeChannel(nonce, serverId);
    serverStoreState.error = message;
    return { success: false, error: message };
  } finally {
    serverStoreState.isCreatingChannel = false;
  }
}

/** The current server and a signed-in user, or the reason why not. */
function preconditions(): { serverId: string } | { error: string } {
  if (!myUserId()) return { error: t`Not authenticated` };
  const serverId = currentServerId();
  if (!serverId) return { error: t`No server selected` };
  return { serverId };
}

const UPDATABLE_CHANNEL_FIELDS = ['name', 'isPrivate', 'allowedUsers', 'isNsfw', 'termsText', 'termsRequired', 'slowModeSeconds'] as const;

/** Changes a channel of the current server at once, and puts the old row back when the back end refuses. */
export async function updateChannel(channelId: string, changes: Partial<Channel>): Promise<ActionResult<{ channel?: Channel }>> {
  const ready = preconditions();
  if ('error' in ready) return { success: false, error: ready.error };
  const { serverId } = ready;
  const nonce = generateClientNonce();
  channelPendingNonces.add(nonce);
  const old = getServerChannels(serverId).find((item) => item.id === channelId);
  const oldRow = old ? plain(old) : null;
  const oldCurrent = serverStoreState.currentChannel?.id === channelId ? plain(serverStoreState.currentChannel) : null;
  if (oldRow) addOrUpdateChannel({ ...oldRow, ...changes, id: channelId, serverId });

  const body: Json = { serverId, channelId, nonce };
  for (const field of UPDATABLE_CHANNEL_FIELDS) if (field in changes) body[field] = changes[field];
  try {
    const answer = await apiFetch<{ success?: boolean; channel?: Channel; message?: string }>(API_ENDPOINTS.UPDATE_CHANNEL, {
      method: 'POST',
      body,
    });
    if (answer?.success === false) throw new Error(answer.message || t`Failed to update channel`);
    if (answer?.channel) addOrUpdateChannel({ ...answer.channel, serverId: answer.channel.serverId || serverId });
    return { success: true, channel: answer?.channel };
  } catch (error) {
    if (oldRow) {
      writeServerChannels(
        serverId,
        getServerChannels(serverId).map((item) => (item.id === channelId ? oldRow : item)),
      );
    }
    if (oldCurrent && serverStoreState.currentChannel?.id === channelId) serverStoreState.currentChannel = oldCurrent;
    const message = failureText(error, t`Failed to update channel`);
    serverStoreState.error = message;
    return { success: false, error: message };
  } finally {
    channelPendingNonces.delete(nonce);
  }
}

/** Deletes a channel of the current server at once, and puts it back when the back end refuses. */
export async function deleteChannel(channelId: string): Promise<ActionResult> {
  const ready = preconditions();
  if ('error' in ready) return { success: false, error: ready.error };
  const { serverId } = ready;
  const nonce = generateClientNonce();
  channelPendingNonces.add(nonce);
  const before = getServerChannels(serverId);
  const index = before.findIndex((item) => item.id === channelId);
  const oldRow = index === -1 ? null : plain(before[index]);
  const wasCurrent = serverStoreState.currentChannel?.id === channelId;
  removeChannel(channelId, serverId);
  if (wasCurrent) setStoredChannelId('');
  try {
    const answer = await apiFetch<{ success?: boolean; message?: string }>(API_ENDPOINTS.DELETE_CHANNEL, {
      method: 'POST',
      body: { serverId, channelId, nonce },
    });
    if (answer?.success === false) throw new Error(answer.message || t`Failed to delete channel`);
    channelPendingNonces.settle(nonce);
    return { success: true };
  } catch (error) {
    channelPendingNonces.delete(nonce);
    if (oldRow && !getServerChannels(serverId).some((item) => item.id === channelId)) {
      const list = [...getServerChannels(serverId)];
      list.splice(Math.min(index, list.length), 0, oldRow);
      writeServerChannels(serverId, list);
    }
    const message = failureText(error, t`Failed to delete channel`);
    serverStoreState.error = message;
    return { success: false, error: message };
  }
}

// --- servers ----------------------------------------------------------------------------

/** Drops the read state of the older storage layout and the unread counts. */
export function initializeWithPersistedData(): void {
  const userId = myUserId();
  if (!userId) return;
  try {
    localStorage.removeItem(`kolvan_read_status_${userId}`);
  } catch {
    // Storage is blocked.
  }
  serverStoreState.unreadCounts = {};
  serverStoreState.serverUnreadTotals = {};
}

/** Loads a server's data unless it came with the bundle or was loaded since. */
export async function loadServerData(serverId: string): Promise<void> {
  const isCurrent = () => currentServerId() === serverId;
  if (serverStoreState._loadedServers.has(serverId)) {
    if (isCurrent()) serverStoreState.channels = getServerChannels(serverId);
    return;
  }
  if (hasChannels(serverId)) {
    serverStoreState._loadedServers.add(serverId);
    if (isCurrent()) serverStoreState.channels = getServerChannels(serverId);
    return;
  }
  log.info(`[SERVER DATA] ${serverId} not in store — fetching channels from API`);
  try {
    const channels = await fetchChannels(serverId, true);
    if (channels.length > 0) {
      serverStoreState._loadedServers.add(serverId);
      if (isCurrent()) serverStoreState.channels = channels;
    } else {
      log.warn(`[SERVER DATA] ${serverId} has no channels`);
    }
  } catch (error) {
    log.error(`[SERVER DATA] Failed to load ${serverId}:`, error);
  }
}

/** Selects a server (null: none). */
export function setCurrentServer(server: Server | null): void {
  if ((server?.id ?? null) === currentServerId() && server !== null) return;
  if (server === null && serverStoreState.currentServer === null) return;
  if (isNarrowWindow()) serverStoreState.currentChannel = null;
  serverStoreState.currentServer = server ? { ...server } : null;
  if (!server?.id) {
    serverStoreState.channels = [];
    return;
  }
  const serverId = server.id;
  if (!serverStoreState._loadedServers.has(serverId)) {
    void loadServerData(serverId).then(() => {
      if (currentServerId() === serverId) serverStoreState.channels = getServerChannels(serverId);
    });
  }
  serverStoreState.channels = getServerChannels(serverId);
}

/** Initial data come only with the session bundle. */
export function loadAllUserData(): void {
  log.info('[CORE DATA] No-op — data hydrated via SESSION_READY socket event');
}

/** A server's record as the discovery endpoint gives it; null when that fails. */
export async function getServerById(serverId: string): Promise<Server | null> {
  try {
    const answer = await apiFetch<Json>(joinPath(API_ENDPOINTS.BASE_URL, 'discover', 'server', serverId), { auth: 'optional' });
    const record = isObject(answer?.server) ? answer.server : answer;
    return isObject(record) ? (record as Server) : null;
  } catch (error) {
    log.error(`Failed to get server ${serverId}:`, error);
    return null;
  }
}

/** Changes fields of a stored server on this client only (the back end changed them already). */
export function patchServerLocally(serverId: string, changes: Partial<Server>): void {
  patchServer(serverId, changes);
}

function patchServer(serverId: string, changes: Partial<Server>): void {
  serverStoreState.servers = serverStoreState.servers.map((server) => (server.id === serverId ? { ...server, ...changes } : server));
  if (currentServerId() === serverId && serverStoreState.currentServer) {
    serverStoreState.currentServer = { ...serverStoreState.currentServer, ...changes };
  }
}

export async function updateServer(serverId: string, changes: Partial<Server>): Promise<ActionResult> {
  try {
    await apiFetch(API_ENDPOINTS.UPDATE_SERVER, { method: 'POST', body: { ...changes, server_id: serverId } });
    patchServer(serverId, changes);
    return { success: true };
  } catch (error) {
    return { success: false, error: failureText(error, t`Failed to update server`) };
  }
}

export async function generateInviteCode(
  serverId: string,
): Promise<ActionResult<{ inviteLink: string; inviteCode: string; inviteCodeExpires: string }>> {
  try {
    const answer = await refreshInviteCode(serverId);
    if (!answer?.success) throw new Error(typeof answer?.message === 'string' && answer.message ? answer.message : t`Failed to generate invite code`);
    const inviteCode = typeof answer.inviteCode === 'string' ? answer.inviteCode : '';
    const inviteCodeExpires = typeof answer.inviteCodeExpires === 'string' ? answer.inviteCodeExpires : '';
    patchServer(serverId, { inviteCode, inviteCodeExpires });
    return { success: true, inviteLink: typeof answer.inviteLink === 'string' ? answer.inviteLink : '', inviteCode, inviteCodeExpires };
  } catch (error) {
    return { success: false, error: failureText(error, t`Failed to generate invite code`) };
  }
}

export async function getInviteCode(serverId: string): Promise<
  ActionResult<{
    hasInviteCode: boolean;
    inviteLink?: string;
    inviteCode?: string;
    inviteCodeExpires?: string | null;
    isExpired?: boolean;
  }>
> {
  try {
    const answer = await requestInviteCode(serverId);
    if (!answer?.has_invite_code) return { success: true, hasInviteCode: false };
    const inviteCode = typeof answer.invite_code === 'string' ? answer.invite_code : '';
    const inviteCodeExpires = (answer.invite_code_expires as string | null | undefined) ?? null;
    patchServer(serverId, { inviteCode, inviteCodeExpires });
    return {
      success: true,
      hasInviteCode: true,
      inviteLink: typeof answer.invite_link === 'string' ? answer.invite_link : '',
      inviteCode,
      inviteCodeExpires,
      isExpired: Boolean(answer.is_expired),
    };
  } catch (error) {
    return { success: false, error: failureText(error, t`Failed to get invite code`) };
  }
}

/** Deletes a server at once, and puts it back (at the end of the list) when the back end refuses. */
export async function deleteServer(serverId: string): Promise<ActionResult> {
  const nonce = generateClientNonce();
  serverPendingNonces.add(nonce);
  const server = serverStoreState.servers.find((item) => item.id === serverId);
  const saved = server ? plain(server) : null;
  if (dropServer(serverId)) navigateTo('/app');
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.DELETE_SERVER, { method: 'POST', body: { server_id: serverId, nonce } });
    if (!answer?.success) throw new Error(typeof answer?.error === 'string' && answer.error ? answer.error : t`Failed to delete server`);
    serverPendingNonces.settle(nonce);
    return { success: true };
  } catch (error) {
    serverPendingNonces.delete(nonce);
    if (saved && !serverStoreState.servers.some((item) => item.id === serverId)) serverStoreState.servers.push(saved);
    return { success: false, error: failureText(error, t`Failed to delete server`) };
  }
}

export async function leaveServer(serverId: string): Promise<{ success: boolean; message?: string; error?: string }> {
  if (!myUserId()) return { success: false, error: t`User not authenticated` };
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.LEAVE_SERVER, { method: 'POST', body: { server_id: serverId } });
    if (!answer?.success) {
      return { success: false, error: typeof answer?.message === 'string' && answer.message ? answer.message : t`Failed to leave server` };
    }
    if (dropServer(serverId)) navigateTo('/app');
    return {
      success: true,
      message: typeof answer.message === 'string' && answer.message ? answer.message : t`Successfully left the server`,
    };
  } catch (error) {
    return { success: false, error: failureText(error, t`Failed to leave server`) };
  }
}

/** Joins by invite code, or by id for public servers; the answer's entry fills the stores. */
export async function joinServerByInvite(codeOrId: string, byServerId = false): Promise<{ success: boolean; data?: Json; error?: string }> {
  try {
    const body = byServerId ? { server_id: codeOrId, join_type: 'server_id' } : { invite_code: codeOrId, join_type: 'invite_code' };
    const answer = await requestJoinByInvite(body);
    const joinedId =
      (typeof answer.server_id === 'string' && answer.server_id) ||
      (typeof answer.serverId === 'string' && answer.serverId) ||
      (byServerId ? codeOrId : '');
    let hydrated = false;
    if (joinedId && isObject(answer.server_ready)) {
      try {
        hydrateServerEntry(joinedId, answer.server_ready as unknown as ServerEntry);
        hydrated = true;
      } catch (error) {
        log.error('Hydrating the joined server failed:', error);
      }
    }
    if (!hydrated && joinedId) {
      try {
        const record = await getServerById(joinedId);
        if (record && !serverStoreState.servers.some((item) => item.id === joinedId)) serverStoreState.servers.push(record);
        await fetchChannels(joinedId, true);
        serverStoreState._loadedServers.add(joinedId);
      } catch (error) {
        log.error('Loading the joined server failed:', error);
      }
    }
    return { success: true, data: answer };
  } catch (error) {
    return { success: false, error: joinErrorText(error) };
  }
}

export interface NewServer {
  name: string;
  description?: string;
  type?: string;
  icon?: string | null;
}

/** Creates a server and selects it. */
export async function createServer(fields: NewServer): Promise<ActionResult<{ serverId: string; server: Server }>> {
  const userId = myUserId();
  if (!userId) return { success: false, error: t`You must be logged in to create a server` };
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.CREATE_SERVER, {
      method: 'POST',
      body: { name: fields.name, description: fields.description ?? '', type: fields.type ?? 'public', icon: fields.icon ?? null },
    });
    if (answer?.success !== true) {
      throw new Error(typeof answer?.message === 'string' && answer.message ? answer.message : t`Server creation failed`);
    }
    const serverId = typeof answer.server_id === 'string' ? answer.server_id : '';
    if (!serverId) throw new Error(t`Server ID not returned from backend`);
    if (isObject(answer.server_ready)) {
      hydrateServerEntry(serverId, answer.server_ready as unknown as ServerEntry);
      const server = serverStoreState.servers.find((item) => item.id === serverId) as Server;
      setCurrentServer(server);
      return { success: true, serverId, server: plain(server) };
    }
    const now = new Date().toISOString();
    const server: Server = {
      id: serverId,
      name: fields.name,
      description: fields.description ?? '',
      type: fields.type ?? 'public',
      icon: fields.icon ?? null,
      ownerId: userId,
      members: [userId],
      additional_admins: [],
      banned_users: [],
      inviteCode: typeof answer.invite_code === 'string' ? answer.invite_code : '',
      inviteCodeExpires: (answer.invite_code_expires as string | null | undefined) ?? null,
      banner: '',
      bannerUrl: '',
      category: '',
      tags: [],
      createdAt: now,
      updatedAt: now,
    };
    serverStoreState.servers.push(server);
    setCurrentServer(server);
    setPermissionSeeds({ [serverId]: normalizePermissionSeed({ ownerId: userId }) });
    setTimeout(() => {
      loadServerNotificationPreferences(serverId).catch((error) => log.error('Loading the new server notification settings failed:', error));
    }, 200);
    return { success: true, serverId, server };
  } catch (error) {
    let message = t`Server creation failed`;
    const body = isObject((error as { body?: unknown })?.body) ? ((error as { body: Json }).body as Json) : null;
    if (body && typeof body.message === 'string' && body.message) message = body.message;
    else if (body && typeof body.error === 'string' && body.error) message = body.error;
    else if (error instanceof Error && error.message) message = error.message;
    return { success: false, error: message };
  }
}

export function navigateToApp(): void {
  navigateTo('/app');
}

export function navigateToServerChannel(serverId: string, channelId: string): void {
  navigateTo(route('servers', serverId, 'channels', channelId));
}

export function onChannelNotificationClick(channel: Pick<Channel, 'id' | 'serverId'>): void {
  navigateToServerChannel(channel.serverId, channel.id);
}

/** Empties the servers, channels, categories, selection, busy flags, loaded set and own member data. */
export function clearAllData(): void {
  resetServerFields([
    'servers',
    'channels',
    'serverChannels',
    'serverCategories',
    'currentServer',
    'currentChannel',
    'isLoading',
    'isCreatingChannel',
    '_fetchingChannels',
    '_loadedServers',
    'myMemberData',
  ]);
}

// --- categories ---------------------------------------------------------------------------

export function getServerCategories(serverId: string): Category[] {
  return serverStoreState.serverCategories[serverId] ?? [];
}

export function setServerCategories(serverId: string, categories: Category[] | null): void {
  serverStoreState.serverCategories[serverId] = categories ?? [];
}

/** Merges changes into a category, or replaces it with what the function answers. */
export function updateServerCategory(
  serverId: string,
  categoryId: string,
  changes: Partial<Category> | ((category: Category) => Category),
): void {
  serverStoreState.serverCategories[serverId] = getServerCategories(serverId).map((category) => {
    if (category.id !== categoryId) return category;
    return typeof changes === 'function' ? changes(plain(category)) : { ...category, ...changes };
  });
}

/** Adds a category unless its id is known; the list stays sorted by position. */
export function addServerCategory(serverId: string, category: Category): void {
  const list = getServerCategories(serverId);
  if (list.some((item) => item.id === category.id)) return;
  serverStoreState.serverCategories[serverId] = sortByPosition([...list, category]);
}

export function removeServerCategory(serverId: string, categoryId: string): void {
  serverStoreState.serverCategories[serverId] = getServerCategories(serverId).filter((item) => item.id !== categoryId);
}

/** Every action of the server store by name. */
export const serverActions = {
  getServerChannels,
  hasChannels,
  setCurrentChannel,
  fetchChannels,
  addOrUpdateChannel,
  removeChannel,
  reassignChannelsToUncategorized,
  setChannels,
  createChannel,
  updateChannel,
  deleteChannel,
  initializeWithPersistedData,
  setCurrentServer,
  loadServerData,
  loadAllUserData,
  getServerById,
  updateServer,
  generateInviteCode,
  getInviteCode,
  deleteServer,
  leaveServer,
  joinServerByInvite,
  createServer,
  navigateToApp,
  navigateToServerChannel,
  onChannelNotificationClick,
  clearAllData,
  getServerCategories,
  setServerCategories,
  updateServerCategory,
  addServerCategory,
  removeServerCategory,
};
