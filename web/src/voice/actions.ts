// The call actions: into and out of calls and voice channels. A join turns a call id into media
// credentials through the signalling client, starts a numbered connection attempt and connects
// the room; every device reset advances a teardown generation, so a join that completes after a
// reset cannot bring the call back. Also the reconnect of a dropped call and the voice-channel
// intent, through which views say which channel the user wants to be in.
import { t } from '@lingui/core/macro';
import toast from 'react-hot-toast';
import { proxy } from 'valtio';
import { API_ENDPOINTS, apiFetch } from '../core/api/index.ts';
import { authState } from '../core/auth/index.ts';
import { logger } from '../core/logger.ts';
import { callState, clearDevice, contextOf, getCurrentUserId, handleCallCreate, handleCallDelete, ignoreCall, normalizeRegion, removeCallParticipant, updateCallParticipants, type CallContext } from './callStore.ts';
import { connectionState, disconnect as disconnectConnection, handleCredentialsReceived, startConnection, supersedeInFlight } from './connection.ts';
import { resetState as resetReconnect, setCancelledReconnectHandler, setReconnectCallback } from './reconnect.ts';
import { callEngine, cleanup as cleanupRoom, disconnectFromRoom, livekitState } from './room.ts';
import { signallingClient, type VoiceServerUpdate } from './signalling.ts';
import { handleVoiceStateUpdate } from './voiceStore.ts';
import { disposeMicGainPipeline } from './settings.ts';
import { applyMicBlocked, resetMediaState, selfFlags, setSelfVideo, toggleSelfDeaf, toggleSelfMute, voiceMediaState } from './voiceMediaState.ts';
import { emitLocalVoiceStateChange, voiceStateSync } from './voiceStateSync.ts';
import { canUseCameraInCurrentChannel } from './permissionWatch.ts';
import { EMPTY_OVERLAY_STATE, emitOverlayCallState, hideOverlayWindow, showOverlayWindow } from './overlay.ts';

const log = logger('callState');

export const SAVED_CALL_KEY = 'velmor-active-call';
export const SAVED_CALL_MAX_AGE_MS = 300_000;
const STALE_JOIN_LOCK_MS = 30_000;
const INTENT_SETTLE_MS = 1100;

const FINAL_CODES = new Set(['VOICE_NOT_AUTHENTICATED', 'VOICE_INVALID_CALL', 'VOICE_PERMISSION_DENIED', 'VOICE_CHANNEL_FULL', 'VOICE_NO_SERVER']);

class JoinError extends Error {
  constructor(
    message: string,
    readonly code: string,
  ) {
    super(message);
  }
}

const signedIn = (): boolean => !!(authState.user?.$id ?? authState.user?.id);

// --- the saved call ------------------------------------------------------------------

interface SavedCall {
  callId: string;
  serverId: string | null;
  channelId: string | null;
  channelName: string | null;
  roomName: string;
  timestamp: number;
}

function writeSavedCall(entry: SavedCall): void {
  try {
    sessionStorage.setItem(SAVED_CALL_KEY, JSON.stringify(entry));
  } catch {
    // A full or missing session storage only loses the rejoin after a reload.
  }
}

function readSavedCall(): SavedCall | null {
  try {
    const raw = sessionStorage.getItem(SAVED_CALL_KEY);
    return raw ? (JSON.parse(raw) as SavedCall) : null;
  } catch {
    return null;
  }
}

function removeSavedCall(): void {
  try {
    sessionStorage.removeItem(SAVED_CALL_KEY);
  } catch {
    // Nothing to remove.
  }
}

// --- the device --------------------------------------------------------------------------

let teardownGeneration = 0;
let connectionIdOfCall: string | null = null;

/** Forgets this device's call: the room, the credentials, the media flags, the saved entry. */
export function resetDeviceState(): void {
  teardownGeneration += 1;
  removeSavedCall();
  resetReconnect();
  voiceStateSync.reset();
  clearDevice();
  connectionIdOfCall = null;
  void cleanupRoom().catch((error: unknown) => log.warn('LiveKit disconnect error (non-critical):', error));
  resetMediaState();
  disposeMicGainPipeline();
  emitOverlayCallState(EMPTY_OVERLAY_STATE);
  hideOverlayWindow();
}

