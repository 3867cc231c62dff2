// The voice permission manager: while this device sits in a server voice or video channel it keeps
// the local media within what the channel allows. It reads the user's effective permissions for the
// channel from the permission store, and mutes the microphone, turns off camera or screen, forces
// push-to-talk or leaves voice as rights are taken, lifting the blocks when they come back. Direct
// calls have no channel rights and are never watched.
import { t } from '@lingui/core/macro';
import toast from 'react-hot-toast';
import { RoomEvent, Track } from './roomKinds.ts';
import { subscribe } from 'valtio';
import { logger } from '../core/logger.ts';
import { PERMISSIONS, hasPermission, permissionState } from '../core/permissions/index.ts';
import { callState, contextOf } from './callStore.ts';
import { callEngine, cleanup as cleanupRoom, livekitState } from './room.ts';
import { applyPermissionMute, isEffectivelyMuted, voiceMediaState } from './voiceMediaState.ts';
import { emitLocalVoiceStateChange } from './voiceStateSync.ts';
import { selfFlags } from './voiceMediaState.ts';

const log = logger('VoicePermissionManager');

export interface VoicePermissions {
  canConnect: boolean;
  canSpeak: boolean;
  canUseCamera: boolean;
  canScreenShare: boolean;
  canUseVoiceActivity: boolean;
}

const ALL_ALLOWED: VoicePermissions = { canConnect: true, canSpeak: true, canUseCamera: true, canScreenShare: true, canUseVoiceActivity: true };

/** The voice rights of a channel from the cached effective permissions (everything when nothing is cached). */
export function voicePermissionsOf(serverId: string, channelId: string | null): VoicePermissions {
  const entry = permissionState.bulkPermissionCache[serverId];
  if (!entry) return { ...ALL_ALLOWED };
  const channel = channelId ? entry.data.permissions.channels[channelId] : undefined;
  const set = channel ? channel.permissions : entry.data.permissions.server;
  if (hasPermission(set, PERMISSIONS.ADMINISTRATOR)) return { ...ALL_ALLOWED };
  return {
    canConnect: hasPermission(set, PERMISSIONS.CONNECT),
    canSpeak: hasPermission(set, PERMISSIONS.SPEAK),
    canUseCamera: hasPermission(set, PERMISSIONS.USE_CAMERA),
    canScreenShare: hasPermission(set, PERMISSIONS.SCREEN_SHARE),
    canUseVoiceActivity: hasPermission(set, PERMISSIONS.USE_VOICE_ACTIVITY),
  };
}

/** What enforcement does to the device; the defaults act on the current room and the call actions. */
export interface PermissionEffects {
  setMicrophoneMuted(muted: boolean): Promise<void>;
  disableCamera(): Promise<void>;
  disableScreenShare(): Promise<void>;
  enablePushToTalk(): Promise<void>;
  requestVoiceDisconnect(): Promise<void>;
  cleanupRoom(): Promise<void>;
}

function localPublications(source: Track.Source) {
  const room = livekitState.room;
  if (!room) return [];
  return [...room.localParticipant.trackPublications.values()].filter((p: { source: Track.Source }) => p.source === source) as { track?: { mute(): Promise<unknown>; unmute(): Promise<unknown> } }[];
}

/** Mutes or unmutes every local microphone track. */
export async function setMicrophoneTracksMuted(muted: boolean): Promise<void> {
  for (const publication of localPublications(Track.Source.Microphone)) {
    if (!publication.track) continue;
    if (muted) await publication.track.mute();
    else await publication.track.unmute();
  }
}

/**
 * Unmutes the microphone after speaking was allowed again. A media server that took the right also
 * ended the publication, so without a track the microphone is published anew, once the room's own
 * grants allow it (they may arrive after the permission store's change).
 */
async function restoreMicrophone(): Promise<void> {
  if (localPublications(Track.Source.Microphone).some((p) => p.track)) return setMicrophoneTracksMuted(false);
  const room = livekitState.room;
  if (!room) return;
  const media = callEngine?.services.media as { openMicrophone?: (room: typeof livekitState.room) => Promise<void> } | undefined;
  if (!media?.openMicrophone) return;
  const open = () => media.openMicrophone!(room);
  try {
    await open();
  } catch {
    const retry = () => {
      room.off(RoomEvent.ParticipantPermissionsChanged, retry);
      if (livekitState.room === room && !isEffectivelyMuted()) void open().catch((error: unknown) => log.warn('Failed to sync track mute state:', error));
    };
    room.on(RoomEvent.ParticipantPermissionsChanged, retry);
  }
}

