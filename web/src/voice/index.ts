// Voice and calls, as the rest of the client sees them: the call state the
// shell reads, the controls its keybinds and buttons use, what the realtime
// processors ask of the current call, and what a session starts and ends.
import { proxy, useSnapshot } from 'valtio';
import { callState, contextOf, type CallContext } from './callStore.ts';
import { clearVoiceState, initializeVoiceState, serverVoiceCounts, voiceState } from './voiceStore.ts';
import { onSignIn, onSignOut } from '../core/lifecycle/index.ts';
import { logger } from '../core/logger.ts';
import type { VoiceState } from '../core/records/index.ts';

const log = logger('Voice');

// --- who sits where, the call records, the local flags -----------------------------

export {
  DM_SERVER_KEY,
  clearVoiceState,
  getChannelParticipants,
  getChannelVoiceStates,
  getUserVoiceState,
  handleVoiceStateBulkSync,
  handleVoiceStateUpdate,
  initializeVoiceState,
  serverVoiceCounts,
  setChannelVoiceStates,
  setVoiceNickname,
  voiceState,
} from './voiceStore.ts';
export {
  addCallParticipant,
  callState,
  clearPendingRinging,
  getCallById,
  getChannelCall,
  getCurrentUserId,
  getDMCall,
  getIncomingCalls,
  getInitiatedRecipients,
  handleCallCreate,
  handleCallDelete,
  handleCallUpdate,
  hasPendingRinging,
  ignoreCall,
  isUserInCall,
  isUserPendingRinging,
  markInitiatedRecipients,
  normalizeRegion,
  recordPendingRinging,
  removeCallParticipant,
  setCurrentUserId,
  updateCallParticipants,
  updateParticipantMedia,
  type CallContext,
  type DeviceCall,
  type Region,
} from './callStore.ts';
export * from './voiceMediaState.ts';
export { emitLocalVoiceStateChange, VoiceStateSyncManager, voiceStateSync } from './voiceStateSync.ts';
export { registerCallProcessors, registerVoiceProcessors, tearDownOrphanedCall } from './processors.ts';

const NO_CHANNELS: Record<string, Record<string, VoiceState>> = {};

/** Who sits in each voice channel of a server: channel id, then user id (empty while nothing is known). */
export function useChannelVoiceState(serverId: string): Record<string, Record<string, VoiceState>> {
  return (useSnapshot(voiceState).voiceStates[serverId] as Record<string, Record<string, VoiceState>> | undefined) ?? NO_CHANNELS;
}

/** Server id to the number of users in its voice channels. */
export function useServerVoiceCounts(): Record<string, number> {
  return serverVoiceCounts(useSnapshot(voiceState).voiceStates as Record<string, Record<string, Record<string, VoiceState>>>);
}

// --- the call state ---------------------------------------------------------------

/** The voice reconnection of the current call. */
export const reconnectState = proxy({ isReconnecting: false, hasFailed: false, error: null as string | null });

/** This client's own call, as the realtime processors read it. */
export interface CurrentCall {
  callId?: string | null;
  channelId?: string | null;
  serverId?: string | null;
  isInCall: boolean;
  isJoining: boolean;
}

/** This client's own call, when there is one. */
export function getCurrentCall(): CurrentCall | null {
  const { device } = callState;
  if (!device.currentCallId) return null;
  const context = contextOf(device.currentCall);
  return { callId: device.currentCallId, channelId: context?.channelId ?? null, serverId: context?.serverId ?? null, isInCall: device.isInCall, isJoining: device.isJoining };
}

/** The server a call's context belongs to (the context may be its JSON text). */
export function callServerId(call: { context?: CallContext | string | null } | null): string | null {
  const context = contextOf(call);
  return context && typeof context.serverId === 'string' ? context.serverId : null;
}

/** Asks the voice-channel intent to join a voice or video channel; true when it will. */
export async function joinVoiceChannel(_serverId: string, _channelId: string): Promise<boolean> {
  return false;
}

/** Leaves the current call. */
export async function leaveCall(): Promise<void> {}

// --- controls -----------------------------------------------------------------------

/** Whether the call controls (mute, deafen, volumes, the voice section) are shown. */
export const CALL_CONTROLS_AVAILABLE = false;

/** The local microphone, deafening, camera and screen share of the current call. */
export async function toggleMute(): Promise<void> {}
export async function toggleDeafen(): Promise<void> {}
export async function toggleCamera(): Promise<void> {}
export async function toggleScreenShare(): Promise<void> {}

/** Asks to leave the current voice channel or call. */
export async function requestVoiceDisconnect(): Promise<void> {}

/** Merges into the media settings' push-to-talk record. */
export async function updatePushToTalkSettings(_settings: { enabled: boolean; key?: string }): Promise<void> {}

/** Tells the back end the user leaves voice, without waiting; never throws. */
export function emitVoiceLeaveBestEffort(): void {}

/** Rejoins the call of before a reload when it is recent. */
export async function restoreCallSession(): Promise<void> {}

/** Drops the pending media-room intent and marks the device as not in a call. */
export function clearCallIntent(): void {}

// --- the session --------------------------------------------------------------------

/** Starts the call store's socket handling after sign-in. */
export async function initializeSocket(): Promise<void> {}

/** Tears the current call down (at sign-out). */
export async function cleanup(): Promise<void> {}

/** Forgets this device's call state (at sign-out). */
export async function resetDeviceState(): Promise<void> {}

function startVoiceState(): void {
  try {
    initializeVoiceState();
  } catch (error) {
    log.error('voiceState init:', error);
  }
}

// A fresh sign-in starts the call machinery at once; a session restored at page
// load lets the connection settle first.
onSignIn('features', ({ restored }) => {
  if (!restored) {
    startVoiceState();
    void initializeSocket().catch((error: unknown) => log.error('callState init:', error));
    return;
  }
  setTimeout(startVoiceState, 50);
  setTimeout(() => void initializeSocket().catch((error: unknown) => log.error('callState init:', error)), 100);
});

// A sign-out of the user tears the call down before the connection closes.
onSignOut('call', async () => {
  try {
    try {
      await cleanup();
    } catch (error) {
      log.error('Call socket cleanup during sign-out failed:', error);
    }
    await resetDeviceState();
  } catch (error) {
    log.error('Call teardown during sign-out failed:', error);
  }
  // Sign-out keeps the page: the next account must not see where this one's contacts sat.
  clearVoiceState();
});
