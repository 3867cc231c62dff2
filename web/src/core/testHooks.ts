// The page hook of end-to-end tests: `window.__velmorTest` gives a test the
// session's operations and a plain copy of its state. Loaded only by test
// builds (VELMOR_TEST_PAGES=1, `npm run build:test`); release builds never
// contain this module.
import { APP_URL } from './backend/index.ts';
import { snapshot } from 'valtio';
import { apiFetch, type ApiFetchOptions } from './api/apiFetch.ts';
import { API_BACKEND } from './backend/apiConfig.ts';
import { API_ENDPOINTS } from './api/endpoints.ts';
import { login, register } from './auth/accountActions.ts';
import { authState } from './auth/authState.ts';
import { getJWT, getRefreshToken, getSessionId, initialize, logout, refreshAccessToken, setClientBoot } from './auth/session.ts';
import * as messageStore from './messages/index.ts';
import { PERMISSIONS, type PermissionName } from './permissions/model.ts';
import { checkPermission, permissionState } from './permissions/store.ts';
import { getQueueStats } from './messages/index.ts';
import { realtimeTestHooks } from './realtime/realtimeTestHooks.ts';
import { taskTestHooks } from './tasks/taskTestHooks.ts';
import { serverActions } from './servers/actions.ts';
import { peopleTestHooks } from './testing/peopleTestHooks.ts';
import { serverStoreState } from './serverStore/index.ts';
import { serverScreeningState } from './screening/index.ts';
import type { BufferView, DataStoresView, MessageStoreView, VelmorTestHooks } from './testHooks.types.ts';
import { unreadActions } from './unread/unreadActions.ts';
import { setChannelVoiceStates } from '../voice/index.ts';
import { voiceTestHooks } from '../voice/fake/voiceTestHooks.ts';
import { callsTestHooks } from '../voice/fake/callsTestHooks.ts';

/** A value as plain JSON data, so it can cross into the test. */
function plain<T>(value: unknown): T {
  return JSON.parse(JSON.stringify(value ?? null)) as T;
}

function dataStores(): DataStoresView {
  const servers = snapshot(serverStoreState);
  const permissions = snapshot(permissionState);
  return plain({
    servers: servers.servers,
    serverChannels: servers.serverChannels,
    serverCategories: servers.serverCategories,
    currentServerId: servers.currentServer?.id ?? null,
    currentChannelId: servers.currentChannel?.id ?? null,
    myMemberData: servers.myMemberData,
    unreadCounts: servers.unreadCounts,
    serverUnreadTotals: servers.serverUnreadTotals,
    dmUnreadCounts: servers.dmUnreadCounts,
    mentionCounts: servers.mentionCounts,
    localReadMessageIds: servers.localReadMessageIds,
    loadedServers: [...serverStoreState._loadedServers],
    error: servers.error,
    permissionSeeds: permissions.permissionSeeds,
    userPermissions: permissions.userPermissions,
  });
}
function messageStoreView(): MessageStoreView {
  const channels: Record<string, BufferView> = {};
  for (const [id, buffer] of Object.entries(messageStore.messageState.channels)) {
    channels[id] = {
      messages: [...buffer.messages] as Record<string, unknown>[],
      olderCount: buffer.olderBuffer.messages.length,
      newerCount: buffer.newerBuffer.messages.length,
      ready: buffer.ready,
      hasMoreBefore: buffer.hasMoreBefore,
      hasMoreAfter: buffer.hasMoreAfter,
      gapCount: buffer.gapCount,
      pendingNonces: [...buffer.pendingNonces],
      version: buffer.version,
    };
  }
  return plain({ activeChannelId: messageStore.messageState.activeChannelId, channels, queue: getQueueStats() });
}

/** View counts a test started, by conversation, so it can end them. */
const viewReleases = new Map<string, (() => void)[]>();

const messageOperations: Record<string, (...args: never[]) => unknown> = {
  ...(messageStore as unknown as Record<string, (...args: never[]) => unknown>),
  ...(unreadActions as unknown as Record<string, (...args: never[]) => unknown>),
  ensureBuffer: (id: string, isDM?: boolean) => {
    messageStore.ensureBuffer(id, isDM);
  },
  markViewing: (id: string, isDM?: boolean) => {
    viewReleases.set(id, [...(viewReleases.get(id) ?? []), messageStore.markViewing(id, isDM)]);
  },
  releaseViewing: (id: string) => {
    for (const release of viewReleases.get(id) ?? []) release();
    viewReleases.delete(id);
  },
};

const hooks: VelmorTestHooks = {
  apiBackend: API_BACKEND,
  session() {
    const state = snapshot(authState);
    return {
      isAuthenticated: state.isAuthenticated,
      isLoading: state.isLoading,
      userId: state.user?.id ?? null,
      jwt: state.jwt,
      error: state.error,
      refreshToken: getRefreshToken(),
      sessionId: getSessionId(),
    };
  },
  /** `apiFetch` of a registry key (with optional path parameters), settled into plain data. */
  async request(key, params = [], options = {}) {
    const entry = (API_ENDPOINTS as unknown as Record<string, unknown>)[key];
    try {
      const url = typeof entry === 'function' ? (entry as (...args: string[]) => string)(...params) : String(entry);
      return { ok: true, body: await apiFetch(url, options as ApiFetchOptions) };
    } catch (error) {
      const failure = error as { name?: string; status?: number; message?: string };
      return { ok: false, name: failure.name ?? 'Error', status: failure.status, message: failure.message ?? String(error) };
    }
  },
  login,
  register,
  logout,
  initialize,
  getJWT,
  refreshAccessToken,
  setClientBoot,
  dataStores,
  screeningStatus: (serverId) => (serverScreeningState.screeningStatus[serverId] as string | undefined) ?? null,
  appUrl: () => APP_URL,
  hasPermission(serverId, name, channelId) {
    const bit = PERMISSIONS[name as PermissionName];
    if (bit === undefined) throw new Error(`No permission ${name}`);
    return checkPermission(serverId, bit, channelId ?? null);
  },
  async serverAction(name, args = []) {
    const action = (serverActions as Record<string, unknown>)[name];
    if (typeof action !== 'function') throw new Error(`No server store action ${name}`);
    return plain(await (action as (...params: unknown[]) => unknown)(...args));
  },
  messageStore: messageStoreView,
  async messageAction(name, args = []) {
    const operation = messageOperations[name];
    if (typeof operation !== 'function') throw new Error(`No message store operation ${name}`);
    return plain(await (operation as (...params: unknown[]) => unknown)(...args));
  },
  realtime: realtimeTestHooks(),
  people: peopleTestHooks(),
  tasks: taskTestHooks(),
  setVoiceStates(serverId, channelId, states) {
    setChannelVoiceStates(serverId, channelId, states);
  },
  voice: voiceTestHooks(),
  calls: callsTestHooks(),
};

window.__velmorTest = hooks;