const defaultEffects: PermissionEffects = {
  setMicrophoneMuted: (muted) => (muted ? setMicrophoneTracksMuted(true) : restoreMicrophone()),
  disableCamera: async () => {
    await livekitState.room?.localParticipant.setCameraEnabled(false);
  },
  disableScreenShare: async () => {
    await livekitState.room?.localParticipant.setScreenShareEnabled(false);
  },
  // The call actions and the push-to-talk settings join in from their own modules.
  enablePushToTalk: async () => {},
  requestVoiceDisconnect: async () => {},
  cleanupRoom: () => cleanupRoom(),
};

let effects: PermissionEffects = defaultEffects;

/** How enforcement reaches the call actions and settings (set once by the modules that own them). */
export function configurePermissionEffects(next: Partial<PermissionEffects>): void {
  Object.assign(defaultEffects, next);
}

/** Replaces what enforcement does (tests observe it); null restores the configured effects. */
export function setPermissionEffects(next: Partial<PermissionEffects> | null): void {
  effects = next ? { ...defaultEffects, ...next } : defaultEffects;
}

const watch = {
  serverId: null as string | null,
  channelId: null as string | null,
  active: false,
  last: null as VoicePermissions | null,
  unsubscribe: null as (() => void) | null,
  seenVersion: -1,
  /** Evaluations run one after another; a change during one asks for another. */
  running: null as Promise<void> | null,
  again: false,
};

async function guarded(what: string, run: () => Promise<void>): Promise<void> {
  try {
    await run();
  } catch (error) {
    log.warn(`Failed to disable ${what} track:`, error);
  }
}

async function syncMicrophone(): Promise<void> {
  try {
    await effects.setMicrophoneMuted(isEffectivelyMuted());
  } catch (error) {
    log.warn('Failed to sync track mute state:', error);
  }
}

async function forcePushToTalk(): Promise<void> {
  try {
    await effects.enablePushToTalk();
    await effects.setMicrophoneMuted(true);
    voiceMediaState.selfMute = true;
    emitLocalVoiceStateChange(selfFlags());
  } catch (error) {
    log.warn('Failed to force PTT mode:', error);
  }
}

async function revokeSpeak(): Promise<void> {
  applyPermissionMute(true);
  await guarded('audio', () => effects.setMicrophoneMuted(true));
}

async function disableCamera(): Promise<void> {
  voiceMediaState.permissionCameraBlocked = true;
  if (voiceMediaState.selfVideo) voiceMediaState.selfVideo = false;
  await guarded('video', effects.disableCamera);
}

async function disableScreen(): Promise<void> {
  voiceMediaState.permissionScreenShareBlocked = true;
  if (voiceMediaState.selfStream) voiceMediaState.selfStream = false;
  await guarded('screenShare', effects.disableScreenShare);
}

/** The first enforcement of a watch: everything not allowed is blocked at once. */
async function enforceAll(now: VoicePermissions): Promise<void> {
  if (!now.canSpeak) await revokeSpeak();
  voiceMediaState.permissionCameraBlocked = !now.canUseCamera;
  voiceMediaState.permissionScreenShareBlocked = !now.canScreenShare;
  if (!now.canUseCamera && voiceMediaState.selfVideo) await disableCamera();
  if (!now.canScreenShare && voiceMediaState.selfStream) await disableScreen();
  voiceMediaState.permissionForcePTT = !now.canUseVoiceActivity;
  if (!now.canUseVoiceActivity) await forcePushToTalk();
}

async function applyTransitions(was: VoicePermissions, now: VoicePermissions): Promise<boolean> {
  if (was.canConnect && !now.canConnect) {
    log.warn('CONNECT permission revoked — disconnecting from voice channel');
    toast(t`You were disconnected — voice channel access revoked`, { icon: '🔌', duration: 5000 });
    try {
      await effects.requestVoiceDisconnect();
    } catch (error) {
      log.error('Failed to disconnect after CONNECT revoke:', error);
      await effects.cleanupRoom().catch(() => {});
    }
    stopPermissionWatch();
    return false;
  }
  if (was.canSpeak && !now.canSpeak) {
    log.info('SPEAK permission revoked — disabling microphone');
    await revokeSpeak();
  } else if (!was.canSpeak && now.canSpeak) {
    log.info('SPEAK permission granted');
    applyPermissionMute(false);
    if (!voiceMediaState.selfMute && !voiceMediaState.serverMuted) await syncMicrophone();
  }
  if (was.canUseCamera && !now.canUseCamera) {
    log.warn('USE_CAMERA permission revoked — disabling camera');
    await disableCamera();
  } else if (!was.canUseCamera && now.canUseCamera) {
    log.info('USE_CAMERA permission granted');
    voiceMediaState.permissionCameraBlocked = false;
  }
  if (was.canScreenShare && !now.canScreenShare) {
    log.warn('SCREEN_SHARE permission revoked — disabling screen share');
    await disableScreen();
  } else if (!was.canScreenShare && now.canScreenShare) {
    log.info('SCREEN_SHARE permission granted');
    voiceMediaState.permissionScreenShareBlocked = false;
  }
  if (was.canUseVoiceActivity && !now.canUseVoiceActivity) {
    log.info('USE_VOICE_ACTIVITY revoked — forcing Push-to-Talk');
    voiceMediaState.permissionForcePTT = true;
    await forcePushToTalk();
  } else if (!was.canUseVoiceActivity && now.canUseVoiceActivity) {
    log.info('USE_VOICE_ACTIVITY granted — PTT no longer forced');
    voiceMediaState.permissionForcePTT = false;
  }
  return true;
}

