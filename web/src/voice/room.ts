// The call engine: the one media room of the window, its store (`livekitState`), the event bus its
// services share, and the binding of the room's events to the store and the bus. Only
// `RoomFactory.createRoom` builds a livekit-client `Room`; everything else codes against the
// narrow `CallRoom` interface, which test builds also satisfy with a room of their own. The
// engine's module loads with the first room (`loadRoomEngine`), not with the page.
import { t } from '@lingui/core/macro';
import type { RoomConnectOptions, RoomOptions } from 'livekit-client';
import { RoomEvent, Track, VideoPresets, VideoQuality } from './roomKinds.ts';
import toast from 'react-hot-toast';
import { proxy, ref } from 'valtio';
import { logger } from '../core/logger.ts';
import { IS_WEB } from '../core/backend/index.ts';
import { onDemand } from '../core/util/index.ts';
import { classifyConnectError, webrtcUnsupportedError } from './errorTaxonomy.ts';
import { applyMicrophoneVolume, enumerateDevices, resolveAudioInput, resolveAudioOutput, resolveVideoInput, settingsStoreAdapter, type SettingsState } from './settings.ts';
import { socketService } from '../core/realtime/index.ts';
import { applyMicBlocked, isEffectivelyMuted, setSelfStream, setSelfVideo, voiceMediaState, selfFlags } from './voiceMediaState.ts';
import { emitLocalVoiceStateChange } from './voiceStateSync.ts';

const consoleLog = logger('livekitState');

// --- the narrow room -----------------------------------------------------------------

/* eslint-disable @typescript-eslint/no-explicit-any -- the room's own event and track types vary by event */
export interface CallTrackPublication {
  trackSid: string;
  source: Track.Source;
  kind: Track.Kind | string;
  track?: any;
  isMuted?: boolean;
  isSubscribed?: boolean;
  setEnabled?(enabled: boolean): void;
  setVideoQuality?(quality: VideoQuality): void;
}

export interface CallParticipant {
  identity: string;
  name?: string;
  sid: string;
  metadata?: string;
  trackPublications: Map<string, any>;
  getTrackPublication(source: Track.Source): any;
  isMicrophoneEnabled: boolean;
  isCameraEnabled: boolean;
  isScreenShareEnabled: boolean;
}

export interface CallLocalParticipant extends CallParticipant {
  permissions?: { canPublish?: boolean; canPublishSources?: any[] } | undefined;
  setMicrophoneEnabled(enabled: boolean, options?: any, publishOptions?: any): Promise<any>;
  setCameraEnabled(enabled: boolean, options?: any, publishOptions?: any): Promise<any>;
  setScreenShareEnabled(enabled: boolean, options?: any, publishOptions?: any): Promise<any>;
  unpublishTrack(track: any, stopOnUnpublish?: boolean): Promise<any>;
  setMetadata(metadata: string): Promise<void>;
}

export interface CallRemoteParticipant extends CallParticipant {
  setVolume?(volume: number): void;
}

export interface CallRoom {
  state: string;
  localParticipant: CallLocalParticipant;
  remoteParticipants: Map<string, any>;
  serverInfo?: { region?: string } | undefined;
  canPlaybackAudio: boolean;
  on(event: any, listener: any): any;
  off(event: any, listener: any): any;
  removeAllListeners(event?: any): any;
  connect(url: string, token: string, options?: RoomConnectOptions): Promise<void>;
  disconnect(stopTracks?: boolean): Promise<void>;
  startAudio(): Promise<void>;
  switchActiveDevice(kind: MediaDeviceKind, deviceId: string, exact?: boolean): Promise<boolean>;
  getActiveDevice?(kind: MediaDeviceKind): string | undefined;
}
/* eslint-enable @typescript-eslint/no-explicit-any */

// --- presets --------------------------------------------------------------------------

const CAMERA_PRESETS = {
  '480p': { width: 640, height: 480, encoding: VideoPresets.h360 },
  '720p': { width: 1280, height: 720, encoding: VideoPresets.h720 },
  '1080p': { width: 1920, height: 1080, encoding: VideoPresets.h1080 },
} as const;

