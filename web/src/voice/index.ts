// Voice and calls, as the rest of the client sees them: the call state the
// shell reads, the controls its keybinds and buttons use, what the realtime
// processors ask of the current call, and what a session starts and ends.
// The client holds no call: there is never a current call, the state
// stays idle, and every action does nothing.
import { proxy } from 'valtio';
import { onSignIn, onSignOut } from '../core/lifecycle/index.ts';
import { logger } from '../core/logger.ts';
import type { VoiceState } from '../core/records/index.ts';

const log = logger('Voice');

// --- who sits where ------------------------------------------------------------------

/** Who is in which voice channel or call: server id, then channel id (a direct
 * call's id under `DM_SERVER_KEY`), then user id. Empty while no voice state
 * reaches this client. */
export const DM_SERVER_KEY = 'DM';

export const voiceState = proxy({
  voiceStates: {} as Record<string, Record<string, Record<string, VoiceState>>>,
  userLocations: {} as Record<string, { serverId: string; channelId: string }>,
  _initialized: false,
});

/** The voice states of one channel (or of a direct call under `DM_SERVER_KEY`). */
export function getChannelVoiceStates(serverId: string, channelId: string): VoiceState[] {
  return Object.values(voiceState.voiceStates[serverId]?.[channelId] ?? {});
}

// --- the call state ---------------------------------------------------------------

export interface CallContext {
  serverId?: string;
  channelId?: string;
}

export const callState = proxy({
  device: {
    isInCall: false,
    currentCallId: null as string | null,
    currentCall: null as { id: string; callType?: string; context?: CallContext | string | null } | null,
  },
});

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
  return null;
}

/** The server a call's context belongs to (the context may be its JSON text). */
export function callServerId(call: { context?: CallContext | string | null } | null): string | null {
  let context = call?.context;
  if (typeof context === 'string') {
    try {
      context = JSON.parse(context) as CallContext;
    } catch {
      return null;
    }
  }
  return context && typeof context.serverId === 'string' ? context.serverId : null;
}

// --- what the realtime processors tell the calls ----------------------------------

/** The signed-in user id of the call store (null when signed out). */
export function setCurrentUserId(_userId: string | null): void {}

/** A member's server nickname changed: their voice states in that server show it. */
export function setVoiceNickname(_serverId: string, _userId: string, _nickname: string): void {}

/** A user left the current call's channel. */
export function removeCallParticipant(_userId: string): void {}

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

/** Starts the voice-state machinery after sign-in. */
export async function initializeVoiceState(): Promise<void> {}

/** Starts the call store's socket handling after sign-in. */
export async function initializeSocket(): Promise<void> {}

/** Tears the current call down (at sign-out). */
export async function cleanup(): Promise<void> {}

/** Forgets this device's call state (at sign-out). */
export async function resetDeviceState(): Promise<void> {}

// A fresh sign-in starts the call machinery at once; a session restored at page
// load lets the connection settle first.
onSignIn('features', ({ restored }) => {
  if (!restored) {
    void initializeVoiceState().catch((error: unknown) => log.error('voiceState init:', error));
    void initializeSocket().catch((error: unknown) => log.error('callState init:', error));
    return;
  }
  setTimeout(() => void initializeVoiceState().catch((error: unknown) => log.error('voiceState init:', error)), 50);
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
});
