// Who sits in which voice channel or call, for every server the user belongs to. Filled by the
// start-up request ("requestVoiceStates" per server, answered with "VOICE_STATE_SYNC") and kept
// current by "VOICE_STATE_UPDATE"; a late update (lower version, not newer) never moves a user back.
import { proxy, subscribe } from 'valtio';
import { logger } from '../core/logger.ts';
import { isStaleVoiceState, normalizeVoiceState, type VoiceState } from '../core/records/index.ts';
import { socketService } from '../core/realtime/index.ts';
import { serverStoreState } from '../core/serverStore/index.ts';

const log = logger('voiceState');

/** The server key under which direct calls are filed (with the call id in place of a channel). */
export const DM_SERVER_KEY = 'DM';

type ChannelMap = Record<string, Record<string, VoiceState>>;

export const voiceState = proxy({
  voiceStates: {} as Record<string, ChannelMap>,
  userLocations: {} as Record<string, { serverId: string; channelId: string }>,
  _initialized: false,
});

function placeOf(record: VoiceState): { serverId: string; channelId: string } | null {
  const serverId = record.serverId || (record.callId ? DM_SERVER_KEY : '');
  const channelId = record.channelId || record.callId || '';
  return serverId && channelId ? { serverId, channelId } : null;
}

function takeOut(userId: string, place: { serverId: string; channelId: string }): void {
  const server = voiceState.voiceStates[place.serverId];
  const channel = server?.[place.channelId];
  if (!channel || !(userId in channel)) return;
  delete channel[userId];
  if (Object.keys(channel).length === 0) delete server[place.channelId];
}

/** Applies one voice-state record (a removal when `_remove` is set). */
export function handleVoiceStateUpdate(raw: VoiceState): void {
  if (!raw || typeof raw.userId !== 'string' || !raw.userId) return;
  const record = normalizeVoiceState(raw);
  const place = placeOf(record);
  if (!place) return;
  const { userId } = record;
  const location = voiceState.userLocations[userId];
  if (record._remove) {
    if (location && (location.serverId !== place.serverId || location.channelId !== place.channelId)) {
      log.debug(`Ignoring removal of ${userId} from ${place.serverId}/${place.channelId} — now in ${location.serverId}/${location.channelId}`);
      return;
    }
    takeOut(userId, place);
    if (location) takeOut(userId, location);
    delete voiceState.userLocations[userId];
    return;
  }
  // Versions belong to the user, wherever the stored record sits: a late record of a place the user
  // already left must not move them back.
  const stored = location
    ? voiceState.voiceStates[location.serverId]?.[location.channelId]?.[userId]
    : voiceState.voiceStates[place.serverId]?.[place.channelId]?.[userId];
  if (isStaleVoiceState(stored, record)) {
    log.debug(`Ignoring stale VOICE_STATE_UPDATE for ${userId}: v${record.version} < v${stored?.version}`);
    return;
  }
  if (location) takeOut(userId, location);
  const server = (voiceState.voiceStates[place.serverId] ??= {});
  const channel = (server[place.channelId] ??= {});
  channel[userId] = { ...record, serverId: record.serverId ?? place.serverId, channelId: record.channelId ?? place.channelId };
  voiceState.userLocations[userId] = place;
}