export function cameraPreset(settings: SettingsState) {
  const key = settings.videoSettings.preferredResolution;
  const preset = key && key in CAMERA_PRESETS ? CAMERA_PRESETS[key as keyof typeof CAMERA_PRESETS] : CAMERA_PRESETS['720p'];
  const frameRate = settings.videoSettings.preferredFrameRate ?? 30;
  if (settings.qualitySettings.lowBandwidthMode) return { width: 640, height: 480, frameRate: 15, encoding: VideoPresets.h360.encoding, low: true };
  return { width: preset.width, height: preset.height, frameRate, encoding: preset.encoding.encoding, low: false };
}

export type ScreenResolution = '720p' | '1080p' | '1440p' | '2160p';

export function screenResolution(value: string | undefined): ScreenResolution {
  if (value === '4K') return '2160p';
  return value === '720p' || value === '1080p' || value === '1440p' || value === '2160p' ? value : '1080p';
}

const DEFAULT_SCREEN_BITRATE: Record<ScreenResolution, number> = { '720p': 2_000_000, '1080p': 5_000_000, '1440p': 8_000_000, '2160p': 14_000_000 };

/** The encoding of a screen share: the preset for the resolution and frame rate, with its ceilings. */
export function screenShareEncoding(resolution: ScreenResolution, frameRate: number, optimizeForVideo: boolean) {
  const fast = frameRate >= 30;
  const ceilings: Record<ScreenResolution, number> = { '720p': fast ? 2_000_000 : 1_500_000, '1080p': fast ? 5_000_000 : 2_500_000, '1440p': 8_000_000, '2160p': 14_000_000 };
  let maxBitrate = ceilings[resolution];
  if (optimizeForVideo) maxBitrate = Math.round(maxBitrate * 1.5);
  return { maxBitrate, maxFramerate: frameRate };
}

/** Capture and publish options of a screen share from the video settings. */
export function screenShareOptions(settings: SettingsState) {
  const video = settings.videoSettings;
  const resolution = screenResolution(video.screenShareResolution);
  const frameRate = video.screenShareFrameRate ?? 30;
  const audio = video.screenShareAudio !== false;
  const optimize = video.screenShareOptimizeForVideo === true;
  const sizes: Record<Exclude<ScreenResolution, '2160p'>, [number, number]> = { '720p': [1280, 720], '1080p': [1920, 1080], '1440p': [2560, 1440] };
  const capture = {
    audio,
    selfBrowserSurface: 'include' as const,
    resolution: resolution === '2160p' ? undefined : { width: sizes[resolution][0], height: sizes[resolution][1], frameRate },
    contentHint: optimize ? ('motion' as const) : ('detail' as const),
    preferCurrentTab: false,
    surfaceSwitching: 'include' as const,
    systemAudio: audio ? ('include' as const) : ('exclude' as const),
  };
  return { capture, publish: { screenShareEncoding: screenShareEncoding(resolution, frameRate, optimize) }, resolution, frameRate };
}

// --- the store --------------------------------------------------------------------------

type TrackEntry = { track: unknown; publication: unknown; participant: unknown; isSubscribed?: boolean };

function storeDefaults() {
  return {
    room: null as CallRoom | null,
    connectionState: 'disconnected' as string,
    isConnecting: false,
    error: null as string | null,
    errorCode: null as string | null,
    errorRetryable: true,
    serverUrl: null as string | null,
    token: null as string | null,
    roomName: null as string | null,
    connectOptions: ref({}) as RoomConnectOptions,
    localParticipant: null as CallLocalParticipant | null,
    remoteParticipants: ref(new Map()) as Map<string, CallRemoteParticipant>,
    participantCount: 0,
    dominantSpeaker: null as string | null,
    activeSpeakers: [] as string[],
    localTracks: ref(new Map()) as Map<string, TrackEntry>,
    remoteTracks: ref(new Map()) as Map<string, Map<string, TrackEntry>>,
    screenShareTracks: ref([]) as TrackEntry[],
    cameraTracks: ref([]) as TrackEntry[],
    isMuted: true,
    isCameraEnabled: false,
    isScreenSharing: false,
    localDeafened: false,
    participantVolumes: {} as Record<string, number>,
    screenShareViewers: null as { sharerId: string; viewerCount: number; viewers: unknown[] } | null,
    pinnedTrack: null as unknown,
    focusedParticipant: null as string | null,
    layout: 'grid' as string,
    layoutOverride: false,
    isMobile: false,
    orientation: 'portrait',
    videoQuality: 'high',
    audioQuality: 'high',
    adaptiveQuality: false,
    serverRegion: null as string | null,
  };
}

