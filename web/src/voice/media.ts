// The engine's media service: microphone, camera and screen share publications of the current
// room, the microphone's fallback through the known inputs, device switching during a call, and
// the reconcile after a reconnect. Results that arrive for a room that was replaced are discarded.
import { t } from '@lingui/core/macro';
import { Track } from './roomKinds.ts';
import toast from 'react-hot-toast';
import { cameraPreset, livekitState, screenShareOptions, type CallEngine, type CallRoom, type EngineDeps, type EngineService } from './room.ts';
import { enumerateDevices, resolveAudioInput, resolveAudioOutput, resolveVideoInput, settingsState } from './settings.ts';
import { applyMicBlocked, selfFlags, setSelfVideo, voiceMediaState } from './voiceMediaState.ts';
import { emitLocalVoiceStateChange, type VoiceFlags } from './voiceStateSync.ts';

export const LAST_DEVICES_KEY = 'velmor-last-devices';

/** Whether the channel lets this user use the camera or share the screen (permission rules join here). */
export type MediaPermissionCheck = (kind: 'camera' | 'screen') => Promise<boolean> | boolean;
let permissionCheck: MediaPermissionCheck = () => true;

export function setMediaPermissionCheck(check: MediaPermissionCheck): void {
  permissionCheck = check;
}

function readLastDevices(): { audio: string | null; video: string | null } {
  try {
    const parsed = JSON.parse(localStorage.getItem(LAST_DEVICES_KEY) ?? 'null') as { audio?: unknown; video?: unknown } | null;
    return { audio: typeof parsed?.audio === 'string' ? parsed.audio : null, video: typeof parsed?.video === 'string' ? parsed.video : null };
  } catch {
    return { audio: null, video: null };
  }
}

export function audioConstraints(deviceId?: string | null) {
  const audio = settingsState.audioSettings;
  const id = deviceId === undefined ? resolveAudioInput() : deviceId;
  return {
    ...(id && id !== 'default' ? { deviceId: { ideal: id } } : {}),
    echoCancellation: audio.echoCancellation ?? true,
    noiseSuppression: audio.noiseSuppression ?? true,
    autoGainControl: audio.autoGainControl ?? true,
    ...(audio.sampleRate ? { sampleRate: audio.sampleRate } : {}),
    ...(audio.channelCount ? { channelCount: audio.channelCount } : {}),
  };
}

export function videoConstraints() {
  const preset = cameraPreset(settingsState);
  const device = resolveVideoInput();
  return {
    resolution: { width: preset.width, height: preset.height, frameRate: preset.frameRate },
    ...(device ? { deviceId: { ideal: device } } : {}),
  };
}

const isPermissionError = (error: unknown): boolean => {
  const name = (error as { name?: string } | null)?.name;
  const message = error instanceof Error ? error.message : '';
  return name === 'NotAllowedError' || name === 'SecurityError' || /permission/i.test(message);
};

export class MediaController implements EngineService {
  private lastDevices = readLastDevices();
  private screenBusy = false;

  constructor(
    private readonly deps: EngineDeps,
    private readonly engine: CallEngine,
  ) {}

  dispose(): void {}

  private report(patch: VoiceFlags): void {
    try {
      emitLocalVoiceStateChange({ ...selfFlags(), ...patch });
    } catch {
      this.deps.logger.log('media', 'warn', 'Socket sync failed');
    }
  }

  /** The inputs to try: the chosen one, the last that worked, "default", then the rest. */
  buildFallbackChain(kind: 'audio' | 'video' = 'audio'): string[] {
    const known = kind === 'audio' ? settingsState.audioInputDevices : settingsState.videoInputDevices;
    const ids = known.map((d) => d.deviceId);
    const wanted = kind === 'audio' ? settingsState.selectedAudioInput : settingsState.selectedVideoInput;
    const chain: string[] = [];
    for (const id of [wanted, this.lastDevices[kind], 'default', ...ids]) if (id && ids.includes(id) && !chain.includes(id)) chain.push(id);
    return chain;
  }