const same = (a: VoicePermissions, b: VoicePermissions) =>
  a.canConnect === b.canConnect && a.canSpeak === b.canSpeak && a.canUseCamera === b.canUseCamera && a.canScreenShare === b.canScreenShare && a.canUseVoiceActivity === b.canUseVoiceActivity;

async function evaluate(): Promise<void> {
  const { serverId, channelId } = watch;
  if (!watch.active || !serverId) return;
  const now = voicePermissionsOf(serverId, channelId);
  const was = watch.last;
  if (!was) {
    await enforceAll(now);
  } else if (!same(was, now)) {
    if (!(await applyTransitions(was, now))) return;
  }
  // A newer watch may have started meanwhile: its own evaluation remembers its set.
  if (watch.active && watch.serverId === serverId && watch.channelId === channelId) watch.last = now;
}

function scheduleEvaluation(): Promise<void> {
  if (watch.running) {
    watch.again = true;
    return watch.running;
  }
  watch.running = (async () => {
    do {
      watch.again = false;
      try {
        await evaluate();
      } catch (error) {
        log.error('Permission evaluation failed:', error);
      }
    } while (watch.again && watch.active);
    watch.running = null;
  })();
  return watch.running;
}

/** Watches a server channel's voice rights and enforces them at once; without a server id nothing is watched. */
export function startPermissionWatch(serverId: string | null | undefined, channelId: string | null | undefined): Promise<void> {
  stopPermissionWatch();
  if (!serverId) return Promise.resolve();
  Object.assign(watch, { serverId, channelId: channelId ?? null, active: true, last: null, seenVersion: permissionState._permCacheVersion });
  watch.unsubscribe = subscribe(permissionState, () => {
    if (permissionState._permCacheVersion === watch.seenVersion) return;
    watch.seenVersion = permissionState._permCacheVersion;
    void scheduleEvaluation();
  });
  log.info(`Permission watch started (server: ${serverId}, channel: ${channelId ?? 'none'})`);
  return scheduleEvaluation();
}

export function stopPermissionWatch(): void {
  watch.unsubscribe?.();
  Object.assign(watch, { unsubscribe: null, serverId: null, channelId: null, active: false, last: null, again: false });
  voiceMediaState.permissionForcePTT = false;
}

const current = (): VoicePermissions => (watch.active && watch.serverId ? voicePermissionsOf(watch.serverId, watch.channelId) : ALL_ALLOWED);

export const canSpeakInCurrentChannel = async (): Promise<boolean> => current().canSpeak;
export const canUseCameraInCurrentChannel = async (): Promise<boolean> => current().canUseCamera;
export const canScreenShareInCurrentChannel = async (): Promise<boolean> => current().canScreenShare;

/** A copy of the last evaluated rights, or null. */
export function getCurrentPermissions(): VoicePermissions | null {
  return watch.last ? { ...watch.last } : null;
}

/** Whether a watch runs, and for which channel (for views and tests). */
export function permissionWatchTarget(): { serverId: string; channelId: string | null } | null {
  return watch.active && watch.serverId ? { serverId: watch.serverId, channelId: watch.channelId } : null;
}

/**
 * The watch follows the device: a server channel the device is in is watched, leaving (a leave, a
 * force reset, a deleted call) stops it. A direct call is never watched.
 */
export function followDeviceCall(): () => void {
  return subscribe(callState.device, () => {
    const { device } = callState;
    const context = contextOf(device.currentCall);
    const serverId = device.isInCall && context?.serverId ? context.serverId : null;
    const channelId = serverId ? (context?.channelId ?? device.currentCallId) : null;
    if (serverId) {
      if (!watch.active || watch.serverId !== serverId || watch.channelId !== channelId) void startPermissionWatch(serverId, channelId);
    } else if (watch.active && !device.isInCall && !device.isJoining) {
      stopPermissionWatch();
    }
  });
}
