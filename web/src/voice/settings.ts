// The media settings calls read: audio and video devices and their options, quality, cue sounds and
// speech detection. Defaults only for now; the devices resolve to what the system offers.
import { proxy } from 'valtio';

export const settingsState = proxy({
  audioSettings: {
    inputDeviceId: 'default' as string | null,
    outputDeviceId: 'default' as string | null,
    speakerVolume: 100 as number | undefined,
    micVolume: 100 as number | undefined,
    echoCancellation: undefined as boolean | undefined,
    noiseSuppression: undefined as boolean | undefined,
    autoGainControl: undefined as boolean | undefined,
    sampleRate: undefined as number | undefined,
    channelCount: undefined as number | undefined,
  },
  videoSettings: {
    inputDeviceId: null as string | null,
    preferredResolution: '720p' as string | undefined,
    preferredFrameRate: undefined as number | undefined,
    screenShareResolution: '1080p' as string | undefined,
    screenShareFrameRate: undefined as number | undefined,
    screenShareAudio: undefined as boolean | undefined,
    screenShareOptimizeForVideo: undefined as boolean | undefined,
  },
  qualitySettings: {
    adaptiveQuality: false as boolean | undefined,
    lowBandwidthMode: false as boolean | undefined,
  },
  soundSettings: {
    enabled: true as boolean | undefined,
    joinLeave: true as boolean | undefined,
    muteUnmute: true as boolean | undefined,
    volume: 80 as number | undefined,
  },
  audioProcessingSettings: {
    mutedSpeechDetection: true as boolean | undefined,
  },
  devices: {
    audioInputs: [] as MediaDeviceInfo[],
    audioOutputs: [] as MediaDeviceInfo[],
    videoInputs: [] as MediaDeviceInfo[],
  },
});

export type SettingsState = typeof settingsState;

export const settingsStoreAdapter = { getState: (): SettingsState => settingsState };

/** The chosen device when the system still offers it, else "default" (audio) or null (video). */
export function resolveAudioInput(): string {
  const wanted = settingsState.audioSettings.inputDeviceId;
  const known = settingsState.devices.audioInputs;
  if (wanted && (known.length === 0 || known.some((d) => d.deviceId === wanted))) return wanted;
  return 'default';
}

export function resolveAudioOutput(): string {
  const wanted = settingsState.audioSettings.outputDeviceId;
  const known = settingsState.devices.audioOutputs;
  if (wanted && (known.length === 0 || known.some((d) => d.deviceId === wanted))) return wanted;
  return 'default';
}

export function resolveVideoInput(): string | null {
  const wanted = settingsState.videoSettings.inputDeviceId;
  const known = settingsState.devices.videoInputs;
  if (wanted && known.some((d) => d.deviceId === wanted)) return wanted;
  // Before a capture permission the system lists devices without ids.
  return known[0]?.deviceId || null;
}

/** Reads the system's devices (labels only once a permission was given). */
export async function enumerateDevices(): Promise<void> {
  if (!navigator.mediaDevices?.enumerateDevices) return;
  // Plain copies: the store wraps what it holds, and a wrapped device record throws on every read.
  const devices = (await navigator.mediaDevices.enumerateDevices()).map((d) => ({ deviceId: d.deviceId, groupId: d.groupId, kind: d.kind, label: d.label }) as MediaDeviceInfo);
  settingsState.devices.audioInputs = devices.filter((d) => d.kind === 'audioinput');
  settingsState.devices.audioOutputs = devices.filter((d) => d.kind === 'audiooutput');
  settingsState.devices.videoInputs = devices.filter((d) => d.kind === 'videoinput');
}