const joins = new Map<string, Promise<boolean>>();
/** Numbers joins: a join whose number is no longer the latest was abandoned for a newer one. */
let joinSequence = 0;

/** Gives up the running join of another call (the intent moves on): its result is discarded. */
function abandonRunningJoin(): void {
  const { device } = callState;
  if (!device.isJoining || !device._joiningCallId) return;
  joinSequence += 1;
  joins.delete(device._joiningCallId);
  const wasCurrent = device.currentCallId === device._joiningCallId;
  Object.assign(device, { isJoining: false, _joiningCallId: null, _joinStartTime: null });
  if (wasCurrent && !device.isInCall) Object.assign(device, { currentCallId: null, currentCall: null });
}

function joinFailureText(code: string, message: string): string {
  if (code === 'VOICE_CHANNEL_FULL') return t`Voice channel is full`;
  if (code === 'VOICE_PERMISSION_DENIED') return t`You do not have permission to join this voice channel`;
  if (code === 'VOICE_CONNECT_BUSY') return t`Voice is still reconnecting — try again in a moment`;
  if (code === 'VOICE_LIVEKIT_CONNECT_FAILED') return t`Could not connect to the voice server`;
  return message || t`Failed to connect to voice`;
}

export interface JoinOptions {
  skipApiJoin?: boolean;
  context?: CallContext;
}

/** Joins a call (a server voice channel's call id is the channel id); true once in the call. */
export function joinCall(callId: string, options: JoinOptions = {}): Promise<boolean> {
  if (!callId) {
    log.error('Cannot join call - callId is undefined or null');
    toast.error(t`Cannot join call - invalid call ID`);
    return Promise.resolve(false);
  }
  if (!signedIn()) {
    toast.error(t`Authentication required`);
    return Promise.resolve(false);
  }
  const { device } = callState;
  if (device.currentCallId === callId && device.isInCall && callState.livekit.token) return Promise.resolve(true);
  const running = joins.get(callId);
  if (running) return running;
  if (device.isJoining && device._joiningCallId && device._joiningCallId !== callId) {
    const age = Date.now() - (device._joinStartTime ?? 0);
    if (age > STALE_JOIN_LOCK_MS) {
      log.warn(`Stale join lock detected (${Math.round(age / 1000)}s old), clearing...`);
      joins.delete(device._joiningCallId);
    } else {
      toast.error(t`Already joining another call. Please wait...`);
      return Promise.resolve(false);
    }
  }
  const promise = runJoin(callId, options).finally(() => joins.delete(callId));
  joins.set(callId, promise);
  return promise;
}