  /** Opens the microphone through the fallback chain. */
  async openMicrophone(room: CallRoom): Promise<void> {
    if (settingsState.audioInputDevices.length === 0) {
      await enumerateDevices().catch(() => this.deps.logger.log('media', 'warn', 'Device enumeration failed before mic enable'));
    }
    const chain = this.buildFallbackChain('audio');
    if (chain.length === 0) {
      await room.localParticipant.setMicrophoneEnabled(true, audioConstraints());
      return;
    }
    for (const id of chain) {
      try {
        await room.localParticipant.setMicrophoneEnabled(true, audioConstraints(id));
        this.lastDevices = { ...this.lastDevices, audio: id };
        try {
          localStorage.setItem(LAST_DEVICES_KEY, JSON.stringify(this.lastDevices));
        } catch {
          // Remembering the device is a convenience.
        }
        this.deps.logger.log('media', 'info', 'Mic enabled with device');
        this.deps.bus.emit('media:device-switched', { kind: 'audio', deviceId: id });
        return;
      } catch (error) {
        if (isPermissionError(error)) throw error;
        this.deps.logger.log('media', 'warn', 'Device fallback');
      }
    }
    await room.localParticipant.setMicrophoneEnabled(true, { echoCancellation: true, noiseSuppression: true, autoGainControl: true });
    this.deps.logger.log('media', 'info', 'Mic enabled with fallback constraints');
  }

  async toggleMic(): Promise<void> {
    const room = livekitState.room;
    if (!room) {
      voiceMediaState.selfMute = !voiceMediaState.selfMute;
      voiceMediaState.hasUserSetMute = true;
      return;
    }
    const muted = !voiceMediaState.selfMute;
    voiceMediaState.selfMute = muted;
    voiceMediaState.hasUserSetMute = true;
    this.deps.set({ isMuted: muted, error: null });
    this.deps.bus.emit('media:mic-toggled', { muted, source: 'user' });
    this.deps.logger.log('media', 'info', 'Mic toggled');
    const publications = [...room.localParticipant.trackPublications.values()].filter((p) => p.source === Track.Source.Microphone);
    for (const publication of publications) {
      try {
        if (muted) await publication.track?.mute();
        else await publication.track?.unmute();
      } catch {
        this.deps.logger.log('media', 'warn', muted ? 'Failed to mute track' : 'Failed to unmute track');
      }
    }
    if (!muted && !publications.some((p) => p.track)) {
      void this.openMicrophone(room).then(
        () => {
          this.deps.logger.log('media', 'info', 'Mic track republished after unmute');
          this.engine.applyMicVolume();
        },
        (error: unknown) => {
          this.deps.logger.log('media', 'warn', 'Mic republish failed (server may still be restoring permissions)');
          if ((error as { name?: string } | null)?.name === 'NotAllowedError') {
            applyMicBlocked(true);
            window.dispatchEvent(new CustomEvent('velmor:mic-permission-blocked'));
            this.deps.set({ isMuted: true });
            this.deps.bus.emit('media:mic-toggled', { muted: true, source: 'blocked' });
            this.report({ selfMute: true });
          }
        },
      );
    }
    this.report({ selfMute: muted });
  }

  async toggleCamera(): Promise<void> {
    const room = livekitState.room;
    if (!room) return;
    const enable = !livekitState.isCameraEnabled;
    if (enable) {
      try {
        if (!(await permissionCheck('camera'))) {
          this.deps.logger.log('media', 'info', 'Camera blocked — no USE_CAMERA permission');
          return;
        }
      } catch {
        // A failing check does not keep the camera off.
      }
    }
    const before = voiceMediaState.selfVideo;
    setSelfVideo(enable);
    const controller = this.deps.tracker.abortController();
    try {
      const preset = cameraPreset(settingsState);
      await room.localParticipant.setCameraEnabled(enable, enable ? videoConstraints() : undefined, enable ? { videoEncoding: preset.encoding } : undefined);
      if (controller.signal.aborted) return;
      if (livekitState.room !== room) {
        this.deps.logger.log('media', 'warn', 'Camera toggle resolved against a stale room — discarding');
        return;
      }
      this.deps.set({ isCameraEnabled: enable });
      this.deps.bus.emit('media:camera-toggled', { enabled: enable });
      this.deps.logger.log('media', 'info', 'Camera toggled');
      this.report({ selfVideo: enable });
    } catch (error) {
      if ((error as { name?: string } | null)?.name === 'AbortError') return;
      const message = error instanceof Error ? error.message : String(error);
      this.deps.logger.log('media', 'error', 'toggleCamera failed');
      this.deps.set({ error: message });
      toast.error(t`Camera error: ${message}`);
      setSelfVideo(before);
    } finally {
      controller.abort();
    }
  }

