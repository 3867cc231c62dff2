// The audio side of a call: every remote voice's gain (speaker volume times the participant's own
// volume, silenced while deafened), the local deafen, the short cue sounds, and the monitor that
// notices when the user speaks while muted.
import { Track } from './roomKinds.ts';
import { livekitState, type CallRemoteParticipant, type EngineDeps, type EngineService } from './room.ts';
import { settingsState } from './settings.ts';
import { isEffectivelyDeafened, isEffectivelyMuted, selfFlags, toggleSelfDeaf, voiceMediaState } from './voiceMediaState.ts';
import { emitLocalVoiceStateChange } from './voiceStateSync.ts';

export const PARTICIPANT_VOLUMES_KEY = 'velmor-participant-volumes';

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** The gain of a remote voice: 0 when deafened, else speaker volume times participant volume. */
export function participantGain(speakerVolume: number | undefined, participantVolume: number | undefined, deafened: boolean): number {
  if (deafened) return 0;
  return clamp01((speakerVolume ?? 100) / 100) * clamp01((participantVolume ?? 100) / 100);
}

function readVolumes(): Record<string, number> {
  try {
    const parsed = JSON.parse(localStorage.getItem(PARTICIPANT_VOLUMES_KEY) ?? '{}') as unknown;
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, number>) : {};
  } catch {
    return {};
  }
}

function audioPublications(participant: CallRemoteParticipant) {
  return [...participant.trackPublications.values()].filter((p) => p.kind === Track.Kind.Audio || p.kind === 'audio');
}

export class AudioGainController implements EngineService {
  private volumes = readVolumes();

  constructor(private readonly deps: EngineDeps) {
    deps.set({ participantVolumes: { ...this.volumes } });
    deps.bus.on('track:subscribed', ({ participant, publication }) => {
      const pub = publication as { kind?: string; setEnabled?: (on: boolean) => void };
      if (pub.kind !== 'audio') return;
      if (isEffectivelyDeafened()) pub.setEnabled?.(false);
      else this.applyGainToParticipant(participant as CallRemoteParticipant);
    });
  }

  dispose(): void {}

  getParticipantVolume(identity: string): number {
    return this.volumes[identity] ?? 100;
  }

  applyGainToParticipant(participant: CallRemoteParticipant): void {
    const gain = participantGain(settingsState.audioSettings.speakerVolume, this.volumes[participant.identity], isEffectivelyDeafened());
    for (const publication of audioPublications(participant)) publication.track?.setVolume?.(gain);
    participant.setVolume?.(gain);
  }

  applyAllGains(): void {
    const room = livekitState.room;
    if (!room) return;
    for (const participant of room.remoteParticipants.values()) this.applyGainToParticipant(participant);
  }

  reapplyAll(): void {
    if (isEffectivelyDeafened()) this.applyDeafen(true);
    else this.applyAllGains();
  }

  setParticipantVolume(identity: string, volume: number): void {
    const clamped = Math.round(Math.min(100, Math.max(0, Number.isFinite(volume) ? volume : 100)));
    this.volumes = { ...this.volumes, [identity]: clamped };
    try {
      localStorage.setItem(PARTICIPANT_VOLUMES_KEY, JSON.stringify(this.volumes));
    } catch {
      // The volume still applies for this page.
    }
    const room = livekitState.room;
    const participant = room ? [...room.remoteParticipants.values()].find((p) => p.identity === identity) : undefined;
    if (participant) this.applyGainToParticipant(participant);
    this.deps.set({ participantVolumes: { ...this.volumes } });
    this.deps.logger.log('audio', 'info', 'Participant volume set');
  }

  applyDeafen(deafened: boolean): void {
    const room = livekitState.room;
    if (!room) return;
    for (const participant of room.remoteParticipants.values()) {
      for (const publication of audioPublications(participant)) publication.setEnabled?.(!deafened);
    }
    if (!deafened) this.applyAllGains();
  }