async function runJoin(callId: string, options: JoinOptions): Promise<boolean> {
  const { device } = callState;
  const previous = device.isInCall && device.currentCallId && device.currentCallId !== callId ? { call: device.currentCall, id: device.currentCallId, connectionId: connectionIdOfCall } : null;
  const generation = teardownGeneration;
  const sequence = ++joinSequence;
  let context: CallContext = { ...(options.context ?? {}) };
  const isServerChannel = !!context.serverId || device.currentCall?.callType === 'server_channel';
  Object.assign(device, {
    isJoining: true,
    _joiningCallId: callId,
    _joinStartTime: Date.now(),
    currentCallId: callId,
    currentCall: { id: callId, callType: isServerChannel ? 'server_channel' : 'dm', context },
  });

  try {
    if (!isServerChannel && !options.skipApiJoin) {
      const answer = await apiFetch<{ context?: CallContext | string }>(API_ENDPOINTS.CALLS_V2_JOIN(callId), { method: 'POST', body: {} });
      const given = contextOf({ context: answer?.context ?? null });
      if (given && (given.channelId || given.recipientId || given.dmId)) context = given;
    }
  } catch (error) {
    log.error('Error joining call:', error);
    Object.assign(device, { isJoining: false, _joiningCallId: null, _joinStartTime: null, currentCallId: null, currentCall: null });
    toast.error(t`Failed to join call: ${error instanceof Error ? error.message : String(error)}`);
    return false;
  }

  let sentConnect = false;
  let answer: VoiceServerUpdate | null = null;
  let started = false;
  try {
    try {
      const status = await navigator.permissions?.query({ name: 'microphone' as PermissionName });
      if (status?.state === 'denied') {
        applyMicBlocked(true);
        window.dispatchEvent(new CustomEvent('velmor:mic-permission-blocked'));
      } else if (status?.state === 'granted') {
        voiceMediaState.micPermissionGranted = true;
      }
    } catch {
      // Engines without the permissions query answer at the first capture instead.
    }
    sentConnect = true;
    answer = await signallingClient.voiceConnect(callId, { serverId: context.serverId ?? null, channelId: context.channelId ?? null }, selfFlags());
    if (sequence !== joinSequence) {
      log.info(`Join of ${callId} abandoned for a newer one — discarding its credentials`);
      signallingClient.voiceDisconnect(callId, answer.connectionId ?? null);
      return false;
    }
    callState.livekit.token = answer.token;
    if (answer.endpoint) callState.livekit.serverUrl = answer.endpoint;
    callState.livekit.region = normalizeRegion(answer.region);
    callState.livekit.targetRoomName = `call-${callId}`;
    const attemptId = startConnection(context.channelId ?? '', context.serverId ?? null);
    if (attemptId === null) throw new JoinError(t`Voice is still reconnecting — try again in a moment`, 'VOICE_CONNECT_BUSY');
    started = true;
    connectionState.connectionId = answer.connectionId ?? null;
    voiceStateSync.setContext({ callId, channelId: context.channelId ?? null, serverId: context.serverId ?? null, connectionId: attemptId });
    const connected = await handleCredentialsReceived(attemptId, answer.endpoint || callState.livekit.serverUrl, answer.token, `call-${callId}`);
    if (!connected) {
      if (attemptId === connectionState.attemptId) throw new JoinError(t`Could not connect to the voice server`, 'VOICE_LIVEKIT_CONNECT_FAILED');
      // A newer attempt took over: this join ends quietly and leaves the device to it.
      if (device._joiningCallId === callId) Object.assign(device, { isJoining: false, _joiningCallId: null, _joinStartTime: null });
      return false;
    }
    if (teardownGeneration !== generation) {
      log.warn('Join completed after teardown — discarding instead of resurrecting the call');
      if (!callState.device.currentCallId || callState.device.currentCallId === callId) resetDeviceState();
      return false;
    }
    connectionIdOfCall = answer.connectionId ?? null;
    Object.assign(device, { isJoining: false, _joiningCallId: null, _joinStartTime: null, isConnected: true, isInCall: true, error: null, currentCall: { id: callId, callType: isServerChannel ? 'server_channel' : 'dm', context } });
  } catch (error) {
    const code = (error as { code?: string }).code || 'VOICE_UNKNOWN_ERROR';
    const message = error instanceof Error ? error.message : String(error);
    log.error(`Voice connect failed [${code}]:`, error);
    const final = !sentConnect || FINAL_CODES.has(code) || message === 'Voice signalling unavailable';
    const stillCurrent = device.currentCallId === callId && teardownGeneration === generation;
    const rollback = stillCurrent && previous && !started && livekitState.connectionState === 'connected';
    const text = message || code;
    if (rollback && final) {
      Object.assign(device, { currentCallId: previous.id, currentCall: previous.call, isConnected: true, isInCall: true, isJoining: false, _joiningCallId: null, _joinStartTime: null, error: text });
    } else if (rollback) {
      signallingClient.voiceDisconnect(previous.id, previous.connectionId);
      resetDeviceState();
      device.error = text;
    } else if (device.currentCallId === callId) {
      Object.assign(device, { currentCallId: null, currentCall: null, isConnected: false, isInCall: false, isJoining: false, _joiningCallId: null, _joinStartTime: null, error: text });
      removeSavedCall();
    }
    if (answer?.connectionId) signallingClient.voiceDisconnect(callId, answer.connectionId);
    toast.error(joinFailureText(code, message));
    window.dispatchEvent(new CustomEvent('velmor:voice-error', { detail: { code, message } }));
    return false;
  }

  if (!callState.activeCalls[callId]) {
    handleCallCreate({ callId, status: 'active', ringing: [], participants: {}, serverId: context.serverId ?? undefined, channelId: context.channelId ?? undefined, callType: isServerChannel ? 'server_channel' : 'dm' });
  } else {
    const call = callState.activeCalls[callId];
    call.serverId ??= context.serverId ?? undefined;
    call.channelId ??= context.channelId ?? undefined;
  }
  showOverlayWindow();
  emitOverlayCallState({ isInCall: true, participants: [...callState.device.participants], channelName: context.channelName || t`Voice Call`, callType: isServerChannel ? 'server_channel' : 'dm' });
  if (teardownGeneration === generation) {
    writeSavedCall({ callId, serverId: context.serverId ?? null, channelId: context.channelId ?? null, channelName: context.channelName ?? null, roomName: `call-${callId}`, timestamp: Date.now() });
  } else {
    log.warn('Join superseded before persistence — not writing session state');
  }
  return true;
}