export const livekitState = proxy(storeDefaults());

type StoreFields = ReturnType<typeof storeDefaults>;

/** Writes store fields; live library objects are kept unobserved. */
function set(patch: Partial<StoreFields>): void {
  const refs = ['room', 'localParticipant', 'pinnedTrack'] as const;
  const next: Record<string, unknown> = { ...patch };
  for (const name of refs) if (next[name] && typeof next[name] === 'object') next[name] = ref(next[name] as object);
  Object.assign(livekitState, next);
}

// --- the bus and the logger -----------------------------------------------------------

export type BusHandler = (payload: Record<string, unknown>) => void;

export class CallEventBus {
  private handlers = new Map<string, Set<BusHandler>>();

  on(event: string, handler: BusHandler): () => void {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    set.add(handler);
    return () => set.delete(handler);
  }

  emit(event: string, payload: Record<string, unknown> = {}): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`[EventBus] Error in handler for "${event}":`, error);
      }
    }
  }

  clear(): void {
    this.handlers.clear();
  }
}

export const DEBUG_STORAGE_KEY = 'velmor-debug';
const LOG_KEEP = 500;
type LogLevel = 'debug' | 'info' | 'warn' | 'error';
const LEVELS: Record<LogLevel, number> = { debug: 0, info: 1, warn: 2, error: 3 };

export class CallLogger {
  readonly entries: { category: string; level: LogLevel; message: string; time: number }[] = [];
  private enabled: Set<string>;

  constructor() {
    let raw = '';
    try {
      raw = globalThis.localStorage?.getItem(DEBUG_STORAGE_KEY) ?? '';
    } catch {
      raw = '';
    }
    this.enabled = new Set(raw.split(',').map((s) => s.trim()).filter(Boolean));
  }

  log(category: string, level: LogLevel, message: string, ...details: unknown[]): void {
    this.entries.push({ category, level, message, time: Date.now() });
    if (this.entries.length > LOG_KEEP) this.entries.shift();
    if (this.enabled.has(category) && LEVELS[level] >= LEVELS.info) console[level](`[${category}] ${message}`, ...details);
  }
}

/** Timers, abort controllers and captures a service holds; disposing the engine releases them. */
export class CallResourceTracker {
  private cleanups = new Set<() => void>();

  add(cleanup: () => void): () => void {
    this.cleanups.add(cleanup);
    return () => this.cleanups.delete(cleanup);
  }

  abortController(): AbortController {
    const controller = new AbortController();
    const remove = this.add(() => controller.abort());
    controller.signal.addEventListener('abort', remove);
    return controller;
  }

  dispose(): void {
    for (const cleanup of [...this.cleanups]) {
      try {
        cleanup();
      } catch {
        // Releasing one resource never stops the others.
      }
    }
    this.cleanups.clear();
  }
}

export interface EngineDeps {
  bus: CallEventBus;
  tracker: CallResourceTracker;
  logger: CallLogger;
  set: (patch: Partial<StoreFields>) => void;
  get: () => StoreFields;
  settings: { getState: () => SettingsState };
}

// --- room creation ---------------------------------------------------------------------

export type RoomConstructor = (options: RoomOptions) => CallRoom;

type RoomEngine = typeof import('livekit-client');

const roomEngine = onDemand<RoomEngine>(() => import('livekit-client'));

/** Loads the media engine's module once; the first room waits for it. */
export function loadRoomEngine(): Promise<RoomEngine> {
  return roomEngine.load();
}

function engineRoom(options: RoomOptions): CallRoom {
  const engine = roomEngine.loaded();
  if (!engine) throw new Error('The media engine is not loaded');
  return new engine.Room(options);
}

let roomConstructor: RoomConstructor = engineRoom;

