// Media flags and call status that views report for the current call: they land in the local
// media state and reach the back end as this user's own flags.
import { callState } from './callStore.ts';
import { voiceMediaState } from './voiceMediaState.ts';
import { emitLocalVoiceStateChange, type VoiceFlags } from './voiceStateSync.ts';

export interface MediaStatePatch {
  isMuted?: boolean;
  isCameraOn?: boolean;
  isScreenSharing?: boolean;
  isDeafened?: boolean;
}

const FIELDS = [
  ['isMuted', 'selfMute'],
  ['isCameraOn', 'selfVideo'],
  ['isScreenSharing', 'selfStream'],
  ['isDeafened', 'selfDeaf'],
] as const;

/** Writes the given flags (only with a current call) and reports exactly those. */
export function updateMediaState(patch: MediaStatePatch): void {
  if (!callState.device.currentCallId) return;
  const report: VoiceFlags = {};
  for (const [from, to] of FIELDS) {
    const value = patch[from];
    if (typeof value !== 'boolean') continue;
    voiceMediaState[to] = value;
    report[to] = value;
  }
  if (Object.keys(report).length > 0) emitLocalVoiceStateChange(report);
}

export interface CallStatus {
  isConnected?: boolean;
  status?: string;
  isMuted?: boolean;
  isDeafened?: boolean;
}

/** Sets whether the device's current call is connected, and forwards the status's mute and deafen. */
export function updateCallStatus(callId: string, status: CallStatus): void {
  if (!callId || callId !== callState.device.currentCallId) return;
  callState.device.isConnected = typeof status.isConnected === 'boolean' ? status.isConnected : status.status === 'connected';
  updateMediaState({ isMuted: status.isMuted, isDeafened: status.isDeafened });
}