/** Leaves the current call: the back end learns it, then the room and the device are cleared. */
export async function leaveCall(): Promise<void> {
  const { device } = callState;
  const callId = device.currentCallId;
  if (!callId) {
    log.debug('No callId available — skipping leave API call');
    return;
  }
  const me = getCurrentUserId();
  if (me) removeCallParticipant(callId, me);
  const isServerChannel = device.currentCall?.callType === 'server_channel' || !!contextOf(device.currentCall)?.serverId;
  const connectionId = connectionIdOfCall;
  if (!isServerChannel) {
    try {
      await apiFetch(API_ENDPOINTS.CALLS_V2_LEAVE(callId), { method: 'POST', body: {} });
    } catch (error) {
      log.error('Error leaving call via API:', error);
      log.warn('API error, but still cleaning up local state');
    }
  }
  // Sent whatever the REST leave answered: a skipped one leaves a ghost presence on the back end.
  signallingClient.voiceDisconnect(callId, connectionId);
  try {
    await disconnectConnection('user');
  } catch (error) {
    log.warn('LiveKit disconnect error (non-critical):', error);
    await disconnectFromRoom().catch(() => {});
  }
  voiceStateSync.reset();
  const context = contextOf(device.currentCall);
  if (me) handleVoiceStateUpdate({ userId: me, serverId: context?.serverId ?? undefined, channelId: context?.channelId ?? undefined, callId, _remove: true });
  removeSavedCall();
  resetDeviceState();
  // The user ended it: a new call may connect at once, without the reconnect spacing.
  connectionState.lastConnectTime = 0;
}

/** Tells the back end to forget this user's voice presence, and clears everything here. */
export async function forceResetCallState(): Promise<{ ok: boolean; cleared: string[] }> {
  log.warn('Force-resetting call state');
  let answer: { ok: boolean; cleared?: string[] } = { ok: false };
  try {
    answer = await signallingClient.voiceForceReset();
  } catch (error) {
    log.error('Force reset socket call failed:', error);
  }
  await disconnectConnection('user').catch(() => disconnectFromRoom());
  voiceStateSync.reset();
  const me = getCurrentUserId();
  const context = contextOf(callState.device.currentCall);
  if (me && callState.device.currentCallId) handleVoiceStateUpdate({ userId: me, serverId: context?.serverId ?? undefined, channelId: context?.channelId ?? undefined, callId: callState.device.currentCallId, _remove: true });
  resetDeviceState();
  const cleared = answer.cleared ?? [];
  log.info(`Force reset complete (server cleared ${cleared.length} call(s))`);
  return { ok: answer.ok === true, cleared };
}

export async function cancelCall(callId: string | null = callState.device.currentCallId): Promise<void> {
  if (!callId) return;
  try {
    await apiFetch(API_ENDPOINTS.CALLS_V2_CANCEL(callId), { method: 'POST', body: {} });
  } catch (error) {
    log.error('Cancel call exception:', error);
  }
  // The caller waits in the room while it rings: it leaves the room as a leave would, so the
  // room's own disconnect is not taken for a lost connection.
  if (callState.device.currentCallId === callId) {
    signallingClient.voiceDisconnect(callId, connectionIdOfCall);
    await disconnectConnection('user').catch(() => disconnectFromRoom().catch(() => {}));
  }
  handleCallDelete({ callId });
  resetDeviceState();
  // The user ended it: a new call may connect at once, without the reconnect spacing.
  connectionState.lastConnectTime = 0;
}

