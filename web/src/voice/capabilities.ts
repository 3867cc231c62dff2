// What this browser and its devices can do for calls: the audio codecs it sends, the video codecs
// and camera sizes, screen capture, and the network as the browser reports it.
import { resolveActiveDeviceId, settingsState } from './settings.ts';

const SKIPPED_CODECS = new Set(['rtx', 'red', 'ulpfec', 'flexfec-03', 'cn', 'telephone-event']);

export const RESOLUTION_LADDER = [
  { label: '240p', width: 320, height: 240, frameRates: [15, 30] },
  { label: '480p', width: 640, height: 480, frameRates: [15, 30] },
  { label: '720p', width: 1280, height: 720, frameRates: [15, 30, 60] },
  { label: '1080p', width: 1920, height: 1080, frameRates: [15, 30, 60] },
  { label: '1440p', width: 2560, height: 1440, frameRates: [15, 30, 60] },
  { label: '4K', width: 3840, height: 2160, frameRates: [15, 30, 60] },
] as const;

/** The ladder entries a camera of that size and frame rate can give. */
export function fittingResolutions(maxWidth: number, maxHeight: number, maxFrameRate: number) {
  return RESOLUTION_LADDER.filter((entry) => entry.width <= maxWidth && entry.height <= maxHeight).map((entry) => ({
    label: entry.label,
    width: entry.width,
    height: entry.height,
    frameRates: entry.frameRates.filter((rate) => rate <= maxFrameRate),
  }));
}

const senderCodecs = (kind: 'audio' | 'video'): string[] | null => {
  const caps = typeof RTCRtpSender !== 'undefined' ? RTCRtpSender.getCapabilities?.(kind) : null;
  return caps ? [...new Set(caps.codecs.map((codec) => codec.mimeType.split('/')[1] ?? ''))] : null;
};

export async function detectQuietCapabilities(): Promise<void> {
  settingsState.audioCodecs = (senderCodecs('audio') ?? []).filter((name) => name && !SKIPPED_CODECS.has(name.toLowerCase()));
  settingsState.videoCapabilities.supportsScreenShare = typeof navigator.mediaDevices?.getDisplayMedia === 'function';
  await detectNetworkCapabilities();
}

export async function detectVideoCapabilities(): Promise<void> {
  const caps = settingsState.videoCapabilities;
  const codecs = senderCodecs('video');
  caps.supportedCodecs = codecs ? ['VP8', 'VP9', 'H264', 'AV1'].filter((name) => codecs.some((codec) => codec.toUpperCase() === name)) : ['VP8', 'H264'];
  const id = resolveActiveDeviceId('videoinput');
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ video: { ...(id ? { deviceId: { exact: id } } : {}), width: { ideal: 4096 }, height: { ideal: 2160 }, frameRate: { ideal: 60 } } });
    const track = stream.getVideoTracks()[0];
    const range = track?.getCapabilities?.() as { width?: { max?: number }; height?: { max?: number }; frameRate?: { max?: number } } | undefined;
    const settings = track?.getSettings() ?? {};
    stream.getTracks().forEach((t) => t.stop());
    const maxWidth = range?.width?.max ?? settings.width ?? 1920;
    const maxHeight = range?.height?.max ?? settings.height ?? 1080;
    const maxFrameRate = Math.round(range?.frameRate?.max ?? settings.frameRate ?? 30);
    Object.assign(caps, { maxWidth, maxHeight, maxFrameRate, supportedResolutions: fittingResolutions(maxWidth, maxHeight, maxFrameRate) });
  } catch {
    caps.supportedResolutions = fittingResolutions(1280, 720, 30).filter((entry) => entry.label === '480p' || entry.label === '720p');
  }
  if (typeof navigator.mediaDevices?.getDisplayMedia === 'function') Object.assign(caps, { supportsScreenShare: true, maxScreenShareWidth: 3840, maxScreenShareHeight: 2160 });
}

export async function detectNetworkCapabilities(): Promise<void> {
  const connection = (navigator as Navigator & { connection?: { type?: string; effectiveType?: string; rtt?: number; downlink?: number; saveData?: boolean } }).connection;
  const network = settingsState.networkCapabilities;
  Object.assign(network, {
    connectionType: connection?.type ?? 'unknown',
    effectiveType: connection?.effectiveType ?? 'unknown',
    rtt: connection?.rtt ?? null,
    downlink: connection?.downlink ?? null,
    saveData: Boolean(connection?.saveData),
  });
  // The read of a small in-memory resource gives a rough figure when nothing better is known.
  const url = URL.createObjectURL(new Blob([new Uint8Array(1024)]));
  try {
    const started = performance.now();
    await (await fetch(url)).arrayBuffer();
    const seconds = Math.max(0.001, (performance.now() - started) / 1000);
    network.estimatedBandwidth = Math.round((1024 * 8) / 1000 / seconds);
  } catch {
    network.estimatedBandwidth = null;
  } finally {
    URL.revokeObjectURL(url);
  }
  const quality = settingsState.qualitySettings;
  if (quality.adaptiveQuality) {
    if (network.effectiveType === 'slow-2g' || network.effectiveType === '2g') Object.assign(quality, { lowBandwidthMode: true, videoQuality: 'low' });
    else if (network.effectiveType === '3g') quality.videoQuality = 'medium';
  }
  if (network.saveData) quality.lowBandwidthMode = true;
}
