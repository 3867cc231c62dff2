// The user's notification preferences: the global switches, a level per
// server and per channel, each server's defaults set by its admins, and the
// mutes with their expiry. Levels and mutes arrive with the session bundle;
// changes go to the back end and are kept here as it answers. A mute shows at
// once and then takes the back end's own end time.
import { t } from '@lingui/core/macro';
import { proxy, useSnapshot } from 'valtio';
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { joinPath } from '../api/index.ts';
import { logger } from '../logger.ts';
import { isObject, timeOf, type Json } from '../records/index.ts';
import { onSignIn, onSignOut } from '../lifecycle/index.ts';

const log = logger('NotificationStore');

export type NotificationLevel = 'all' | 'mentions' | 'nothing';
export type ChannelNotificationLevel = NotificationLevel | 'inherit';

/** Above this many members a server notifies of mentions only, unless told otherwise. */
export const LARGE_SERVER_MEMBERS = 250;
/** The optimistic length of a mute until the back end answers with its own end. */
const OPTIMISTIC_MUTE_MS = 24 * 60 * 60 * 1000;

export interface NotificationPreferences {
  globalMuted: boolean;
  mobilePush: boolean;
  suppressEveryone: boolean;
  suppressRoles: boolean;
  [key: string]: unknown;
}

export interface AdminDefaults {
  defaultLevel?: NotificationLevel | null;
  suppressEveryone?: boolean;
  suppressRoles?: boolean;
  [key: string]: unknown;
}

export const DEFAULT_PREFERENCES: NotificationPreferences = {
  globalMuted: false,
  mobilePush: true,
  suppressEveryone: false,
  suppressRoles: false,
};

export interface NotificationState {
  preferences: NotificationPreferences;
  serverPreferences: Record<string, NotificationLevel>;
  channelPreferences: Record<string, ChannelNotificationLevel>;
  adminDefaults: Record<string, AdminDefaults>;
  _loadingAdminDefaults: Record<string, true>;
  serverMemberCounts: Record<string, number>;
  serverMuteExpiry: Record<string, string | null>;
  channelMuteExpiry: Record<string, string | null>;
  isLoading: boolean;
  error: string | null;
}

function initialState(): NotificationState {
  return {
    preferences: { ...DEFAULT_PREFERENCES },
    serverPreferences: {},
    channelPreferences: {},
    adminDefaults: {},
    _loadingAdminDefaults: {},
    serverMemberCounts: {},
    serverMuteExpiry: {},
    channelMuteExpiry: {},
    isLoading: false,
    error: null,
  };
}

export const notificationState = proxy<NotificationState>(initialState());

export function resetNotificationState(): void {
  Object.assign(notificationState, initialState());
}

export type Result<T extends object = object> = ({ success: true } & T) | { success: false; error: string };

function failure(error: unknown, fallback: string): { success: false; error: string } {
  return { success: false, error: error instanceof Error && error.message ? error.message : fallback };
}

const preferencesUrl = () => `${API_ENDPOINTS.NOTIFICATIONS}/preferences`;

// --- preferences ----------------------------------------------------------------------------

export async function loadPreferences(): Promise<Result> {
  notificationState.isLoading = true;
  notificationState.error = null;
  try {
    const answer = await apiFetch<Json>(preferencesUrl());
    if (isObject(answer?.preferences)) {
      notificationState.preferences = { ...notificationState.preferences, ...(answer.preferences as NotificationPreferences) };
    }
    return { success: true };
  } catch (error) {
    log.error('Failed to load notification preferences:', error);
    const result = failure(error, t`Failed to load notification preferences`);
    notificationState.error = result.error;
    return result;
  } finally {
    notificationState.isLoading = false;
  }
}

export async function updatePreferences(changes: Partial<NotificationPreferences>): Promise<Result> {
  notificationState.isLoading = true;
  notificationState.error = null;
  try {
    await apiFetch(preferencesUrl(), { method: 'PUT', body: changes });
    notificationState.preferences = { ...notificationState.preferences, ...changes };
    return { success: true };
  } catch (error) {
    log.error('Failed to update notification preferences:', error);
    const result = failure(error, t`Failed to update notification preferences`);
    notificationState.error = result.error;
    return result;
  } finally {
    notificationState.isLoading = false;
  }
}

export function toggleGlobalMute(): Promise<Result> {
  return updatePreferences({ globalMuted: !notificationState.preferences.globalMuted });
}

export function resetToDefaults(): Promise<Result> {
  return updatePreferences({ ...DEFAULT_PREFERENCES });
}

// --- levels ------------------------------------------------------------------------------------

/** Sets the user's level for a server; "inherit" goes back to the global default. */
export async function setServerNotificationLevel(serverId: string, level: ChannelNotificationLevel): Promise<Result> {
  try {
    await apiFetch(joinPath(API_ENDPOINTS.NOTIFICATIONS, 'server', serverId), { method: 'PUT', body: { level } });
    if (level === 'inherit') delete notificationState.serverPreferences[serverId];
    else notificationState.serverPreferences[serverId] = level;
    return { success: true };
  } catch (error) {
    log.error('Failed to set the server notification level:', error);
    return failure(error, t`Failed to update notification level`);
  }
}