export async function declineCall(callId: string): Promise<void> {
  ignoreCall(callId);
  try {
    await apiFetch(API_ENDPOINTS.CALLS_V2_DECLINE(callId), { method: 'POST', body: {} });
  } catch (error) {
    log.error('Decline call exception:', error);
  }
}

export async function endCall(callId: string): Promise<boolean> {
  try {
    await apiFetch(API_ENDPOINTS.CALLS_V2_END(callId), { method: 'POST', body: {} });
    resetDeviceState();
    return true;
  } catch (error) {
    log.error('Error ending call:', error);
    toast.error(t`Failed to end call: ${error instanceof Error ? error.message : String(error)}`);
    return false;
  }
}

export function cancelJoin(): void {
  Object.assign(callState.device, { isJoining: false, _joiningCallId: null, _joinStartTime: null, error: 'Join cancelled by user', currentCallId: null, currentCall: null });
}

/** Tells the back end this device leaves voice, without waiting (page hide); never throws. */
export function emitVoiceLeaveBestEffort(): void {
  try {
    const callId = callState.device.currentCallId;
    if (!callId) return;
    const saved = readSavedCall();
    if (saved?.callId === callId) writeSavedCall({ ...saved, timestamp: Date.now() });
    signallingClient.voiceDisconnect(callId, connectionIdOfCall);
  } catch (error) {
    log.warn('Socket voice disconnect failed (non-critical):', error);
  }
}

/** Rejoins the call of before a reload when it is recent enough. */
export async function restoreCallSession(): Promise<void> {
  const saved = readSavedCall();
  if (!saved) return;
  if (Date.now() - saved.timestamp > SAVED_CALL_MAX_AGE_MS) {
    removeSavedCall();
    return;
  }
  if (callState.device.isInCall) return;
  try {
    const ok = saved.serverId
      ? await requestVoiceChannel({ callId: saved.callId, serverId: saved.serverId, channelId: saved.channelId ?? saved.callId, channelName: saved.channelName })
      : await joinCall(saved.callId, { context: { serverId: null, channelId: null } });
    if (!ok) removeSavedCall();
  } catch (error) {
    log.error('Failed to restore call session:', error);
    removeSavedCall();
  }
}

let socketInitialized = false;
let pageHideInstalled = false;

/** Installs the call's socket handlers once per sign-in. */
export function initializeSocket(): void {
  if (socketInitialized) return;
  socketInitialized = true;
  callState.device._socketInitialized = true;
  if (!pageHideInstalled) {
    pageHideInstalled = true;
    window.addEventListener('pagehide', emitVoiceLeaveBestEffort);
    window.addEventListener('beforeunload', emitVoiceLeaveBestEffort);
  }
  signallingClient.on('participantJoined', (payload) => {
    const list = (payload as { participants?: unknown } | null)?.participants;
    if (!Array.isArray(list) || list.length === 0) return;
    callState.device.participants = list as Record<string, unknown>[];
  });
  signallingClient.on('participantLeft', (payload) => {
    const p = (payload ?? {}) as { userId?: string; id?: string; remainingParticipants?: unknown };
    const who = p.userId ?? p.id;
    callState.device.participants = Array.isArray(p.remainingParticipants)
      ? (p.remainingParticipants as Record<string, unknown>[])
      : callState.device.participants.filter((x) => String(x.userId ?? x.id) !== who);
  });
  signallingClient.on('participantMediaUpdated', (payload) => {
    const p = (payload ?? {}) as { userId?: string; mediaState?: Record<string, unknown> };
    callState.device.participants = callState.device.participants.map((x) => (String(x.userId ?? x.id) === p.userId ? { ...x, ...(p.mediaState ?? {}) } : x));
  });
}

/** Sign-out: leaves the current call and removes the handlers. */
export async function cleanup(): Promise<void> {
  const callId = callState.device.currentCallId;
  if (callId) {
    try {
      signallingClient.voiceDisconnect(callId, connectionIdOfCall);
    } catch (error) {
      log.warn('voiceDisconnect during cleanup failed (non-critical):', error);
    }
  }
  signallingClient.cleanup();
  socketInitialized = false;
  resetDeviceState();
  intentTarget(null);
}

