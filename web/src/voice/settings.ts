// The media settings of this device: the chosen microphone, speaker and camera, the audio and video
// options, sounds, push-to-talk and quality, kept in local storage; the device lists and
// permissions the browser reports; and the results of the device tests of the settings page.
import { proxy, subscribe } from 'valtio';
import { logger } from '../core/logger.ts';

const log = logger('MediaSettings');

export const SETTINGS_STORAGE_KEY = 'livekit-settings';
export const SETTINGS_VERSION = 2;
export const SETTINGS_WRITE_DELAY_MS = 100;

export type NoiseSuppressionMode = 'off' | 'standard' | 'strong';
export type PermissionValue = 'granted' | 'denied' | 'prompt';
export type DeviceKind = 'audioinput' | 'audiooutput' | 'videoinput';

export const defaultAudioSettings = () => ({
  echoCancellation: true,
  noiseSuppression: true,
  noiseSuppressionMode: 'strong' as NoiseSuppressionMode | undefined,
  autoGainControl: true,
  preferredCodec: 'opus',
  sampleRate: 48000,
  channelCount: 1,
  microphoneVolume: 75,
  speakerVolume: 75,
  microphoneGain: 1,
});

export const defaultVideoSettings = () => ({
  preferredResolution: '720p' as string | undefined,
  preferredFrameRate: 30 as number | undefined,
  facingMode: 'user',
  aspectRatio: 16 / 9,
  screenShareAudio: true as boolean | undefined,
  screenShareResolution: undefined as string | undefined,
  screenShareFrameRate: undefined as number | undefined,
  screenShareOptimizeForVideo: undefined as boolean | undefined,
});

export const defaultSoundSettings = () => ({ enabled: true, volume: 80, joinLeave: true, muteUnmute: false, silentRinging: false, ringVolume: 100 });
export const defaultPushToTalk = () => ({ enabled: false, key: 'KeyT', releaseDelay: 200 });
export const defaultAudioProcessingSettings = () => ({ spatialAudio: false, autoNormalization: true, mutedSpeechDetection: true });
export const defaultQualitySettings = () => ({
  videoQuality: 'high',
  audioQuality: 'high',
  adaptiveQuality: false,
  lowBandwidthMode: false,
  batteryOptimized: false,
  proactiveAdaptation: true,
});
export const defaultUIPreferences = () => ({
  theme: 'dark',
  language: 'en',
  showConnectionQuality: true,
  showParticipantNames: true,
  autoHideControls: true,
  enableNotifications: true,
});
export const defaultMobileSettings = () => ({ reducedMotion: false, hapticFeedback: true, gestureControls: true, pipMode: true, backgroundMode: 'audio-only' });

const defaultTestResults = () => ({
  microphone: { level: 0, isWorking: false, lastTested: null as number | null, isRecording: false, maxLevel: 0, recordingUrl: null as string | null, canPlayback: false, isPlayingBack: false },
  speakers: { leftEar: false, rightEar: false, currentEar: null as string | null, isPlaying: false, level: 0, isWorking: false, lastTested: null as number | null },
  camera: { resolution: null as string | null, frameRate: null as number | null, isWorking: false, lastTested: null as number | null, isStreaming: false, stream: null as MediaStream | null },
  echo: { roundTripTime: null as number | null, hasEcho: false, lastTested: null as number | null },
});

export const PERSISTED_KEYS = [
  'selectedAudioInput',
  'selectedAudioOutput',
  'selectedVideoInput',
  'audioSettings',
  'videoSettings',
  'qualitySettings',
  'uiPreferences',
  'mobileSettings',
  'soundSettings',
  'audioProcessingSettings',
  'pushToTalk',
] as const;

/** The setting groups that "reset to defaults" brings back (push-to-talk keeps its own). */
function defaultGroups() {
  return {
    audioSettings: defaultAudioSettings(),
    videoSettings: defaultVideoSettings(),
    qualitySettings: defaultQualitySettings(),
    uiPreferences: defaultUIPreferences(),
    mobileSettings: defaultMobileSettings(),
    soundSettings: defaultSoundSettings(),
    audioProcessingSettings: defaultAudioProcessingSettings(),
  };
}