export async function updateChannelNotificationLevel(channelId: string, level: ChannelNotificationLevel): Promise<Result> {
  try {
    await apiFetch(joinPath(API_ENDPOINTS.NOTIFICATIONS, 'channel', channelId), { method: 'PUT', body: { level } });
    notificationState.channelPreferences[channelId] = level;
    return { success: true };
  } catch (error) {
    log.error('Failed to set the channel notification level:', error);
    return failure(error, t`Failed to update notification level`);
  }
}

/** Levels come with the session bundle: nothing to ask. */
export async function loadServerNotificationLevel(_serverId: string): Promise<Result> {
  return { success: true };
}

export async function loadBulkNotificationPreferences(): Promise<Result> {
  return { success: true };
}

export async function loadServerNotificationPreferences(_server: unknown): Promise<Result> {
  return { success: true };
}

export async function loadChannelNotificationLevel(channelId: string): Promise<{ success: true; level: ChannelNotificationLevel }> {
  return { success: true, level: notificationState.channelPreferences[channelId] ?? 'inherit' };
}

/** A mute is running while its end is later than now. */
function muteRunning(expiry: string | null | undefined, now = Date.now()): boolean {
  return typeof expiry === 'string' && timeOf(expiry) > now;
}

/** What the user is notified of in a channel: mutes first, then the channel, the server, its defaults, its size. */
export function getEffectiveNotificationLevel(channelId: string | null | undefined, serverId: string | null | undefined): NotificationLevel {
  const state = notificationState;
  if (state.preferences.globalMuted) return 'nothing';
  if (channelId && muteRunning(state.channelMuteExpiry[channelId])) return 'nothing';
  if (serverId && muteRunning(state.serverMuteExpiry[serverId])) return 'nothing';
  const channelLevel = channelId ? state.channelPreferences[channelId] : undefined;
  if (channelLevel && channelLevel !== 'inherit') return channelLevel;
  if (!serverId) return 'all';
  const serverLevel = state.serverPreferences[serverId];
  if (serverLevel) return serverLevel;
  const large = (state.serverMemberCounts[serverId] ?? 0) > LARGE_SERVER_MEMBERS;
  const defaultLevel = state.adminDefaults[serverId]?.defaultLevel;
  if (defaultLevel) return defaultLevel === 'all' && large ? 'mentions' : defaultLevel;
  return large ? 'mentions' : 'all';
}

// --- server defaults -----------------------------------------------------------------------------

const defaultsUrl = (serverId: string) => joinPath(API_ENDPOINTS.ADMIN_NOTIFICATIONS, 'server', serverId, 'defaults');

/** Loads the defaults of servers not yet loaded (all of them with `force`), in parallel. */
export async function loadAdminDefaults(serverIds: readonly string[], force = false): Promise<Result> {
  const wanted = serverIds.filter(
    (id) => id && (force || (!(id in notificationState.adminDefaults) && !notificationState._loadingAdminDefaults[id])),
  );
  if (wanted.length === 0) return { success: true };
  for (const id of wanted) notificationState._loadingAdminDefaults[id] = true;
  await Promise.all(
    wanted.map(async (id) => {
      try {
        const answer = await apiFetch<Json>(defaultsUrl(id));
        if (isObject(answer)) notificationState.adminDefaults[id] = { ...notificationState.adminDefaults[id], ...(answer as AdminDefaults) };
      } catch (error) {
        log.error(`Error loading admin defaults for ${id}:`, error);
      } finally {
        delete notificationState._loadingAdminDefaults[id];
      }
    }),
  );
  return { success: true };
}

export function setAdminDefaultsFromBulk(defaults: Record<string, unknown>): void {
  let count = 0;
  for (const [serverId, value] of Object.entries(defaults)) {
    if (!isObject(value)) continue;
    notificationState.adminDefaults[serverId] = { ...notificationState.adminDefaults[serverId], ...(value as AdminDefaults) };
    count += 1;
  }
  log.info(`Admin defaults loaded from bulk-data for ${count} servers`);
}

function textMap<T>(value: unknown): Record<string, T> | null {
  return isObject(value) ? (value as Record<string, T>) : null;
}

/** The user's own levels and running mutes from the session bundle. */
export function setUserPrefsFromBulk(prefs: Record<string, unknown>): void {
  const servers = textMap<NotificationLevel>(prefs.servers);
  const channels = textMap<ChannelNotificationLevel>(prefs.channels);
  const serverMutes = textMap<string | null>(prefs.serverMutes);
  const channelMutes = textMap<string | null>(prefs.channelMutes);
  if (servers) notificationState.serverPreferences = { ...notificationState.serverPreferences, ...servers };
  if (channels) notificationState.channelPreferences = { ...notificationState.channelPreferences, ...channels };
  if (serverMutes) notificationState.serverMuteExpiry = { ...notificationState.serverMuteExpiry, ...serverMutes };
  if (channelMutes) notificationState.channelMuteExpiry = { ...notificationState.channelMuteExpiry, ...channelMutes };
}