// --- create and the calls reads --------------------------------------------------------

const creates = new Map<string, Promise<(Record<string, unknown> & { needsJoin: boolean }) | null>>();

/** Starts a call; a server voice channel needs no request (its call id is the channel id). */
export function createCall(callType: string, context: CallContext, config: Record<string, unknown> = {}): Promise<(Record<string, unknown> & { needsJoin: boolean }) | null> {
  if (!signedIn()) {
    toast.error(t`Authentication required`);
    return Promise.resolve(null);
  }
  if (callType === 'server_channel' && context.channelId) {
    callState.device.currentCall = { id: context.channelId, callType: 'server_channel', context };
    return Promise.resolve({ id: context.channelId, callType, context, needsJoin: false });
  }
  const key = context.channelId || context.recipientId || '';
  const running = creates.get(key);
  if (running) return running;
  const promise = (async () => {
    try {
      const response = await apiFetch<Response>(API_ENDPOINTS.CALLS_V2, {
        method: 'POST',
        raw: true,
        body: { callType, context, config: { isVideo: false, maxParticipants: 50, recordingEnabled: false, ...config } },
      });
      const created = response.status === 201;
      const call = (await response.json()) as Record<string, unknown> & { id: string; context?: CallContext };
      callState.device.currentCall = { ...call, id: call.id, callType, context: call.context ?? context };
      return { ...call, context: call.context ?? context, needsJoin: !created };
    } catch (error) {
      log.error('Error creating call:', error);
      const message = error instanceof Error ? error.message : String(error);
      callState.device.error = message;
      toast.error(t`Failed to create call: ${message}`);
      return null;
    } finally {
      creates.delete(key);
    }
  })();
  creates.set(key, promise);
  return promise;
}

function parseField(value: unknown, what: string): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    log.warn(`Failed to parse call ${what}:`);
    return null;
  }
}

export async function getActiveCalls(): Promise<Record<string, unknown>[]> {
  try {
    const answer = await apiFetch<unknown>(API_ENDPOINTS.CALLS_V2_ACTIVE);
    const list = (Array.isArray(answer) ? answer : ((answer as { calls?: unknown[] } | null)?.calls ?? [])) as Record<string, unknown>[];
    return list.map((call) => {
      const context = (parseField(call.context, 'context') ?? {}) as Record<string, unknown>;
      const config = (parseField(call.config, 'config') ?? {}) as Record<string, unknown>;
      return {
        ...call,
        id: call.id,
        callId: call.id,
        startedAt: call.startedAt ?? call.createdAt,
        channelId: call.channelId ?? context.channelId,
        serverId: call.serverId ?? context.serverId,
        recipientId: call.recipientId ?? context.recipientId,
        recipientName: context.recipientName,
        participantIds: call.participantIds ?? [],
        isVideo: config.isVideo ?? true,
        maxParticipants: config.maxParticipants,
        context,
        config,
      };
    });
  } catch (error) {
    log.error('Error getting active calls:', error);
    return [];
  }
}

async function callOrNull(url: string, what: string): Promise<Record<string, unknown> | null> {
  try {
    return await apiFetch<Record<string, unknown>>(url);
  } catch (error) {
    if ((error as { status?: number }).status !== 404) log.error(what, error);
    return null;
  }
}

export const getChannelCallAPI = (channelId: string) => callOrNull(API_ENDPOINTS.CALLS_V2_CHANNEL(channelId), 'Error checking channel call:');
export const getDMCallAPI = (userId: string) => callOrNull(API_ENDPOINTS.CALLS_V2_DM(userId), 'Error checking DM call:');

export async function getDMCallHistory(userId: string): Promise<Record<string, unknown>[]> {
  try {
    return (await apiFetch<{ calls?: Record<string, unknown>[] }>(API_ENDPOINTS.CALLS_V2_DM_HISTORY(userId))).calls ?? [];
  } catch (error) {
    log.error('Error fetching DM call history:', error);
    return [];
  }
}