function initialState() {
  return {
    selectedAudioInput: null as string | null,
    selectedAudioOutput: null as string | null,
    selectedVideoInput: null as string | null,
    ...defaultGroups(),
    pushToTalk: defaultPushToTalk(),
    audioInputDevices: [] as MediaDeviceInfo[],
    audioOutputDevices: [] as MediaDeviceInfo[],
    videoInputDevices: [] as MediaDeviceInfo[],
    isEnumeratingDevices: false,
    devicePermissions: { microphone: 'prompt' as PermissionValue, camera: 'prompt' as PermissionValue, speaker: 'granted' as PermissionValue },
    isTesting: { microphone: false, speakers: false, camera: false, echo: false },
    testResults: defaultTestResults(),
    audioCodecs: [] as string[],
    videoCapabilities: {
      supportedResolutions: [] as { label: string; width: number; height: number; frameRates: number[] }[],
      maxFrameRate: 30,
      supportedCodecs: [] as string[],
      maxWidth: 1920,
      maxHeight: 1080,
      supportsScreenShare: false,
      maxScreenShareWidth: 1920,
      maxScreenShareHeight: 1080,
    },
    networkCapabilities: {
      estimatedBandwidth: null as number | null,
      connectionType: 'unknown',
      effectiveType: 'unknown',
      rtt: null as number | null,
      downlink: null as number | null,
      saveData: false,
    },
  };
}

type Stored = Partial<Record<(typeof PERSISTED_KEYS)[number], unknown>>;
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * Repairs what local storage held: only the persisted keys are taken; unusable volumes bring
 * back the audio defaults that matter; a mono channel; a push-to-talk key that is no letter key
 * is replaced, with push-to-talk off.
 */
export function repairStoredSettings(raw: unknown): Stored {
  const source = isRecord(raw) ? (isRecord(raw.state) ? raw.state : raw) : {};
  const out: Stored = {};
  for (const key of PERSISTED_KEYS) if (key in source) out[key] = source[key];
  const audio = isRecord(out.audioSettings) ? out.audioSettings : null;
  if (!audio || !Number.isFinite(audio.speakerVolume) || !Number.isFinite(audio.microphoneVolume)) {
    out.audioSettings = { ...(audio ?? {}), speakerVolume: 75, microphoneVolume: 75, echoCancellation: true, noiseSuppression: true, autoGainControl: true };
  }
  const repaired = out.audioSettings as Record<string, unknown>;
  if ('channelCount' in repaired && repaired.channelCount !== 1) repaired.channelCount = 1;
  const ptt = isRecord(out.pushToTalk) ? out.pushToTalk : null;
  if (ptt && typeof ptt.key === 'string' && /^Key.$/.test(ptt.key) && !/^Key[A-Z]$/.test(ptt.key)) {
    out.pushToTalk = { ...ptt, key: 'KeyT', enabled: false };
  }
  return out;
}

function loadStored(): Stored {
  try {
    const text = typeof localStorage === 'undefined' ? null : localStorage.getItem(SETTINGS_STORAGE_KEY);
    return repairStoredSettings(text ? JSON.parse(text) : {});
  } catch {
    return repairStoredSettings({});
  }
}

function withStored(state: ReturnType<typeof initialState>, stored: Stored) {
  for (const key of PERSISTED_KEYS) {
    const value = stored[key];
    if (value === undefined) continue;
    if (key.startsWith('selected')) {
      (state as Record<string, unknown>)[key] = typeof value === 'string' ? value : null;
    } else if (isRecord(value)) {
      Object.assign((state as unknown as Record<string, Record<string, unknown>>)[key], value);
    }
  }
  return state;
}

export const settingsState = proxy(withStored(initialState(), loadStored()));

export type SettingsState = typeof settingsState;

/** What the call engine reads. */
export const settingsStoreAdapter = { getState: (): SettingsState => settingsState };

let writeTimer: ReturnType<typeof setTimeout> | null = null;
function persistedSnapshot() {
  const state: Record<string, unknown> = {};
  for (const key of PERSISTED_KEYS) state[key] = settingsState[key];
  return { state, version: SETTINGS_VERSION };
}
/** Writes the persisted groups now (the store otherwise writes 100 ms after the last change). */
export function flushSettings(): void {
  if (writeTimer) clearTimeout(writeTimer);
  writeTimer = null;
  try {
    localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(persistedSnapshot()));
  } catch (error) {
    log.warn('Media settings could not be saved:', error);
  }
}
// Test results and device lists change often; only a change of what is kept schedules a write.
let lastPersisted = JSON.stringify(persistedSnapshot());
subscribe(settingsState, () => {
  const now = JSON.stringify(persistedSnapshot());
  if (now === lastPersisted) return;
  lastPersisted = now;
  if (writeTimer) clearTimeout(writeTimer);
  writeTimer = setTimeout(flushSettings, SETTINGS_WRITE_DELAY_MS);
});

// --- the effects on a running call, installed by the call engine's wiring -----------------

