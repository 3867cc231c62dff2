// This user's own media flags and their mute and deafen rules. Three of them (whether an undeafen
// gives the microphone back, and whether the user set mute or deafen by hand) outlive reloads.
import { proxy, subscribe, useSnapshot } from 'valtio';
import { logger } from '../core/logger.ts';

const log = logger('voiceMediaState');

export const VOICE_MEDIA_STORAGE_KEY = 'velmor-voice-media-state';
const PERSIST_DELAY_MS = 300;

const PERSISTED = ['shouldUnmuteOnUndeafen', 'hasUserSetMute', 'hasUserSetDeaf'] as const;

function initialState() {
  return {
    selfMute: false,
    selfDeaf: false,
    selfVideo: false,
    selfStream: false,
    serverMuted: false,
    serverDeafened: false,
    permissionMuted: false,
    permissionCameraBlocked: false,
    permissionScreenShareBlocked: false,
    permissionForcePTT: false,
    micPermissionGranted: null as boolean | null,
    shouldUnmuteOnUndeafen: false,
    hasUserSetMute: false,
    hasUserSetDeaf: false,
  };
}

export type VoiceMediaFields = ReturnType<typeof initialState>;

function readPersisted(): Partial<VoiceMediaFields> {
  try {
    const raw = globalThis.localStorage?.getItem(VOICE_MEDIA_STORAGE_KEY);
    const parsed = raw ? (JSON.parse(raw) as Record<string, unknown>) : {};
    return Object.fromEntries(PERSISTED.map((name) => [name, parsed[name] === true]));
  } catch {
    return {};
  }
}

export const voiceMediaState = proxy<VoiceMediaFields>({ ...initialState(), ...readPersisted() });

let persistTimer: ReturnType<typeof setTimeout> | null = null;
let lastPersisted = JSON.stringify(Object.fromEntries(PERSISTED.map((name) => [name, voiceMediaState[name]])));

subscribe(voiceMediaState, () => {
  const next = JSON.stringify(Object.fromEntries(PERSISTED.map((name) => [name, voiceMediaState[name]])));
  if (next === lastPersisted) return;
  if (persistTimer) clearTimeout(persistTimer);
  persistTimer = setTimeout(() => {
    persistTimer = null;
    try {
      globalThis.localStorage?.setItem(VOICE_MEDIA_STORAGE_KEY, next);
      lastPersisted = next;
    } catch (error) {
      log.warn('Could not persist the voice media state:', error);
    }
  }, PERSIST_DELAY_MS);
});

export const isEffectivelyMuted = (): boolean => voiceMediaState.selfMute || voiceMediaState.serverMuted || voiceMediaState.permissionMuted;
export const isEffectivelyDeafened = (): boolean => voiceMediaState.selfDeaf || voiceMediaState.serverDeafened;

export function toggleSelfMute(): void {
  voiceMediaState.selfMute = !voiceMediaState.selfMute;
  voiceMediaState.hasUserSetMute = true;
}

export function toggleSelfDeaf(): void {
  const s = voiceMediaState;
  if (!s.selfDeaf) {
    s.shouldUnmuteOnUndeafen = !(s.selfMute || s.permissionMuted);
    s.selfDeaf = true;
    s.selfMute = true;
  } else {
    s.selfDeaf = false;
    if (s.shouldUnmuteOnUndeafen && !s.permissionMuted) s.selfMute = false;
    s.shouldUnmuteOnUndeafen = false;
  }
  s.hasUserSetDeaf = true;
}

export const setSelfVideo = (on: boolean): void => void (voiceMediaState.selfVideo = on);
export const setSelfStream = (on: boolean): void => void (voiceMediaState.selfStream = on);
export const applyServerMute = (on: boolean): void => void (voiceMediaState.serverMuted = on);
export const applyServerDeafen = (on: boolean): void => void (voiceMediaState.serverDeafened = on);

export function applyPermissionMute(on: boolean): void {
  const s = voiceMediaState;
  if (on) {
    s.permissionMuted = true;
    s.selfMute = true;
    return;
  }
  s.permissionMuted = false;
  if (!s.hasUserSetMute && !s.serverMuted) s.selfMute = false;
}

export function applyMicBlocked(blocked: boolean): void {
  voiceMediaState.micPermissionGranted = !blocked;
  if (blocked) voiceMediaState.selfMute = true;
}

/** Clears every field, the persisted ones included. */
export function resetMediaState(): void {
  Object.assign(voiceMediaState, initialState());
}

/** The four flags the back end keeps for this user. */
export function selfFlags(): { selfMute: boolean; selfDeaf: boolean; selfVideo: boolean; selfStream: boolean } {
  const { selfMute, selfDeaf, selfVideo, selfStream } = voiceMediaState;
  return { selfMute, selfDeaf, selfVideo, selfStream };
}

/** The store with its derived flags, for views. */
export function useVoiceMediaState() {
  const snap = useSnapshot(voiceMediaState);
  const muted = snap.selfMute || snap.serverMuted || snap.permissionMuted;
  const deafened = snap.selfDeaf || snap.serverDeafened;
  return {
    ...snap,
    isEffectivelyMuted: muted,
    isEffectivelyDeafened: deafened,
    isMuted: muted,
    isDeafened: deafened,
    isCameraOn: snap.selfVideo,
    isScreenSharing: snap.selfStream,
  };
}