export async function updateAdminDefaults(serverId: string, changes: Partial<AdminDefaults>): Promise<Result> {
  try {
    await apiFetch(defaultsUrl(serverId), { method: 'PUT', body: changes });
    notificationState.adminDefaults[serverId] = { ...notificationState.adminDefaults[serverId], ...changes };
    return { success: true };
  } catch (error) {
    log.error('Failed to update the server defaults:', error);
    return failure(error, t`Failed to update notification defaults`);
  }
}

export function getAdminRestrictions(serverId: string): { suppressEveryone: boolean; suppressRoles: boolean } {
  const defaults = notificationState.adminDefaults[serverId];
  return { suppressEveryone: defaults?.suppressEveryone === true, suppressRoles: defaults?.suppressRoles === true };
}

export function setServerMemberCounts(counts: Record<string, number>): void {
  notificationState.serverMemberCounts = { ...notificationState.serverMemberCounts, ...counts };
}

// --- mutes -----------------------------------------------------------------------------------------

/** A mute duration: "unmute", "permanent", or a number with "m", "h" or "d". */
export type MuteDuration = string;

type MuteField = 'serverMuteExpiry' | 'channelMuteExpiry';

async function mute(field: MuteField, id: string, url: string, duration: MuteDuration): Promise<Result<{ mutedUntil: string | null }>> {
  const had = id in notificationState[field];
  const previous = notificationState[field][id];
  notificationState[field][id] = duration === 'unmute' ? null : new Date(Date.now() + OPTIMISTIC_MUTE_MS).toISOString();
  try {
    const answer = await apiFetch<Json>(url, { method: 'PUT', body: { duration } });
    const mutedUntil = typeof answer?.mutedUntil === 'string' ? answer.mutedUntil : null;
    notificationState[field][id] = mutedUntil;
    return { success: true, mutedUntil };
  } catch (error) {
    log.error('Mute failed:', error);
    if (had) notificationState[field][id] = previous;
    else delete notificationState[field][id];
    return failure(error, t`Failed to update mute`);
  }
}

export function muteServer(serverId: string, duration: MuteDuration): Promise<Result<{ mutedUntil: string | null }>> {
  return mute('serverMuteExpiry', serverId, API_ENDPOINTS.NOTIFICATIONS_SERVER_MUTE(serverId), duration);
}

export function muteChannel(channelId: string, duration: MuteDuration): Promise<Result<{ mutedUntil: string | null }>> {
  return mute('channelMuteExpiry', channelId, API_ENDPOINTS.NOTIFICATIONS_CHANNEL_MUTE(channelId), duration);
}

export function isServerMuted(serverId: string): boolean {
  return muteRunning(notificationState.serverMuteExpiry[serverId]);
}

export function isChannelMuted(channelId: string): boolean {
  return muteRunning(notificationState.channelMuteExpiry[channelId]);
}

// --- view hooks ----------------------------------------------------------------------------------------

export const notificationActions = {
  loadPreferences,
  updatePreferences,
  toggleGlobalMute,
  resetToDefaults,
  setServerNotificationLevel,
  updateChannelNotificationLevel,
  loadServerNotificationLevel,
  loadBulkNotificationPreferences,
  loadServerNotificationPreferences,
  loadChannelNotificationLevel,
  getEffectiveNotificationLevel,
  loadAdminDefaults,
  setAdminDefaultsFromBulk,
  setUserPrefsFromBulk,
  updateAdminDefaults,
  getAdminRestrictions,
  setServerMemberCounts,
  muteServer,
  muteChannel,
  isServerMuted,
  isChannelMuted,
};

type Snapshot = ReturnType<typeof useSnapshot<NotificationState>>;

/** Every field (only those read re-render the view) and every operation. */
export function useNotificationStore(): Snapshot & typeof notificationActions {
  const snapshot = useSnapshot(notificationState);
  return new Proxy({} as Snapshot & typeof notificationActions, {
    get(_target, key) {
      if (typeof key === 'string' && key in notificationActions) return notificationActions[key as keyof typeof notificationActions];
      return Reflect.get(snapshot, key);
    },
  });
}

/** Whether the channel's mute is running, compared with the time of this render. */
export function useIsChannelMuted(channelId: string | null | undefined): boolean {
  const expiry = useSnapshot(notificationState).channelMuteExpiry[channelId ?? ''];
  return muteRunning(expiry);
}

export function useIsServerMuted(serverId: string | null | undefined): boolean {
  const expiry = useSnapshot(notificationState).serverMuteExpiry[serverId ?? ''];
  return muteRunning(expiry);
}

onSignOut('stores', resetNotificationState);
// A session restored at page load reads the preferences once the start-up has settled.
onSignIn('features', ({ restored }) => {
  if (!restored) return;
  setTimeout(() => {
    void loadPreferences().catch((error: unknown) => log.error('notif init:', error));
  }, 200);
});