  toggleDeafen(): void {
    toggleSelfDeaf();
    const deafened = voiceMediaState.selfDeaf;
    this.applyDeafen(deafened);
    const room = livekitState.room;
    if (room) {
      for (const publication of room.localParticipant.trackPublications.values()) {
        if (publication.source !== Track.Source.Microphone || !publication.track) continue;
        if (deafened) void publication.track.mute();
        else if (!voiceMediaState.selfMute) void publication.track.unmute().catch(() => this.deps.logger.log('audio', 'warn', 'Mic unmute failed on undeafen'));
      }
      this.deps.set({ localDeafened: deafened, isMuted: isEffectivelyMuted() });
    }
    this.deps.bus.emit('audio:deafen-changed', { deafened });
    this.deps.logger.log('audio', 'info', deafened ? 'Deafened' : 'Undeafened');
    emitLocalVoiceStateChange(selfFlags());
    if (room) {
      const raw = room.localParticipant.metadata;
      let metadata: Record<string, unknown> | null = {};
      try {
        metadata = raw ? (JSON.parse(raw) as Record<string, unknown>) : {};
      } catch {
        metadata = null;
      }
      if (metadata) void room.localParticipant.setMetadata(JSON.stringify({ ...metadata, selfDeaf: deafened })).catch(() => {});
    }
  }
}

// --- cue sounds ---------------------------------------------------------------------------

export type Cue = 'join' | 'leave' | 'mute' | 'unmute' | 'deafen' | 'undeafen';

export const CUE_TONES: Record<Cue, { tones: [number, number][]; peak: number }> = {
  join: { tones: [[523, 0], [659, 0.08], [784, 0.16]], peak: 0.3 },
  leave: { tones: [[659, 0], [523, 0.08], [392, 0.16]], peak: 0.3 },
  mute: { tones: [[660, 0], [440, 0.07]], peak: 0.22 },
  unmute: { tones: [[440, 0], [660, 0.07]], peak: 0.22 },
  deafen: { tones: [[520, 0], [330, 0.08]], peak: 0.22 },
  undeafen: { tones: [[330, 0], [520, 0.08]], peak: 0.22 },
};

/** Whether a cue may play under the sound settings and the deafen. */
export function cueAllowed(cue: Cue, sound: Partial<typeof settingsState.soundSettings>, selfDeaf: boolean): boolean {
  if (sound.enabled === false) return false;
  if ((cue === 'join' || cue === 'leave') && sound.joinLeave === false) return false;
  if (cue !== 'join' && cue !== 'leave' && sound.muteUnmute === false) return false;
  return !(selfDeaf && cue !== 'deafen');
}

const CUE_FILES: Partial<Record<Cue, string>> = { join: '/sounds/voice-join.mp3', leave: '/sounds/voice-leave.mp3' };

export class CallSoundPlayer implements EngineService {
  private context: AudioContext | null = null;
  private buffers = new Map<Cue, AudioBuffer>();
  private preloaded = false;

  constructor(private readonly deps: EngineDeps) {
    const bus = deps.bus;
    bus.on('room:connected', () => this.play('join'));
    bus.on('participant:joined', () => this.play('join'));
    bus.on('room:disconnected', () => this.play('leave'));
    bus.on('participant:left', () => this.play('leave'));
    bus.on('media:mic-toggled', ({ muted, source }) => source === 'user' && this.play(muted ? 'mute' : 'unmute'));
    bus.on('audio:deafen-changed', ({ deafened }) => this.play(deafened ? 'deafen' : 'undeafen'));
  }

  private audioContext(): AudioContext | null {
    if (this.context) return this.context;
    const Ctor = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
    this.context = Ctor ? new Ctor() : null;
    return this.context;
  }

  async preload(): Promise<void> {
    if (this.preloaded) return;
    this.preloaded = true;
    const context = this.audioContext();
    if (!context) return;
    for (const [cue, file] of Object.entries(CUE_FILES) as [Cue, string][]) {
      try {
        const response = await fetch(file);
        this.buffers.set(cue, await context.decodeAudioData(await response.arrayBuffer()));
      } catch {
        console.warn(`Failed to load sound: ${file}`);
      }
    }
    this.deps.logger.log('audio', 'info', 'Sound cues preloaded');
  }