export interface SettingsEffects {
  /** Whether the media room is connected. */
  roomConnected(): boolean;
  isCameraOn(): boolean;
  /** Switches the call's devices (the inputs too when asked). */
  switchDevices(includeInputs: boolean): Promise<void>;
  /** Re-applies every participant gain. */
  applySpeakerGains(): void;
  /** Re-synchronises the microphone processing. */
  syncMicProcessing(): Promise<void>;
  /** Restarts the published microphone with the current constraints. */
  restartMicrophone(): Promise<void>;
  /** Changes the live screen track's frame rate. */
  setScreenFrameRate(frameRate: number): Promise<void>;
  disposeMicProcessing(): void;
}

let effects: SettingsEffects | null = null;
export function setSettingsEffects(next: SettingsEffects | null): void {
  effects = next;
}

// --- devices -------------------------------------------------------------------------------

function listOf(kind: DeviceKind): MediaDeviceInfo[] {
  if (kind === 'audioinput') return settingsState.audioInputDevices;
  if (kind === 'audiooutput') return settingsState.audioOutputDevices;
  return settingsState.videoInputDevices;
}

function selectionOf(kind: DeviceKind): string | null {
  if (kind === 'audioinput') return settingsState.selectedAudioInput;
  if (kind === 'audiooutput') return settingsState.selectedAudioOutput;
  return settingsState.selectedVideoInput;
}

/** The wanted device when the list holds it, else "default", else the first device. */
export function pickDevice(devices: readonly { deviceId: string }[], wanted: string | null | undefined): string | null {
  if (devices.length === 0) return wanted ?? null;
  if (wanted && devices.some((d) => d.deviceId === wanted)) return wanted;
  if (devices.some((d) => d.deviceId === 'default')) return 'default';
  return devices[0]?.deviceId ?? null;
}

export function resolveActiveDeviceId(kind: DeviceKind): string | null {
  return pickDevice(listOf(kind), selectionOf(kind));
}

export function getFallbackDevice(kind: DeviceKind, id: string | null): string | null {
  return pickDevice(listOf(kind), id);
}

/** The microphone to open ("default" when nothing better is known). */
export const resolveAudioInput = (): string => resolveActiveDeviceId('audioinput') ?? 'default';
export const resolveAudioOutput = (): string => resolveActiveDeviceId('audiooutput') ?? 'default';
export const resolveVideoInput = (): string | null => resolveActiveDeviceId('videoinput');

async function probePermission(constraints: MediaStreamConstraints): Promise<PermissionValue> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    stream.getTracks().forEach((track) => track.stop());
    return 'granted';
  } catch (error) {
    return (error as { name?: string })?.name === 'NotAllowedError' ? 'denied' : 'prompt';
  }
}

// The store keeps plain copies: a MediaDeviceInfo wrapped in the store's proxy
// throws "Illegal invocation" on every read of its fields.
const plainDevice = (d: MediaDeviceInfo): MediaDeviceInfo => ({ deviceId: d.deviceId, groupId: d.groupId, kind: d.kind, label: d.label }) as MediaDeviceInfo;

function fillDeviceLists(devices: MediaDeviceInfo[]): void {
  // Before a capture permission the system lists devices without ids: such an entry names no device.
  const of = (kind: MediaDeviceKind) => devices.filter((d) => d.kind === kind && d.deviceId !== '').map(plainDevice);
  settingsState.audioInputDevices = of('audioinput');
  settingsState.audioOutputDevices = of('audiooutput');
  settingsState.videoInputDevices = of('videoinput');
}

/** Lists the system's devices; without labels it asks for the microphone and the camera first. */
export async function enumerateDevices(requestLabels = true): Promise<void> {
  if (!navigator.mediaDevices?.enumerateDevices) return;
  settingsState.isEnumeratingDevices = true;
  try {
    let devices = await navigator.mediaDevices.enumerateDevices();
    if (requestLabels && !devices.some((d) => d.label)) {
      const microphone = await probePermission({ audio: true });
      const camera = await probePermission({ video: true });
      settingsState.devicePermissions.microphone = microphone;
      settingsState.devicePermissions.camera = camera;
      if (microphone === 'granted') settingsState.devicePermissions.speaker = 'granted';
      if (microphone === 'granted' || camera === 'granted') devices = await navigator.mediaDevices.enumerateDevices();
    }
    fillDeviceLists(devices);
  } catch (error) {
    const value: PermissionValue = (error as { name?: string })?.name === 'NotAllowedError' ? 'denied' : 'prompt';
    settingsState.devicePermissions.microphone = value;
    settingsState.devicePermissions.camera = value;
    throw error;
  } finally {
    settingsState.isEnumeratingDevices = false;
  }
}