export async function getCallParticipants(callId: string): Promise<{ participants: Record<string, unknown>[]; totalParticipants: number }> {
  try {
    const answer = await apiFetch<{ participants: Record<string, unknown>[]; totalParticipants: number }>(API_ENDPOINTS.CALLS_V2_PARTICIPANTS(callId));
    updateCallParticipants(callId, answer.participants);
    if (callState.device.currentCallId === callId) callState.device.participants = answer.participants;
    return answer;
  } catch (error) {
    log.error('Error fetching call participants:', error);
    return { participants: [], totalParticipants: 0 };
  }
}

export async function getChannelCallParticipants(channelId: string): Promise<Record<string, unknown>[]> {
  try {
    return (await apiFetch<{ participants?: Record<string, unknown>[] }>(API_ENDPOINTS.CALLS_V2_CHANNEL_PARTICIPANTS(channelId))).participants ?? [];
  } catch (error) {
    log.error('Error fetching channel call participants:', error);
    return [];
  }
}

// --- media actions -------------------------------------------------------------------

export async function toggleMute(): Promise<void> {
  const media = callEngine?.services.media as { toggleMic?: () => Promise<void> } | undefined;
  if (media?.toggleMic) return media.toggleMic();
  log.debug('toggleMute — engine not available, using VoiceMediaState:');
  toggleSelfMute();
  emitLocalVoiceStateChange(selfFlags());
}

export async function toggleDeafen(): Promise<void> {
  const audio = callEngine?.services.audio as { toggleDeafen?: () => void } | undefined;
  if (audio?.toggleDeafen) return audio.toggleDeafen();
  log.debug('toggleDeafen — engine not available, using VoiceMediaState:');
  toggleSelfDeaf();
  emitLocalVoiceStateChange(selfFlags());
}

export async function toggleCamera(): Promise<void> {
  const enabling = !(livekitState.room ? livekitState.isCameraEnabled : voiceMediaState.selfVideo);
  if (enabling && !(await canUseCameraInCurrentChannel())) {
    toast.error(t`You do not have permission to use camera in this channel`);
    return;
  }
  const media = callEngine?.services.media as { toggleCamera?: () => Promise<void> } | undefined;
  if (media?.toggleCamera) return media.toggleCamera();
  log.debug('toggleCamera — engine not available, using VoiceMediaState:');
  setSelfVideo(!voiceMediaState.selfVideo);
}

export async function toggleScreenShare(): Promise<void> {
  const media = callEngine?.services.media as { toggleScreenShare?: () => Promise<void> } | undefined;
  await media?.toggleScreenShare?.();
}

// --- reconnect --------------------------------------------------------------------------

/** Gets new credentials for the current call and connects a new room (the reconnect's attempt). */
export async function attemptVoiceReconnect(): Promise<void> {
  const serverId = connectionState.serverId;
  const channelId = connectionState.channelId || '';
  log.info(`Reconnecting to ${channelId ? `channel ${channelId}` : 'DM call'} (server ${serverId ?? 'DM'})`);
  if (!signedIn()) throw new Error('Not authenticated — cannot reconnect');
  await signallingClient.connect();
  voiceMediaState.selfVideo = false;
  voiceMediaState.selfStream = false;
  const callId = callState.device.currentCallId;
  if (!callId) {
    log.info('Reconnect aborted — call ended during attempt');
    resetReconnect();
    return;
  }
  const flags = { selfMute: voiceMediaState.selfMute, selfDeaf: voiceMediaState.selfDeaf, selfVideo: false, selfStream: false };
  const answer = await signallingClient.voiceConnect(callId, { serverId, channelId: channelId || null }, flags);
  if (callState.device.currentCallId !== callId) {
    log.warn('Reconnect abandoned — the call was left while credentials were in flight');
    signallingClient.voiceDisconnect(callId, answer.connectionId ?? null);
    return;
  }
  callState.livekit.token = answer.token;
  if (answer.endpoint) callState.livekit.serverUrl = answer.endpoint;
  callState.livekit.region = normalizeRegion(answer.region);
  // A reconnect may start at once: the throttle guards against double starts, not against recovery.
  connectionState.lastConnectTime = 0;
  const attemptId = startConnection(channelId, serverId);
  if (attemptId === null) throw new Error('Connection throttled or already in flight');
  connectionState.connectionId = answer.connectionId ?? null;
  connectionIdOfCall = answer.connectionId ?? null;
  const ok = await handleCredentialsReceived(attemptId, answer.endpoint || callState.livekit.serverUrl, answer.token, `call-${callId}`);
  if (!ok) throw new Error('VoiceConnectionManager failed to connect');
  voiceStateSync.setContext({ callId, channelId: channelId || null, serverId, connectionId: attemptId });
  emitLocalVoiceStateChange(flags);
}

