// The screen-share presets and the stored choice the dialog starts from.
import { settingsState } from '../voice/index.ts';

export type ScreenResolution = '720p' | '1080p' | '1440p' | '2160p';

export interface ScreenSharePreset {
  resolution: ScreenResolution;
  frameRate: number;
  includeAudio: boolean;
  optimizeForVideo: boolean;
}

export const SCREEN_SHARE_PRESETS = {
  document: { resolution: '1080p', frameRate: 15, includeAudio: false, optimizeForVideo: false },
  presentation: { resolution: '1080p', frameRate: 30, includeAudio: false, optimizeForVideo: false },
  gaming: { resolution: '1080p', frameRate: 60, includeAudio: true, optimizeForVideo: true },
} as const satisfies Record<string, ScreenSharePreset>;

export type PresetName = keyof typeof SCREEN_SHARE_PRESETS;

export const SCREEN_RESOLUTIONS: ScreenResolution[] = ['720p', '1080p', '1440p', '2160p'];
export const SCREEN_FRAME_RATES = [60, 30, 15] as const;

type VideoSettings = typeof settingsState.videoSettings & { lastScreenSharePreset?: string };

/** The stored choice: resolution kept to the offered list, 30 fps, audio unless off, no video optimisation. */
export function storedChoice(video: VideoSettings): ScreenSharePreset & { preset: string } {
  const resolution = SCREEN_RESOLUTIONS.includes(video.screenShareResolution as ScreenResolution) ? (video.screenShareResolution as ScreenResolution) : '1080p';
  return {
    preset: video.lastScreenSharePreset ?? 'custom',
    resolution,
    frameRate: video.screenShareFrameRate ?? 30,
    includeAudio: video.screenShareAudio !== false,
    optimizeForVideo: video.screenShareOptimizeForVideo ?? false,
  };
}

/** Stores a choice as the video settings the screen share reads. */
export function storeChoice(choice: ScreenSharePreset, preset: PresetName | 'custom'): void {
  const video = settingsState.videoSettings as VideoSettings;
  video.screenShareResolution = choice.resolution;
  video.screenShareFrameRate = choice.frameRate;
  video.screenShareAudio = choice.includeAudio;
  video.screenShareOptimizeForVideo = choice.optimizeForVideo;
  video.lastScreenSharePreset = preset;
}
