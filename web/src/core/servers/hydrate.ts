// Filling the stores from the session bundle ("SESSION_READY", the only source
// of the initial server data) and from one server's entry ("SERVER_READY", or
// the `server_ready` of creating or joining a server).
import toast from 'react-hot-toast';
import { ref } from 'valtio';
import { logger } from '../logger.ts';
import { setAdminDefaultsFromBulk, setUserPrefsFromBulk } from '../notifications/index.ts';
import { setPermissionSeeds } from '../permissions/index.ts';
import { loadNotes, setCustomizationsFromBulk, setMyTimeout } from '../profiles/index.ts';
import {
  isObject,
  myMemberFromBundle,
  myMemberFromServerReady,
  normalizeChannel,
  normalizePermissionSeed,
  normalizeServer,
  positiveCounts,
  type Category,
  type Channel,
  type Json,
  type MyMember,
  type Server,
  type ServerEntry,
  type ServerTagDefinition,
} from '../records/index.ts';
import { checkScreeningStatuses } from '../screening/index.ts';
import { setServerTagDefinitions } from '../../serverTags/index.ts';
import { serverStoreState, writeServerChannels } from '../serverStore/index.ts';

/** Readers of the session bundle's sections owned outside the data layer (the keybinds). */
const bundleSections = new Map<string, (value: Record<string, unknown>) => void>();

/** A feature reads its section of the session bundle (an object) whenever one arrives. */
export function onBundleSection(key: string, read: (value: Record<string, unknown>) => void): void {
  bundleSections.set(key, read);
}

const log = logger('readyProc');

/** The id of the toast that says the bundle never came. */
export const SESSION_READY_FAILED_TOAST = 'session-ready-failed';

function timeoutOf(member: unknown): string | null {
  return isObject(member) && typeof member.timeoutUntil === 'string' ? member.timeoutUntil : null;
}

function channelsOf(entry: ServerEntry, serverId: string): Channel[] {
  return (Array.isArray(entry.channels) ? entry.channels : []).map((raw) => normalizeChannel(raw, serverId));
}

function categoriesOf(entry: ServerEntry): Category[] {
  return Array.isArray(entry.categories) ? entry.categories : [];
}

function tagDefinitionsOf(entry: ServerEntry): ServerTagDefinition[] {
  return Array.isArray(entry.tag_definitions) ? entry.tag_definitions : [];
}

function sum(counts: Record<string, number>): number {
  return Object.values(counts).reduce((total, count) => total + count, 0);
}

/**
 * Replaces the stores with the session bundle. A payload without `servers` is
 * ignored. The server store is written in one step, so views never see half
 * a bundle; a failure after that leaves the later stores as they were.
 */