/** Replaces one server's voice states (channel id to user id to record). */
export function handleVoiceStateBulkSync(payload: { serverId?: string; states?: Record<string, Record<string, VoiceState>> } | null): void {
  const serverId = payload?.serverId;
  const states = payload?.states;
  if (!serverId || !states || typeof states !== 'object') {
    log.warn('handleVoiceStateBulkSync: missing serverId or states');
    return;
  }
  const previous = voiceState.voiceStates[serverId] ?? {};
  const previousOrder = Object.fromEntries(Object.entries(previous).map(([channelId, users]) => [channelId, Object.keys(users)]));
  for (const [userId, location] of Object.entries(voiceState.userLocations)) {
    if (location.serverId === serverId) delete voiceState.userLocations[userId];
  }
  const rebuilt: ChannelMap = {};
  for (const [channelId, users] of Object.entries(states)) {
    if (!users || typeof users !== 'object') continue;
    const before = previousOrder[channelId] ?? [];
    const ids = Object.keys(users).sort((a, b) => {
      const ia = before.indexOf(a);
      const ib = before.indexOf(b);
      if (ia !== -1 || ib !== -1) return ia === -1 ? 1 : ib === -1 ? -1 : ia - ib;
      const ta = typeof users[a].timestamp === 'number' ? users[a].timestamp! : Number.POSITIVE_INFINITY;
      const tb = typeof users[b].timestamp === 'number' ? users[b].timestamp! : Number.POSITIVE_INFINITY;
      if (ta !== tb) return ta - tb;
      return a < b ? -1 : a > b ? 1 : 0;
    });
    if (ids.length === 0) continue;
    const channel: Record<string, VoiceState> = {};
    for (const userId of ids) {
      channel[userId] = { ...normalizeVoiceState(users[userId]), userId, serverId, channelId };
      const old = voiceState.userLocations[userId];
      if (old && old.serverId !== serverId) takeOut(userId, old);
      voiceState.userLocations[userId] = { serverId, channelId };
    }
    rebuilt[channelId] = channel;
  }
  voiceState.voiceStates[serverId] = rebuilt;
}

/** The users of one channel (or of a direct call under `DM_SERVER_KEY`): user id to record. */
export function getChannelParticipants(serverId: string, channelId: string): Record<string, VoiceState> {
  return voiceState.voiceStates[serverId]?.[channelId] ?? {};
}

/** The voice states of one channel, as a list. */
export function getChannelVoiceStates(serverId: string, channelId: string): VoiceState[] {
  return Object.values(getChannelParticipants(serverId, channelId));
}

/** Where the user sits, with their record; null when nowhere. */
export function getUserVoiceState(userId: string): VoiceState | null {
  const location = voiceState.userLocations[userId];
  return location ? (voiceState.voiceStates[location.serverId]?.[location.channelId]?.[userId] ?? null) : null;
}

/** Server id to the number of users in its voice channels (servers with none and direct calls left out). */
export function serverVoiceCounts(states: Record<string, ChannelMap>): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const [serverId, channels] of Object.entries(states)) {
    if (serverId === DM_SERVER_KEY) continue;
    const count = Object.values(channels).reduce((sum, users) => sum + Object.keys(users).length, 0);
    if (count > 0) counts[serverId] = count;
  }
  return counts;
}

/** Replaces the voice states of one channel (test pages fill the store this way). */
export function setChannelVoiceStates(serverId: string, channelId: string, states: readonly VoiceState[]): void {
  for (const state of states) handleVoiceStateUpdate({ ...state, serverId, channelId, version: undefined });
}

/** A member's server nickname changed: their voice state there shows it. */
export function setVoiceNickname(serverId: string, userId: string, nickname: string): void {
  const location = voiceState.userLocations[userId];
  if (location?.serverId !== serverId) return;
  const record = voiceState.voiceStates[serverId]?.[location.channelId]?.[userId];
  if (record) record.nickname = nickname;
}

let unsubscribeAuthenticated: (() => void) | null = null;
let unsubscribeServers: (() => void) | null = null;

function requestAll(): void {
  const servers = serverStoreState.servers;
  if (servers.length === 0) {
    if (unsubscribeServers) return;
    unsubscribeServers = subscribe(serverStoreState, () => {
      if (serverStoreState.servers.length === 0) return;
      unsubscribeServers?.();
      unsubscribeServers = null;
      requestAll();
    });
    return;
  }
  for (const server of servers) socketService.emit('requestVoiceStates', { serverId: server.id });
}

/** Asks for every server's voice states now and after every authentication (once per page). */
export function initializeVoiceState(): void {
  if (voiceState._initialized) return;
  voiceState._initialized = true;
  unsubscribeAuthenticated = socketService.on('authenticated', () => requestAll());
  requestAll();
}

/** Forgets every voice state (at sign-out, so the next account never sees the previous one's contacts). */
export function clearVoiceState(): void {
  unsubscribeAuthenticated?.();
  unsubscribeServers?.();
  unsubscribeAuthenticated = unsubscribeServers = null;
  voiceState.voiceStates = {};
  voiceState.userLocations = {};
  voiceState._initialized = false;
}
