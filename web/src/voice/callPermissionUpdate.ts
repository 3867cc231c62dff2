// What the call view does with "CALL_PERMISSION_UPDATE" (the call processor turns it into the
// window event "velmor:call-permission-update"): the rights of the channel this device sits in are
// read again and the local media follow them at once, then the view hears "velmor:permission-update".
import { useEffect } from 'react';
import { logger } from '../core/logger.ts';
import { callState, contextOf } from './callStore.ts';
import { setMicrophoneTracksMuted, voicePermissionsOf } from './permissionWatch.ts';
import { livekitState } from './room.ts';
import { updatePushToTalkSettings } from './settings.ts';
import { applyPermissionMute, voiceMediaState } from './voiceMediaState.ts';

const log = logger('callPermissionUpdate');

export const CALL_PERMISSION_UPDATE_EVENT = 'velmor:call-permission-update';
export const PERMISSION_UPDATE_EVENT = 'velmor:permission-update';

export interface PermissionUpdateDetail {
  canSpeak: boolean;
  canVideo: boolean;
  canScreen: boolean;
  canVAD: boolean;
  serverId: string;
  channelId: string;
}

async function quietly(what: string, run: () => Promise<unknown> | undefined): Promise<void> {
  try {
    await run();
  } catch (error) {
    log.warn(`${what} after a permission update failed:`, error);
  }
}

/** Applies the channel's current rights to the local media; null when the event is not for this call. */
export async function applyCallPermissionUpdate(payload: unknown): Promise<PermissionUpdateDetail | null> {
  const context = contextOf(callState.device.currentCall);
  const serverId = context?.serverId;
  const channelId = context?.channelId;
  if (!serverId || !channelId) return null;
  const named = payload && typeof payload === 'object' ? (payload as { serverId?: unknown }).serverId : undefined;
  if (named !== undefined && named !== null && named !== serverId) return null;

  const rights = voicePermissionsOf(serverId, channelId);
  const participant = livekitState.room?.localParticipant;
  if (!rights.canSpeak) {
    applyPermissionMute(true);
    await quietly('Disabling the microphone', () => setMicrophoneTracksMuted(true));
  } else {
    applyPermissionMute(false);
  }
  if (!rights.canUseCamera && voiceMediaState.selfVideo) {
    voiceMediaState.selfVideo = false;
    await quietly('Disabling the camera', () => participant?.setCameraEnabled(false));
  }
  if (!rights.canScreenShare && voiceMediaState.selfStream) {
    voiceMediaState.selfStream = false;
    await quietly('Stopping the screen share', () => participant?.setScreenShareEnabled(false));
  }
  voiceMediaState.permissionForcePTT = !rights.canUseVoiceActivity;
  if (!rights.canUseVoiceActivity) updatePushToTalkSettings({ enabled: true });

  const detail: PermissionUpdateDetail = {
    canSpeak: rights.canSpeak,
    canVideo: rights.canUseCamera,
    canScreen: rights.canScreenShare,
    canVAD: rights.canUseVoiceActivity,
    serverId,
    channelId,
  };
  window.dispatchEvent(new CustomEvent(PERMISSION_UPDATE_EVENT, { detail }));
  return detail;
}

/** While a call view with a room is mounted, it answers the call's permission updates. */
export function useCallPermissionUpdates(hasRoom: boolean): void {
  useEffect(() => {
    if (!hasRoom) return;
    const onUpdate = (event: Event) => void applyCallPermissionUpdate((event as CustomEvent).detail).catch(() => {});
    window.addEventListener(CALL_PERMISSION_UPDATE_EVENT, onUpdate);
    return () => window.removeEventListener(CALL_PERMISSION_UPDATE_EVENT, onUpdate);
  }, [hasRoom]);
}