/** Test builds replace the room the factory builds (a room that carries events between pages). */
export function setRoomConstructor(next: RoomConstructor | null): void {
  roomConstructor = next ?? engineRoom;
}

export class RoomFactory {
  constructor(private readonly deps: EngineDeps) {}

  roomOptions(): RoomOptions {
    const settings = this.deps.settings.getState();
    const camera = cameraPreset(settings);
    const screen = screenShareOptions(settings);
    const audioInput = resolveAudioInput();
    const audio = settings.audioSettings;
    return {
      adaptiveStream: settings.qualitySettings.adaptiveQuality ?? true,
      dynacast: true,
      videoCaptureDefaults: { deviceId: resolveVideoInput() ?? undefined, resolution: { width: camera.width, height: camera.height, frameRate: camera.frameRate } },
      publishDefaults: {
        videoEncoding: camera.encoding,
        screenShareEncoding: { maxBitrate: DEFAULT_SCREEN_BITRATE[screen.resolution] ?? 5_000_000, maxFramerate: screen.frameRate },
      },
      audioCaptureDefaults: {
        ...(audioInput !== 'default' ? { deviceId: audioInput } : {}),
        echoCancellation: audio.echoCancellation ?? true,
        noiseSuppression: audio.noiseSuppression ?? true,
        autoGainControl: audio.autoGainControl ?? true,
      },
    };
  }

  /** Needs the media engine loaded when the room is the engine's own (`loadRoomEngine`). */
  createRoom(): CallRoom {
    return roomConstructor(this.roomOptions());
  }
}

// --- WebRTC -------------------------------------------------------------------------------