export function hydrateSessionReady(payload: unknown): void {
  if (!isObject(payload) || !isObject(payload.servers)) {
    log.warn('SESSION_READY received with no servers data');
    return;
  }
  try {
    toast.dismiss(SESSION_READY_FAILED_TOAST);
    const servers: Server[] = [];
    const serverChannels: Record<string, Channel[]> = {};
    const serverCategories: Record<string, Category[]> = {};
    const unreadCounts: Record<string, number> = {};
    const serverUnreadTotals: Record<string, number> = {};
    const myMemberData: Record<string, MyMember> = {};
    const seeds: Record<string, unknown> = {};
    const notificationDefaults: Record<string, Json> = {};
    const customizations: Record<string, Json> = {};
    const tagDefinitions: Record<string, ServerTagDefinition[]> = {};
    const loaded = new Set<string>();

    for (const [key, value] of Object.entries(payload.servers)) {
      if (!isObject(value)) continue;
      const entry = value as unknown as ServerEntry;
      const server = normalizeServer(entry.server, key);
      const serverId = server.id;
      servers.push(server);
      serverChannels[serverId] = channelsOf(entry, serverId);
      serverCategories[serverId] = categoriesOf(entry);
      if (entry.permission_seed) seeds[serverId] = normalizePermissionSeed(entry.permission_seed);
      if (isObject(entry.notification_defaults)) notificationDefaults[serverId] = entry.notification_defaults;
      if (isObject(entry.server_customization)) customizations[serverId] = entry.server_customization;
      const tags = tagDefinitionsOf(entry);
      if (tags.length > 0) tagDefinitions[serverId] = tags;
      const counts = positiveCounts(entry.unread_counts);
      Object.assign(unreadCounts, counts);
      serverUnreadTotals[serverId] = sum(counts);
      setMyTimeout(serverId, timeoutOf(entry.my_member));
      const myMember = myMemberFromBundle(entry.my_member);
      if (myMember) myMemberData[serverId] = myMember;
      loaded.add(serverId);
    }

    const currentId = serverStoreState.currentServer?.id;
    const current = currentId ? servers.find((server) => server.id === currentId) : undefined;
    Object.assign(serverStoreState, {
      servers,
      serverChannels,
      serverCategories,
      unreadCounts,
      serverUnreadTotals,
      dmUnreadCounts: isObject(payload.dm_unread_counts) ? { ...payload.dm_unread_counts } : {},
      myMemberData,
      _loadedServers: ref(loaded),
      isLoading: false,
      error: null,
      _bulkDataLastLoadedAt: Date.now(),
      readStatesHydrated: true,
      // The selection follows the new records; a server that is gone is no longer selected.
      currentServer: current ?? null,
      channels: current ? serverChannels[current.id] : [],
      ...(current ? {} : { currentChannel: null }),
    });

    if (isObject(payload.read_states)) {
      const localReadMessageIds: Record<string, string> = {};
      const lastReadAt: Record<string, string> = {};
      const mentionCounts: Record<string, number> = {};
      for (const [channelId, state] of Object.entries(payload.read_states)) {
        if (!isObject(state)) continue;
        if (typeof state.lastReadMessageId === 'string') localReadMessageIds[channelId] = state.lastReadMessageId;
        if (typeof state.lastReadAt === 'string') lastReadAt[channelId] = state.lastReadAt;
        if (typeof state.mentionCount === 'number' && state.mentionCount > 0) mentionCounts[channelId] = state.mentionCount;
      }
      Object.assign(serverStoreState, { localReadMessageIds, lastReadAt, mentionCounts });
    }

    setPermissionSeeds(seeds);
    if (isObject(payload.user_notification_prefs)) setUserPrefsFromBulk(payload.user_notification_prefs);
    if (Object.keys(notificationDefaults).length > 0) setAdminDefaultsFromBulk(notificationDefaults);
    if (isObject(payload.user_notes)) loadNotes(payload.user_notes as Record<string, string>);
    for (const [key, read] of bundleSections) if (isObject(payload[key])) read(payload[key]);
    if (Object.keys(customizations).length > 0) setCustomizationsFromBulk(customizations);
    for (const [serverId, tags] of Object.entries(tagDefinitions)) setServerTagDefinitions(serverId, tags);
    if (servers.length > 0) {
      checkScreeningStatuses(servers.map((server) => server.id)).catch(() => {
        // The screening status is asked again when a server is opened.
      });
    }
    log.info(`SESSION_READY hydration complete: ${servers.length} servers, ${Object.keys(unreadCounts).length} unread channels`);
  } catch (error) {
    log.error('Failed to handle SESSION_READY:', error);
  }
}

/** Writes one server's entry into the stores; the server's other data stay. */
export function hydrateServerEntry(serverId: string, entry: ServerEntry): void {
  const server = normalizeServer(entry.server, serverId);
  const index = serverStoreState.servers.findIndex((item) => item.id === server.id);
  if (index === -1) serverStoreState.servers.push(server);
  else serverStoreState.servers[index] = { ...serverStoreState.servers[index], ...server };
  if (serverStoreState.currentServer?.id === server.id) {
    serverStoreState.currentServer = { ...serverStoreState.currentServer, ...server };
  }

  writeServerChannels(server.id, channelsOf(entry, server.id));
  serverStoreState.serverCategories[server.id] = categoriesOf(entry);

  const counts = positiveCounts(entry.unread_counts);
  Object.assign(serverStoreState.unreadCounts, counts);
  serverStoreState.serverUnreadTotals[server.id] = sum(counts);

  setMyTimeout(server.id, timeoutOf(entry.my_member));
  const myMember = myMemberFromServerReady(entry.my_member);
  if (myMember) serverStoreState.myMemberData[server.id] = myMember;
  serverStoreState._loadedServers.add(server.id);

  if (entry.permission_seed) {
    setPermissionSeeds({ [server.id]: normalizePermissionSeed(entry.permission_seed) });
  }
  if (isObject(entry.notification_defaults)) setAdminDefaultsFromBulk({ [server.id]: entry.notification_defaults });
  if (isObject(entry.server_customization)) setCustomizationsFromBulk({ [server.id]: entry.server_customization });
  const tags = tagDefinitionsOf(entry);
  if (tags.length > 0) setServerTagDefinitions(server.id, tags);
  log.info(`hydrateServerEntry complete: ${server.name} (${server.id}), ${serverStoreState.serverChannels[server.id].length} channels`);
}