  async toggleScreenShare(): Promise<void> {
    const room = livekitState.room;
    if (!room) {
      console.warn('[ScreenShare:MediaTrack] toggleScreenShare: no room available');
      return;
    }
    if (this.screenBusy) return;
    this.screenBusy = true;
    try {
      const start = !room.localParticipant.isScreenShareEnabled;
      if (start) {
        try {
          if (!(await permissionCheck('screen'))) {
            this.deps.logger.log('media', 'info', 'Screen share blocked — no SCREEN_SHARE permission');
            return;
          }
        } catch (error) {
          console.warn('[ScreenShare:MediaTrack] Permission check threw (proceeding anyway):', error);
        }
        const options = screenShareOptions(settingsState);
        await room.localParticipant.setScreenShareEnabled(true, options.capture, options.publish);
        if (livekitState.room !== room) {
          this.deps.logger.log('media', 'warn', 'Screen share resolved against a stale room — discarding');
          return;
        }
        const track = room.localParticipant.getTrackPublication(Track.Source.ScreenShare)?.track;
        if (!track) console.warn('[ScreenShare:MediaTrack] No track found after setScreenShareEnabled(true)!');
        const settings = track?.mediaStreamTrack?.getSettings?.() ?? {};
        this.deps.bus.emit('media:screen-share-toggled', { sharing: true, metadata: { width: settings.width, height: settings.height, frameRate: settings.frameRate } });
      } else {
        await room.localParticipant.setScreenShareEnabled(false);
        if (livekitState.room !== room) {
          this.deps.logger.log('media', 'warn', 'Screen share stop resolved against a stale room — discarding');
          return;
        }
        this.deps.bus.emit('media:screen-share-toggled', { sharing: false });
      }
      this.deps.logger.log('media', 'info', 'Screen share toggled');
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      console.error('[ScreenShare:MediaTrack] toggleScreenShare FAILED:', error);
      this.deps.logger.log('media', 'error', 'toggleScreenShare failed');
      this.deps.set({ error: message });
      toast.error(t`Screen share error: ${message}`);
    } finally {
      this.screenBusy = false;
    }
  }

  async switchDevices(includeInputs = false): Promise<void> {
    const room = livekitState.room;
    if (!room) return;
    const failed = (text: string) => {
      this.deps.set({ error: text });
      toast.error(text);
    };
    if (includeInputs) {
      try {
        await room.switchActiveDevice('audioinput', resolveAudioInput());
        this.deps.logger.log('media', 'info', 'Audio input device switched');
      } catch (error) {
        this.deps.logger.log('media', 'error', 'Audio input switch failed');
        failed(t`Could not switch microphone: ${error instanceof Error ? error.message : String(error)}`);
      }
      const video = resolveVideoInput();
      if (livekitState.isCameraEnabled && video) {
        try {
          await room.switchActiveDevice('videoinput', video);
          this.deps.logger.log('media', 'info', 'Video input device switched');
        } catch (error) {
          this.deps.logger.log('media', 'error', 'Video input switch failed');
          failed(t`Could not switch camera: ${error instanceof Error ? error.message : String(error)}`);
        }
      }
    }
    if (typeof HTMLMediaElement !== 'undefined' && 'setSinkId' in HTMLMediaElement.prototype) {
      try {
        await room.switchActiveDevice('audiooutput', resolveAudioOutput());
        this.deps.logger.log('media', 'info', 'Audio output device switched');
      } catch (error) {
        this.deps.logger.log('media', 'error', 'Audio output switch failed');
        failed(t`Could not switch speaker: ${error instanceof Error ? error.message : String(error)}`);
      }
    } else {
      this.deps.logger.log('media', 'info', 'Output device selection unsupported on this platform — using system default');
    }
  }

  async reconcileOnReconnect(): Promise<void> {
    const room = livekitState.room;
    if (!room) return;
    const local = room.localParticipant;
    if (!voiceMediaState.serverMuted && local.isMicrophoneEnabled === livekitState.isMuted) {
      await local.setMicrophoneEnabled(!livekitState.isMuted, audioConstraints()).catch(() => {});
    }
    if (local.isCameraEnabled !== livekitState.isCameraEnabled) {
      await local.setCameraEnabled(livekitState.isCameraEnabled, livekitState.isCameraEnabled ? videoConstraints() : undefined).catch(() => {});
    }
    this.report({ selfMute: livekitState.isMuted, selfVideo: livekitState.isCameraEnabled });
    this.deps.logger.log('media', 'info', 'State reconciled after reconnect');
  }
}