/** Asks for the microphone and the camera together. */
export async function requestDevicePermissions(): Promise<void> {
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
    stream.getTracks().forEach((track) => track.stop());
    Object.assign(settingsState.devicePermissions, { microphone: 'granted', camera: 'granted', speaker: 'granted' });
  } catch (error) {
    if ((error as { name?: string })?.name === 'NotAllowedError') Object.assign(settingsState.devicePermissions, { microphone: 'denied', camera: 'denied' });
    throw error;
  }
}

const connected = () => effects?.roomConnected() ?? false;

export async function selectAudioInput(id: string | null): Promise<void> {
  settingsState.selectedAudioInput = id;
  if (connected()) await effects!.switchDevices(true);
}

export async function selectAudioOutput(id: string | null): Promise<void> {
  settingsState.selectedAudioOutput = id;
  if (connected()) await effects!.switchDevices(false);
}

export async function selectVideoInput(id: string | null): Promise<void> {
  settingsState.selectedVideoInput = id;
  if (connected() && effects!.isCameraOn()) await effects!.switchDevices(true);
}

export function setSelectedAudioInput(id: string | null): void {
  settingsState.selectedAudioInput = id;
}

export function setSelectedAudioOutput(id: string | null): void {
  settingsState.selectedAudioOutput = id;
  if (connected()) void effects!.switchDevices(false);
}

export function setSelectedVideoInput(id: string | null): void {
  settingsState.selectedVideoInput = id;
}

// --- settings updates --------------------------------------------------------------------------

type AudioSettings = SettingsState['audioSettings'];

/** The noise suppression mode the settings describe. */
export function noiseSuppressionMode(audio: Partial<Pick<AudioSettings, 'noiseSuppression' | 'noiseSuppressionMode'>>): NoiseSuppressionMode {
  const mode = audio.noiseSuppressionMode;
  if (mode === 'off' || mode === 'standard' || mode === 'strong') return mode;
  return audio.noiseSuppression === false ? 'off' : 'strong';
}

export async function updateAudioSettings(patch: Partial<AudioSettings>): Promise<void> {
  const before = { ...settingsState.audioSettings };
  Object.assign(settingsState.audioSettings, patch);
  const after = settingsState.audioSettings;
  if (!effects) return;
  if (before.speakerVolume !== after.speakerVolume) effects.applySpeakerGains();
  if (before.microphoneVolume !== after.microphoneVolume || noiseSuppressionMode(before) !== noiseSuppressionMode(after)) void applyMicrophoneVolume();
  if (before.echoCancellation !== after.echoCancellation || before.noiseSuppression !== after.noiseSuppression || before.autoGainControl !== after.autoGainControl) {
    await effects.restartMicrophone();
  }
}

export async function updateVideoSettings(patch: Partial<SettingsState['videoSettings']>): Promise<void> {
  Object.assign(settingsState.videoSettings, patch);
  if (patch.screenShareFrameRate !== undefined && effects) await effects.setScreenFrameRate(patch.screenShareFrameRate ?? 30);
}

export const updateQualitySettings = (patch: Partial<SettingsState['qualitySettings']>): void => void Object.assign(settingsState.qualitySettings, patch);
export const updateUIPreferences = (patch: Partial<SettingsState['uiPreferences']>): void => void Object.assign(settingsState.uiPreferences, patch);
export const updateMobileSettings = (patch: Partial<SettingsState['mobileSettings']>): void => void Object.assign(settingsState.mobileSettings, patch);
export const updateSoundSettings = (patch: Partial<SettingsState['soundSettings']>): void => void Object.assign(settingsState.soundSettings, patch);
export const updateAudioProcessingSettings = (patch: Partial<SettingsState['audioProcessingSettings']>): void =>
  void Object.assign(settingsState.audioProcessingSettings, patch);
export const updatePushToTalkSettings = (patch: Partial<SettingsState['pushToTalk']>): void => void Object.assign(settingsState.pushToTalk, patch);

/** Every group back to its defaults, except the device selections and push-to-talk. */
export function resetToDefaults(): void {
  Object.assign(settingsState, defaultGroups());
}

let micQueue: Promise<void> = Promise.resolve();
/** Re-synchronises the microphone processing with the current mode and volume, one call after another. */
export function applyMicrophoneVolume(): Promise<void> {
  micQueue = micQueue.then(() => effects?.syncMicProcessing()).catch(() => {});
  return micQueue;
}

export function applySpeakerVolume(): void {
  effects?.applySpeakerGains();
}

export function applyVolumeSettings(): void {
  void applyMicrophoneVolume();
  applySpeakerVolume();
}

/** Releases the processing audio context (at every device reset). */
export function disposeMicGainPipeline(): void {
  effects?.disposeMicProcessing();
}