/** Null when the web engine offers WebRTC, else why calls cannot work here. */
export function webrtcUnsupportedMessage(): string | null {
  if (typeof (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection === 'function') return null;
  if (!IS_WEB) {
    const ua = typeof navigator === 'undefined' ? '' : navigator.userAgent;
    if (/Linux|X11/.test(ua) && !/Android/.test(ua)) {
      return t`Voice calls need WebRTC, and your Linux distribution built its system WebKitGTK without it. This is not something Velmor can switch on. Open Velmor in Chrome or Firefox to join calls.`;
    }
    return t`This build of Velmor cannot make voice calls — its web engine has no WebRTC support. Open Velmor in your browser to join calls.`;
  }
  return t`Your browser does not support WebRTC, which voice calls need. Try the latest Chrome, Firefox, or Safari.`;
}

// --- the event binder ---------------------------------------------------------------------

export class RoomEventBinder {
  private room: CallRoom | null = null;
  private bound: [string, (...args: unknown[]) => void][] = [];
  attempt = 0;

  constructor(
    private readonly deps: EngineDeps,
    private readonly engine: CallEngine,
  ) {}

  unbind(): void {
    if (this.room) for (const [event, handler] of this.bound) this.room.off(event, handler);
    this.bound = [];
    this.room = null;
  }

  bindEvents(room: CallRoom): void {
    this.unbind();
    this.attempt += 1;
    const attemptId = this.attempt;
    this.room = room;
    const { bus, set, logger: log } = this.deps;
    const on = (event: string, handler: (...args: never[]) => void) => {
      const wrapped = (...args: unknown[]) => {
        if (attemptId !== this.attempt) {
          log.log('engine', 'debug', 'Stale handler skipped');
          return;
        }
        (handler as (...args: unknown[]) => void)(...args);
      };
      room.on(event, wrapped);
      this.bound.push([event, wrapped]);
    };
    const count = () => room.remoteParticipants.size + 1;
    on(RoomEvent.SignalConnected, () => {
      log.log('engine', 'info', 'SignalConnected');
      bus.emit('room:signal-connected');
    });
    on(RoomEvent.Connected, () => {
      set({ connectionState: 'connected', isConnecting: false, error: null, room, participantCount: count(), localParticipant: room.localParticipant });
      bus.emit('room:connected', { attemptId });
    });
    on(RoomEvent.Disconnected, (reason?: number) => {
      set({ connectionState: 'disconnected', isConnecting: false, participantCount: 0, remoteParticipants: ref(new Map()), remoteTracks: ref(new Map()) });
      bus.emit('room:disconnected', { reason, attemptId });
    });
    on(RoomEvent.Reconnecting, () => bus.emit('room:reconnecting', { attemptId }));
    on(RoomEvent.SignalReconnecting, () => {
      log.log('engine', 'warn', 'SignalReconnecting — media alive, control plane down');
      bus.emit('room:reconnecting', { attemptId, signalOnly: true });
    });
    on(RoomEvent.Reconnected, () => bus.emit('connection:reconnected', { attemptId }));
    on(RoomEvent.ConnectionStateChanged, (state: string) => set({ connectionState: state }));
    const participantsChanged = (joined: boolean) => (participant: CallRemoteParticipant) => {
      log.log('engine', 'info', joined ? 'ParticipantConnected' : 'ParticipantDisconnected');
      set({ participantCount: count(), connectionState: room.state, remoteParticipants: ref(new Map(room.remoteParticipants)) });
      if (!joined && livekitState.focusedParticipant === participant.identity) this.engine.autoSetFocus(null);
      bus.emit(joined ? 'participant:joined' : 'participant:left', { identity: participant.identity, name: participant.name });
    };
    on(RoomEvent.ParticipantConnected, participantsChanged(true));
    on(RoomEvent.ParticipantDisconnected, participantsChanged(false));
    on(RoomEvent.ActiveSpeakersChanged, (speakers: { identity: string }[]) => {
      const ids = speakers.map((s) => s.identity);
      set({ activeSpeakers: ids, dominantSpeaker: ids[0] ?? null });
    });
    on(RoomEvent.TrackSubscribed, (track: { kind: string }, publication: CallTrackPublication, participant: CallRemoteParticipant) => {
      if (track.kind === 'video') {
        try {
          publication.setVideoQuality?.(publication.source === Track.Source.ScreenShare ? VideoQuality.HIGH : VideoQuality.MEDIUM);
        } catch {
          log.log('engine', 'warn', 'Failed to set video quality');
        }
      }
      this.engine.handleTrackSubscribed(track, publication, participant);
      bus.emit('track:subscribed', { track, publication, participant });
    });
    on(RoomEvent.TrackUnsubscribed, (track: unknown, publication: CallTrackPublication, participant: CallRemoteParticipant) => {
      this.engine.handleTrackUnsubscribed(track, publication, participant);
      bus.emit('track:unsubscribed', { track, publication, participant });
    });
    const isLocal = (participant: { identity?: string } | undefined) => participant?.identity === room.localParticipant.identity;
    on(RoomEvent.TrackMuted, (_pub: unknown, participant: { identity?: string }) => isLocal(participant) && this.engine.syncLocalMedia());
    on(RoomEvent.TrackUnmuted, (_pub: unknown, participant: { identity?: string }) => isLocal(participant) && this.engine.syncLocalMedia());
    on(RoomEvent.LocalTrackPublished, (publication: CallTrackPublication) => {
      const tracks = new Map(livekitState.localTracks);
      tracks.set(publication.source, { track: publication.track, publication, participant: room.localParticipant, isSubscribed: true });
      set({ localTracks: ref(tracks) });
      this.engine.syncLocalMedia();
      if (publication.source === Track.Source.Microphone) this.engine.applyMicVolume();
    });
    on(RoomEvent.LocalTrackUnpublished, (publication: CallTrackPublication) => {
      const tracks = new Map(livekitState.localTracks);
      tracks.delete(publication.source);
      set({ localTracks: ref(tracks) });
      this.engine.syncLocalMedia();
    });
  }
}

// --- the engine -----------------------------------------------------------------------------

/** A service of the engine that releases what it holds when the engine goes. */
export interface EngineService {
  dispose?(): void;
}

/** Builds the media, audio and sound services of a new engine (installed by the engine's wiring). */
export type ServiceBuilder = (deps: EngineDeps, engine: CallEngine) => Record<string, EngineService>;

let serviceBuilder: ServiceBuilder = () => ({});
let wiring: ((engine: CallEngine) => void) | null = null;

export function setEngineServices(builder: ServiceBuilder, wire: (engine: CallEngine) => void): void {
  serviceBuilder = builder;
  wiring = wire;
}

export class CallEngine {
  readonly deps: EngineDeps;
  readonly connection: RoomFactory;
  readonly events: RoomEventBinder;
  services: Record<string, EngineService> = {};
  private lastFlags = { muted: true, camera: false, screen: false };

  constructor() {
    this.deps = {
      bus: new CallEventBus(),
      tracker: new CallResourceTracker(),
      logger: new CallLogger(),
      set,
      get: () => livekitState,
      settings: settingsStoreAdapter,
    };
    this.connection = new RoomFactory(this.deps);
    this.events = new RoomEventBinder(this.deps, this);
    this.services = serviceBuilder(this.deps, this);
    wiring?.(this);
    this.deps.logger.log('engine', 'info', 'CallEngine initialized');
  }

  get bus(): CallEventBus {
    return this.deps.bus;
  }

  autoSetFocus(identity: string | null, track: unknown = null): void {
    if (identity) set({ focusedParticipant: identity, pinnedTrack: track, layout: 'focus' });
    else set({ focusedParticipant: null, pinnedTrack: null, layout: 'grid' });
  }

  handleTrackSubscribed(track: unknown, publication: CallTrackPublication, participant: CallRemoteParticipant): void {
    const remote = new Map(livekitState.remoteTracks);
    const mine = new Map(remote.get(participant.sid) ?? []);
    mine.set(publication.source, { track, publication, participant, isSubscribed: true });
    remote.set(participant.sid, mine);
    const entry = { track, publication, participant };
    const replace = (list: TrackEntry[]) => [...list.filter((e) => (e.publication as CallTrackPublication).trackSid !== publication.trackSid), entry];
    set({
      remoteTracks: ref(remote),
      screenShareTracks: ref(publication.source === Track.Source.ScreenShare ? replace(livekitState.screenShareTracks) : livekitState.screenShareTracks),
      cameraTracks: ref(publication.source === Track.Source.Camera ? replace(livekitState.cameraTracks) : livekitState.cameraTracks),
    });
  }

  handleTrackUnsubscribed(track: unknown, publication: CallTrackPublication, participant: CallRemoteParticipant): void {
    const remote = new Map(livekitState.remoteTracks);
    const mine = new Map(remote.get(participant.sid) ?? []);
    mine.delete(publication.source);
    if (mine.size > 0) remote.set(participant.sid, mine);
    else remote.delete(participant.sid);
    const without = (list: TrackEntry[]) => list.filter((e) => (e.publication as CallTrackPublication).trackSid !== publication.trackSid);
    set({ remoteTracks: ref(remote), screenShareTracks: ref(without(livekitState.screenShareTracks)), cameraTracks: ref(without(livekitState.cameraTracks)) });
    if (livekitState.pinnedTrack === track && publication.source === Track.Source.ScreenShare) this.autoSetFocus(null);
  }

  applyMicVolume(): void {
    void applyMicrophoneVolume();
  }

  /** Mirrors the local participant's publications into the store and reports what changed. */
  syncLocalMedia(): void {
    const room = livekitState.room;
    if (!room) return;
    const local = room.localParticipant;
    const muted = !local.isMicrophoneEnabled;
    const camera = local.isCameraEnabled;
    const screen = local.isScreenShareEnabled;
    const was = this.lastFlags;
    this.lastFlags = { muted, camera, screen };
    if (muted !== was.muted) {
      set({ isMuted: muted });
      this.bus.emit('media:mic-toggled', { muted, source: 'livekit' });
    }
    if (camera !== was.camera) {
      set({ isCameraEnabled: camera });
      setSelfVideo(camera);
    }
    if (screen !== was.screen) {
      set({ isScreenSharing: screen });
      setSelfStream(screen);
      emitLocalVoiceStateChange({ ...selfFlags(), selfStream: screen });
      if (!screen) {
        const orphan = local.getTrackPublication(Track.Source.ScreenShareAudio);
        if (orphan?.track) {
          local.unpublishTrack(orphan.track).catch(() => this.deps.logger.log('engine', 'warn', 'Failed to unpublish orphaned screenshare audio'));
        }
      }
    }
  }

  /** Turns the microphone on after connecting, unless the room's grants leave it off. */
  async autoEnableMicrophone(): Promise<void> {
    const room = livekitState.room;
    if (!room) return;
    const wantMuted = () => isEffectivelyMuted() || voiceMediaState.selfDeaf;
    const micSource = Track.Source.Microphone;
    for (const wait of [50, 100, 200]) {
      await new Promise((resolve) => setTimeout(resolve, wait));
      if (livekitState.room !== room || room.state !== 'connected') return;
      const permissions = room.localParticipant.permissions;
      const sources = (permissions?.canPublishSources ?? []) as unknown[];
      const allowsMic = sources.some((s) => s === micSource || s === 2 || s === 'microphone');
      if (permissions?.canPublish === false || (sources.length > 0 && !allowsMic)) {
        set({ isMuted: true });
        return;
      }
      if (sources.length > 0) break;
    }
    try {
      await room.localParticipant.setMicrophoneEnabled(true);
      const muted = wantMuted();
      const publication = room.localParticipant.getTrackPublication(micSource);
      if (muted) await publication?.track?.mute?.();
      set({ isMuted: muted });
    } catch (error) {
      set({ isMuted: true });
      const name = (error as { name?: string } | null)?.name;
      if (name === 'NotAllowedError') {
        applyMicBlocked(true);
        window.dispatchEvent(new CustomEvent('velmor:mic-permission-blocked'));
      } else {
        voiceMediaState.selfMute = true;
        const text =
          name === 'NotFoundError'
            ? t`No microphone was found. Plug one in or pick another in the voice settings.`
            : name === 'NotReadableError'
              ? t`Your microphone can't be read — another program may be using it.`
              : t`Your microphone failed to start.`;
        toast.error(text, { duration: 6000 });
      }
      emitLocalVoiceStateChange({ ...selfFlags(), selfMute: true });
    }
  }

  dispose(): void {
    this.deps.logger.log('engine', 'info', 'Disposing CallEngine');
    this.events.unbind();
    for (const service of Object.values(this.services)) {
      try {
        service.dispose?.();
      } catch {
        // A failing service never keeps the others alive.
      }
    }
    this.deps.tracker.dispose();
    this.deps.bus.clear();
  }
}

export let callEngine: CallEngine | null = null;

let devicesWatched = false;

let unsubscribeViewers: (() => void) | null = null;

/** After the system reports a device change, the resolved input (and output) follow in the live room. */
async function followDeviceChange(): Promise<void> {
  await enumerateDevices(false).catch(() => {});
  const room = livekitState.room;
  if (!room) return;
  const input = resolveAudioInput();
  if (room.getActiveDevice?.('audioinput') !== input) await room.switchActiveDevice('audioinput', input).catch(() => {});
  if (typeof HTMLMediaElement !== 'undefined' && 'setSinkId' in HTMLMediaElement.prototype) {
    const output = resolveAudioOutput();
    if (room.getActiveDevice?.('audiooutput') !== output) await room.switchActiveDevice('audiooutput', output).catch(() => {});
  }
}

// --- the room module ------------------------------------------------------------------

/** Prepares a room for the credentials (the engine is created on first use). */
export async function initializeRoom(serverUrl: string, token: string, roomName: string | null, existing: CallRoom | null = null, connectOptions: RoomConnectOptions = {}): Promise<CallRoom> {
  const options: RoomConnectOptions = { websocketTimeout: 15000, peerConnectionTimeout: 20000, ...connectOptions };
  if (!existing && roomConstructor === engineRoom) await loadRoomEngine();
  if (!callEngine) callEngine = new CallEngine();
  else callEngine.deps.logger.log('engine', 'warn', 'Already initialized, skipping');
  const room = existing ?? callEngine.connection.createRoom();
  callEngine.events.bindEvents(room);
  if (!devicesWatched) {
    devicesWatched = true;
    void enumerateDevices(false).catch(() => {});
    navigator.mediaDevices?.addEventListener?.('devicechange', () => void followDeviceChange());
  }
  if (roomName) {
    unsubscribeViewers?.();
    unsubscribeViewers = socketService.on('screenShareViewersUpdated', (payload: { sharerId: string; viewerCount: number; viewers: unknown[] }) => {
      if (callEngine) set({ screenShareViewers: payload });
    });
  }
  set({ room, serverUrl, token, roomName, connectOptions: ref(options), connectionState: 'disconnected', localParticipant: room.localParticipant });
  return room;
}

/** Connects the prepared room; throws on failure (the failure is also in the store). */
export async function connectToRoom(): Promise<void> {
  const { room, serverUrl, token } = livekitState;
  if (!room || !serverUrl || !token) throw new Error('Room not initialized or missing credentials');
  const unsupported = webrtcUnsupportedMessage();
  if (unsupported) {
    const error = webrtcUnsupportedError(unsupported);
    set({ error: error.message, errorCode: error.code, errorRetryable: false, isConnecting: false });
    console.error('[livekitState] connect aborted: NO_WEBRTC — engine exposes no RTCPeerConnection');
    throw new Error(unsupported);
  }
  set({ isConnecting: true, error: null });
  try {
    await room.connect(serverUrl, token, livekitState.connectOptions);
    const region = room.serverInfo?.region;
    set({ isConnecting: false, ...(region ? { serverRegion: region } : {}) });
  } catch (error) {
    const classified = classifyConnectError(error);
    set({ error: classified.message || null, errorCode: classified.code, errorRetryable: classified.retryable, isConnecting: false, connectionState: 'disconnected' });
    console.warn(`[livekitState] connect failed: ${classified.code} (${classified.category})`);
    throw error;
  }
}

/** Takes a room's listeners off and disconnects it (a room of an older attempt). */
export async function detachAndDisconnect(room: CallRoom): Promise<void> {
  if (livekitState.room === room) callEngine?.events.unbind();
  try {
    room.removeAllListeners();
    await room.disconnect();
  } catch (error) {
    consoleLog.warn('Room disconnect failed:', error);
  }
}

const EMPTY_MEDIA = () => ({
  room: null,
  localParticipant: null,
  remoteParticipants: ref(new Map()),
  localTracks: ref(new Map()),
  remoteTracks: ref(new Map()),
  screenShareTracks: ref([]),
  cameraTracks: ref([]),
  error: null,
  isMuted: true,
  isCameraEnabled: false,
  isScreenSharing: false,
  localDeafened: false,
});

export async function disconnectFromRoom(): Promise<void> {
  const room = livekitState.room;
  if (room) await room.disconnect();
  set(EMPTY_MEDIA() as Partial<StoreFields>);
}

/** Full teardown: the engine and its services go, the room disconnects, the store resets. */
export async function cleanup(): Promise<void> {
  const room = livekitState.room;
  if (livekitState.connectionState === 'disconnected' && !room) return;
  set({ connectionState: 'disconnected' });
  const engine = callEngine;
  callEngine = null;
  engine?.dispose();
  if (room) await detachAndDisconnect(room);
  if (livekitState.room !== room) return;
  set({ ...(EMPTY_MEDIA() as Partial<StoreFields>), focusedParticipant: null, pinnedTrack: null, layout: 'grid', layoutOverride: false });
}

export function pinParticipant(identity: string | null, track: unknown = null): void {
  set({ layoutOverride: true });
  if (!identity || identity === livekitState.focusedParticipant) callEngine?.autoSetFocus(null);
  else callEngine?.autoSetFocus(identity, track);
}

export const setLayout = (layout: string): void => set({ layout });

export function setMobileMode(mobile: boolean): void {
  set(mobile ? { isMobile: true, videoQuality: 'medium', adaptiveQuality: true } : { isMobile: false });
}

export function getParticipantById(identity: string): CallParticipant | null {
  const room = livekitState.room;
  if (!room) return null;
  if (room.localParticipant.identity === identity) return room.localParticipant;
  for (const participant of room.remoteParticipants.values()) if (participant.identity === identity) return participant;
  return null;
}

export function selectParticipants() {
  const room = livekitState.room;
  const remote = room ? [...room.remoteParticipants.values()] : [];
  return { local: room?.localParticipant ?? null, remote, count: remote.length + (room ? 1 : 0) };
}
