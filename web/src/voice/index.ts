// Voice and calls, as the rest of the client sees them: the call state the
// shell reads, the controls its keybinds and buttons use, what the realtime
// processors ask of the current call, and what a session starts and ends.
import { useSnapshot } from 'valtio';
import './wiring.ts';
import './settingsWiring.ts';
import { cleanup, initializeSocket, requestVoiceChannel, resetDeviceState } from './actions.ts';
import { callState, contextOf, type CallContext } from './callStore.ts';
import { clearVoiceState, initializeVoiceState, serverVoiceCounts, voiceState } from './voiceStore.ts';
import { updatePushToTalkSettings } from './settings.ts';
import { configurePermissionEffects } from './permissionWatch.ts';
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

export { useChannelVoiceState } from './useChannelVoiceState.ts';
export {
  canScreenShareInCurrentChannel,
  canSpeakInCurrentChannel,
  canUseCameraInCurrentChannel,
  getCurrentPermissions,
  startPermissionWatch,
  stopPermissionWatch,
  voicePermissionsOf,
  type VoicePermissions,
} from './permissionWatch.ts';
export { handleVoiceChannelMove, serverDeafenUser, serverMuteUser } from './moderation.ts';
export { updateCallStatus, updateMediaState, type CallStatus, type MediaStatePatch } from './callStatus.ts';
export * from './callView.ts';
export { applyCallPermissionUpdate, useCallPermissionUpdates, PERMISSION_UPDATE_EVENT, type PermissionUpdateDetail } from './callPermissionUpdate.ts';

/** Server id to the number of users in its voice channels. */
export function useServerVoiceCounts(): Record<string, number> {
  return serverVoiceCounts(useSnapshot(voiceState).voiceStates as Record<string, Record<string, Record<string, VoiceState>>>);
}

// --- the call state ---------------------------------------------------------------

export { reconnectState, retryFallback } from './reconnect.ts';
export { GlobalAudioRenderer } from './GlobalAudioRenderer.tsx';
export { connectionState } from './connection.ts';
export { livekitState, webrtcUnsupportedMessage, setRoomConstructor, type CallRoom } from './room.ts';
export { ConnectionState, RoomEvent, Track, VideoQuality } from './roomKinds.ts';
export {
  attemptVoiceReconnect,
  cancelCall,
  cleanup,
  createCall,
  getActiveCalls,
  getCallParticipants,
  getChannelCallAPI,
  getChannelCallParticipants,
  getDMCallAPI,
  getDMCallHistory,
  initializeSocket,
  resetDeviceState,
  cancelJoin,
  clearCallIntent,
  declineCall,
  emitVoiceLeaveBestEffort,
  endCall,
  forceResetCallState,
  joinCall,
  leaveCall,
  requestVoiceChannel,
  requestVoiceDisconnect,
  restoreCallSession,
  toggleCamera,
  toggleDeafen,
  toggleMute,
  toggleScreenShare,
  voiceIntentState,
} from './actions.ts';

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

/** Asks the voice-channel intent to join a voice or video channel of a server; true once in it. */
export async function joinVoiceChannel(serverId: string, channelId: string, channelName: string | null = null): Promise<boolean> {
  return requestVoiceChannel({ callId: channelId, serverId, channelId, channelName });
}

/** The earliest join time among a channel's voice participants (null when nobody sits there). */
export function voiceActiveSince(serverId: string, channelId: string): number | null {
  const times = Object.values(voiceState.voiceStates[serverId]?.[channelId] ?? {})
    .map((record) => record.joinedAt)
    .filter((time): time is number => typeof time === 'number');
  return times.length > 0 ? Math.min(...times) : null;
}

// --- controls -----------------------------------------------------------------------

/** Whether the call controls (mute, deafen, volumes, the voice section) are shown. */
export const CALL_CONTROLS_AVAILABLE = true;



export * from './settings.ts';
export { syncMicProcessing, disposeMicProcessing } from './micProcessing.ts';
export { handleVoiceRegions, lastRegionPings } from './regionProbes.ts';
export { latencyGraph, latencyTier, type LatencyTier } from './latency.ts';
export { useRoomMediaStatus, type RoomMediaStatus } from './useRoomMediaStatus.ts';
export { disconnectFromRoom } from './room.ts';
export { cleanup as cleanupRoom } from './room.ts';
export * from './callUi.ts';
export { MicPermissionModal } from './MicPermissionModal.tsx';
export * from './deviceTests.ts';
export { detectNetworkCapabilities, detectQuietCapabilities, detectVideoCapabilities } from './capabilities.ts';

configurePermissionEffects({ enablePushToTalk: async () => updatePushToTalkSettings({ enabled: true }) });




// --- the session --------------------------------------------------------------------




function startSocket(): void {
  try {
    initializeSocket();
  } catch (error) {
    log.error('callState init:', error);
  }
}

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
    startSocket();
    return;
  }
  setTimeout(startVoiceState, 50);
  setTimeout(startSocket, 100);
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
