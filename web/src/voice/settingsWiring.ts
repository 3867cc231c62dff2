// What a change of the media settings does to a running call: device switches, participant gains,
// the microphone's processing and constraints, and the screen share's frame rate.
import { Track } from './roomKinds.ts';
import { subscribeKey } from 'valtio/utils';
import { logger } from '../core/logger.ts';
import type { AudioGainController } from './audio.ts';
import type { MediaController } from './media.ts';
import { audioConstraints } from './media.ts';
import { disposeMicProcessing, syncMicProcessing } from './micProcessing.ts';
import { callEngine, livekitState } from './room.ts';
import { applyVolumeSettings, noiseSuppressionMode, setSettingsEffects, settingsState } from './settings.ts';

const log = logger('MediaSettings');

interface RestartableTrack {
  isMuted?: boolean;
  restartTrack?(constraints: MediaTrackConstraints): Promise<void>;
  mute?(): Promise<unknown>;
  mediaStreamTrack?: MediaStreamTrack;
}

const connectedRoom = () => (livekitState.room && livekitState.room.state === 'connected' ? livekitState.room : null);

setSettingsEffects({
  roomConnected: () => connectedRoom() !== null,
  isCameraOn: () => Boolean(livekitState.isCameraEnabled),
  switchDevices: async (includeInputs) => {
    await (callEngine?.services.media as MediaController | undefined)?.switchDevices(includeInputs);
  },
  applySpeakerGains: () => (callEngine?.services.audio as AudioGainController | undefined)?.reapplyAll(),
  syncMicProcessing: async () => {
    const room = connectedRoom();
    if (!room) return;
    await syncMicProcessing(room as never, { mode: noiseSuppressionMode(settingsState.audioSettings), volume: settingsState.audioSettings.microphoneVolume });
  },
  restartMicrophone: async () => {
    const room = connectedRoom();
    const track = room?.localParticipant.getTrackPublication(Track.Source.Microphone)?.track as RestartableTrack | undefined;
    if (!track?.restartTrack) return;
    const wasMuted = Boolean(track.isMuted);
    try {
      await track.restartTrack({ ...audioConstraints(), channelCount: settingsState.audioSettings.channelCount });
      if (wasMuted) await track.mute?.();
    } catch (error) {
      log.warn('Microphone restart with the new constraints failed:', error);
    }
  },
  setScreenFrameRate: async (frameRate) => {
    const room = connectedRoom();
    const track = room?.localParticipant.getTrackPublication(Track.Source.ScreenShare)?.track as RestartableTrack | undefined;
    if (!track?.mediaStreamTrack) return;
    await track.mediaStreamTrack.applyConstraints({ frameRate }).catch((error: unknown) => log.warn('Screen frame rate change failed:', error));
  },
  disposeMicProcessing,
});

/** How long after a room is prepared the volumes apply (its tracks have settled by then). */
export const APPLY_VOLUMES_AFTER_MS = 1000;

let volumeTimer: ReturnType<typeof setTimeout> | null = null;
subscribeKey(livekitState, 'room', (room) => {
  if (volumeTimer) clearTimeout(volumeTimer);
  volumeTimer = room ? setTimeout(applyVolumeSettings, APPLY_VOLUMES_AFTER_MS) : null;
});