  play(cue: Cue): void {
    if (!cueAllowed(cue, settingsState.soundSettings, voiceMediaState.selfDeaf)) return;
    const context = this.audioContext();
    if (!context) return;
    const volume = (settingsState.soundSettings.volume ?? 80) / 100;
    try {
      if (context.state === 'suspended') void context.resume();
      const buffer = this.buffers.get(cue);
      if (buffer) {
        const source = context.createBufferSource();
        const gain = context.createGain();
        gain.gain.value = volume;
        source.buffer = buffer;
        source.connect(gain).connect(context.destination);
        source.start();
        return;
      }
    } catch {
      console.warn('Failed to play sound');
      return;
    }
    try {
      const { tones, peak } = CUE_TONES[cue];
      const top = Math.max(0.001, volume * peak);
      for (const [frequency, offset] of tones) {
        const start = context.currentTime + offset;
        const oscillator = context.createOscillator();
        const gain = context.createGain();
        oscillator.type = 'sine';
        oscillator.frequency.value = frequency;
        gain.gain.setValueAtTime(0.0001, start);
        gain.gain.exponentialRampToValueAtTime(top, start + 0.012);
        gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.09);
        oscillator.connect(gain).connect(context.destination);
        oscillator.start(start);
        oscillator.stop(start + 0.1);
      }
    } catch {
      console.warn('Failed to play synth cue');
    }
  }

  dispose(): void {
    this.buffers.clear();
    const context = this.context;
    this.context = null;
    if (context) setTimeout(() => void context.close().catch(() => {}), 600);
  }
}

// --- speech while muted ------------------------------------------------------------------------

export const VAD = { fftSize: 256, intervalMs: 200, threshold: 15, sustainMs: 1500, noticeGapMs: 30_000 } as const;

/** Decides, sample by sample, when sustained speech earns a notice (at most one per gap). */
export class SpeechNoticeGate {
  private speechStart: number | null = null;
  private lastNotice = Number.NEGATIVE_INFINITY;

  sample(level: number, now: number): boolean {
    if (level <= VAD.threshold) {
      this.speechStart = null;
      return false;
    }
    this.speechStart ??= now;
    if (now - this.speechStart >= VAD.sustainMs && now - this.lastNotice > VAD.noticeGapMs) {
      this.lastNotice = now;
      return true;
    }
    return false;
  }
}

export class VoiceActivityMonitor implements EngineService {
  private generation = 0;
  private stopRun: (() => void) | null = null;
  private readonly gate = new SpeechNoticeGate();

  constructor(private readonly deps: EngineDeps) {
    deps.bus.on('media:mic-toggled', ({ muted, source }) => {
      if (source !== 'user' && source !== 'livekit') return;
      if (settingsState.audioProcessingSettings.mutedSpeechDetection === false) return;
      if (muted) void this.start();
      else this.stop();
    });
  }

  async start(): Promise<void> {
    this.stop();
    const generation = ++this.generation;
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch {
      this.deps.logger.log('audio', 'warn', 'Failed to start muted VAD');
      return;
    }
    if (generation !== this.generation) {
      stream.getTracks().forEach((track) => track.stop());
      return;
    }
    const Ctor = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
    if (!Ctor) {
      stream.getTracks().forEach((track) => track.stop());
      return;
    }
    const context = new Ctor();
    const analyser = context.createAnalyser();
    analyser.fftSize = VAD.fftSize;
    context.createMediaStreamSource(stream).connect(analyser);
    const data = new Uint8Array(analyser.frequencyBinCount);
    const timer = setInterval(() => {
      analyser.getByteFrequencyData(data);
      const level = data.reduce((sum, value) => sum + value, 0) / data.length;
      if (this.gate.sample(level, Date.now())) {
        this.deps.logger.log('audio', 'info', 'Sustained speech detected while muted');
        this.deps.bus.emit('audio:speaking-while-muted', {});
      }
    }, VAD.intervalMs);
    this.stopRun = () => {
      clearInterval(timer);
      stream.getTracks().forEach((track) => track.stop());
      void context.close().catch(() => {});
    };
  }

  stop(): void {
    this.generation += 1;
    this.stopRun?.();
    this.stopRun = null;
  }

  dispose(): void {
    this.stop();
  }
}