setReconnectCallback(attemptVoiceReconnect);
setCancelledReconnectHandler(() => {
  if (!callState.device.currentCallId) resetDeviceState();
});

// --- the voice-channel intent ----------------------------------------------------------

export interface VoiceTarget {
  callId: string;
  serverId: string | null;
  channelId: string | null;
  channelName?: string | null;
}

export const voiceIntentState = proxy({ target: null as VoiceTarget | null, reconciling: false });

let intentGeneration = 0;
let loop: Promise<void> | null = null;

function intentTarget(target: VoiceTarget | null): void {
  voiceIntentState.target = target;
  intentGeneration += 1;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function pass(): Promise<void> {
  const { device } = callState;
  const current = device.isInCall || device.isJoining ? device.currentCallId : null;
  const target = voiceIntentState.target;
  const generation = intentGeneration;
  if (!target) {
    if (!current) return;
    log.info(`Leaving ${current}`);
    resetReconnect();
    supersedeInFlight();
    await leaveCall();
    await cleanupRoom().catch((error: unknown) => log.warn('Engine cleanup after leave failed:', error));
    return;
  }
  if (current === target.callId && device.isInCall) return;
  if (current && current !== target.callId && device.currentCall?.callType !== 'server_channel') {
    log.info(`Leaving ${current} before joining ${target.callId}`);
    await leaveCall();
  }
  resetReconnect();
  supersedeInFlight();
  if (device._joiningCallId !== target.callId) abandonRunningJoin();
  const wait = INTENT_SETTLE_MS - (Date.now() - connectionState.lastConnectTime);
  if (wait > 0) await sleep(wait);
  if (generation !== intentGeneration) return;
  log.info(`Joining ${target.callId}`);
  const ok = await joinCall(target.callId, { context: { serverId: target.serverId, channelId: target.channelId, channelName: target.channelName ?? null } });
  if (!ok && generation === intentGeneration) {
    const still = callState.device.isInCall ? callState.device.currentCall : null;
    const context = contextOf(still);
    voiceIntentState.target =
      still && context?.serverId ? { callId: still.id, serverId: context.serverId, channelId: context.channelId ?? still.id, channelName: context.channelName ?? null } : null;
  }
}

async function reconcile(): Promise<void> {
  if (loop) return loop;
  loop = (async () => {
    voiceIntentState.reconciling = true;
    try {
      for (;;) {
        const started = intentGeneration;
        await pass();
        if (started === intentGeneration) break;
      }
    } finally {
      voiceIntentState.reconciling = false;
      loop = null;
    }
  })();
  return loop;
}

/** Asks to be in a voice channel (or call); true when, after reconciling, this device is in it. */
export async function requestVoiceChannel(target: VoiceTarget): Promise<boolean> {
  intentTarget(target);
  await reconcile();
  return callState.device.isInCall && callState.device.currentCallId === target.callId;
}

export async function requestVoiceDisconnect(): Promise<void> {
  intentTarget(null);
  await reconcile();
}

/**
 * Drops the pending media-room credentials (token, target room, region) and marks the device as not
 * in a call. A call whose room is connected is left alone: marking it "not in a call" would hide a
 * live microphone from every view and stop the channel's rights from being enforced.
 */
export function clearCallIntent(): void {
  if (callState.device.isInCall && livekitState.room && livekitState.connectionState === 'connected') {
    log.info('Call intent kept — the device is in a connected call');
    return;
  }
  callState.livekit.token = null;
  callState.livekit.targetRoomName = null;
  callState.livekit.region = null;
  callState.device.isInCall = false;
}

export const getTeardownGeneration = (): number => teardownGeneration;
export { livekitState };
