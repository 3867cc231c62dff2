// A media room without a media server, for test builds only: it emits livekit-client's own room
// events and throws its own connect errors, reads identity and grants from the token, and lets a
// test (or the relay between pages) drive the remote side. It carries events, never audio or video.
import type { ConnectionError } from 'livekit-client';
import { loadRoomEngine, type CallLocalParticipant, type CallRemoteParticipant, type CallRoom } from '../room.ts';
import { ConnectionState, RoomEvent, Track } from '../roomKinds.ts';

export const FAKE_ROOM_MARKER = 'velmor-fake-media-room';

type Listener = (...args: unknown[]) => void;

interface TokenClaims {
  sub?: string;
  name?: string;
  metadata?: string;
  video?: { room?: string; canPublish?: boolean; canPublishSources?: string[]; canSubscribe?: boolean };
}

export function readTokenClaims(token: string): TokenClaims {
  const part = token.split('.')[1];
  if (!part) return {};
  try {
    const json = atob(part.replace(/-/g, '+').replace(/_/g, '/'));
    return JSON.parse(json) as TokenClaims;
  } catch {
    return {};
  }
}

const SOURCE_NAMES: Record<string, Track.Source> = {
  microphone: Track.Source.Microphone,
  camera: Track.Source.Camera,
  screen_share: Track.Source.ScreenShare,
  screen_share_audio: Track.Source.ScreenShareAudio,
};

let sidCounter = 0;
const nextSid = (prefix: string) => `${prefix}_${++sidCounter}`;

/** A track of this page: a real livekit-client track in a browser, a small stand-in elsewhere. */
export interface FakeTrack {
  sid: string;
  kind: 'audio' | 'video';
  source: Track.Source;
  isMuted: boolean;
  mediaStreamTrack?: MediaStreamTrack;
  volume?: number;
  volumes: number[];
  attached: HTMLMediaElement[];
  mute(): Promise<void>;
  unmute(): Promise<void>;
  stop(): void;
  setVolume(volume: number): void;
  attach(element?: HTMLMediaElement): HTMLMediaElement;
  detach(element?: HTMLMediaElement): HTMLMediaElement[];
  /** Track processors as the SDK's local audio tracks take them (the relay's tracks with media). */
  setAudioContext?(context: AudioContext | undefined): void;
  getProcessor?(): FakeProcessor | undefined;
  setProcessor?(processor: FakeProcessor): Promise<void>;
  stopProcessor?(): Promise<void>;
}

export interface FakeProcessor {
  name: string;
  processedTrack?: MediaStreamTrack;
  init(options: { kind: string; track: MediaStreamTrack; audioContext?: AudioContext }): Promise<void>;
  destroy(): Promise<void>;
}

export type TrackMaker = (kind: 'audio' | 'video', source: Track.Source, options?: { width?: number; height?: number; frameRate?: number }) => FakeTrack;

/** Tracks without media: enough for the engine's bookkeeping in unit tests. */
export const stubTrackMaker: TrackMaker = (kind, source) => {
  const track: FakeTrack = {
    sid: nextSid('TR'),
    kind,
    source,
    isMuted: false,
    volumes: [],
    attached: [],
    async mute() {
      track.isMuted = true;
    },
    async unmute() {
      track.isMuted = false;
    },
    stop() {},
    setVolume(volume: number) {
      track.volume = volume;
      track.volumes.push(volume);
    },
    attach(element?: HTMLMediaElement) {
      const el = element ?? (document.createElement(kind) as HTMLMediaElement);
      track.attached.push(el);
      return el;
    },
    detach(element?: HTMLMediaElement) {
      const gone = element ? track.attached.filter((e) => e === element) : [...track.attached];
      track.attached = track.attached.filter((e) => !gone.includes(e));
      return gone;
    },
  };
  return track;
};

export class FakePublication {
  readonly trackSid: string;
  isSubscribed = true;
  isEnabled = true;
  videoQuality: number | null = null;
  readonly enabledCalls: boolean[] = [];

  constructor(
    readonly track: FakeTrack,
    readonly source: Track.Source,
  ) {
    this.trackSid = track.sid;
  }

  get kind(): string {
    return this.track.kind;
  }

  get isMuted(): boolean {
    return this.track.isMuted;
  }

  setEnabled(enabled: boolean): void {
    this.isEnabled = enabled;
    this.enabledCalls.push(enabled);
  }

  setVideoQuality(quality: number): void {
    this.videoQuality = quality;
  }
}

class FakeParticipantBase {
  readonly trackPublications = new Map<string, FakePublication>();
  metadata = '';
  audioLevel = 0;
  connectionQuality = 'unknown';

  constructor(
    readonly identity: string,
    readonly sid: string,
    public name: string,
  ) {}

  getTrackPublication(source: Track.Source): FakePublication | undefined {
    return [...this.trackPublications.values()].find((p) => p.source === source);
  }

  private enabled(source: Track.Source): boolean {
    const publication = this.getTrackPublication(source);
    return !!publication && !publication.isMuted;
  }

  get isMicrophoneEnabled(): boolean {
    return this.enabled(Track.Source.Microphone);
  }

  get isCameraEnabled(): boolean {
    return this.enabled(Track.Source.Camera);
  }

  get isScreenShareEnabled(): boolean {
    return this.enabled(Track.Source.ScreenShare);
  }
}

export class FakeRemoteParticipant extends FakeParticipantBase implements CallRemoteParticipant {
  readonly volumes: number[] = [];

  setVolume(volume: number): void {
    this.volumes.push(volume);
  }
}

export class FakeLocalParticipant extends FakeParticipantBase implements CallLocalParticipant {
  permissions: { canPublish: boolean; canPublishSources: Track.Source[]; canSubscribe: boolean } | undefined;
  /** What the next capture does: open, or fail with an error of that name. */
  captureFailure: { name: string; message?: string } | null = null;
  readonly activeDevices = new Map<string, string>();

  constructor(
    private readonly room: FakeRoom,
    identity: string,
    name: string,
  ) {
    super(identity, nextSid('PA'), name);
  }

  private allowed(source: Track.Source): boolean {
    const permissions = this.permissions;
    if (!permissions || permissions.canPublish === false) return false;
    return permissions.canPublishSources.length === 0 || permissions.canPublishSources.includes(source);
  }

  private async setSource(source: Track.Source, enabled: boolean, kind: 'audio' | 'video', options?: unknown): Promise<FakePublication | undefined> {
    const existing = this.getTrackPublication(source);
    if (!enabled) {
      if (existing) await existing.track.mute();
      return existing;
    }
    if (existing) {
      await existing.track.unmute();
      return existing;
    }
    if (!this.allowed(source)) throw Object.assign(new Error(`insufficient permissions to publish ${source}`), { name: 'TrackPublishError' });
    if (this.captureFailure) {
      const failure = this.captureFailure;
      throw Object.assign(new Error(failure.message ?? failure.name), { name: failure.name });
    }
    if (this.room.captureCheck && (source === Track.Source.Microphone || source === Track.Source.Camera)) await this.room.captureCheck(kind);
    const track = this.room.makeTrack(kind, source, options as { width?: number; height?: number; frameRate?: number });
    this.announceMutes(track);
    const publication = new FakePublication(track, source);
    this.trackPublications.set(publication.trackSid, publication);
    this.room.emit(RoomEvent.LocalTrackPublished, publication, this);
    this.room.relayLocal();
    if (source === Track.Source.ScreenShare && (options as { audio?: boolean } | undefined)?.audio && this.allowed(Track.Source.ScreenShareAudio)) {
      const audio = new FakePublication(this.room.makeTrack('audio', Track.Source.ScreenShareAudio), Track.Source.ScreenShareAudio);
      this.trackPublications.set(audio.trackSid, audio);
      this.room.emit(RoomEvent.LocalTrackPublished, audio, this);
    }
    return publication;
  }

  /** A local track's mute and unmute reach the room's listeners and the other pages. */
  private announceMutes(track: FakeTrack): void {
    const mute = track.mute.bind(track);
    const unmute = track.unmute.bind(track);
    const publicationOf = () => [...this.trackPublications.values()].find((p) => p.track === track);
    track.mute = async () => {
      if (track.isMuted) return;
      await mute();
      const publication = publicationOf();
      if (publication) this.room.emit(RoomEvent.TrackMuted, publication, this);
      this.room.relayLocal();
    };
    track.unmute = async () => {
      if (!track.isMuted) return;
      await unmute();
      const publication = publicationOf();
      if (publication) this.room.emit(RoomEvent.TrackUnmuted, publication, this);
      this.room.relayLocal();
    };
  }

  setMicrophoneEnabled(enabled: boolean, options?: unknown) {
    return this.setSource(Track.Source.Microphone, enabled, 'audio', options);
  }

  setCameraEnabled(enabled: boolean, options?: unknown) {
    return this.setSource(Track.Source.Camera, enabled, 'video', options);
  }

  async setScreenShareEnabled(enabled: boolean, options?: unknown) {
    if (enabled) return this.setSource(Track.Source.ScreenShare, true, 'video', options);
    // Stopping a share unpublishes its video; its audio is left to the engine.
    const publication = this.getTrackPublication(Track.Source.ScreenShare);
    if (publication) await this.unpublishTrack(publication.track);
    return publication;
  }

  async unpublishTrack(track: unknown): Promise<unknown> {
    const publication = [...this.trackPublications.values()].find((p) => p.track === track);
    if (!publication) return undefined;
    publication.track.stop();
    this.trackPublications.delete(publication.trackSid);
    this.room.emit(RoomEvent.LocalTrackUnpublished, publication, this);
    this.room.relayLocal();
    return publication;
  }

  async setMetadata(metadata: string): Promise<void> {
    this.metadata = metadata;
    this.room.emit(RoomEvent.ParticipantMetadataChanged, '', this);
    this.room.relayLocal();
  }
}

export interface ConnectPlan {
  /** Fail with a livekit-client connect error of that reason (0 to 5). */
  failWith?: number;
  /** Wait this long before answering. */
  delayMs?: number;
  region?: string;
}

/** The link to the relay that carries room events between pages (none in unit tests). */
export interface RoomRelayLink {
  join(room: FakeRoom, url: string, token: string): Promise<void>;
  publishLocal(room: FakeRoom): void;
  leave(room: FakeRoom): void;
}

export class FakeRoom implements CallRoom {
  static readonly marker = FAKE_ROOM_MARKER;
  /** Every room made, newest last (tests reach the room the engine is using). */
  static readonly made: FakeRoom[] = [];
  /** What the next connect of any new room does. */
  static nextPlan: ConnectPlan = {};

  state: string = ConnectionState.Disconnected;
  localParticipant: FakeLocalParticipant;
  readonly remoteParticipants = new Map<string, FakeRemoteParticipant>();
  serverInfo: { region?: string } | undefined;
  canPlaybackAudio = true;
  /** Autoplay is refused until a gesture: `startAudio` rejects while this is set. */
  autoplayBlocked = false;
  roundTripTime = 0.02;
  readonly options: unknown;
  readonly switched: [string, string][] = [];
  private listeners = new Map<string, Set<Listener>>();
  plan: ConnectPlan;
  relay: RoomRelayLink | null = null;
  makeTrack: TrackMaker = stubTrackMaker;
  /** Asks the browser for the device before a microphone or camera publishes (its refusal fails the publish). */
  captureCheck: ((kind: 'audio' | 'video') => Promise<void>) | null = null;

  constructor(options: unknown = {}) {
    this.options = options;
    this.plan = FakeRoom.nextPlan;
    FakeRoom.nextPlan = {};
    this.localParticipant = new FakeLocalParticipant(this, '', '');
    FakeRoom.made.push(this);
  }

  on(event: string, listener: Listener): this {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(listener);
    return this;
  }

  off(event: string, listener: Listener): this {
    this.listeners.get(event)?.delete(listener);
    return this;
  }

  removeAllListeners(event?: string): this {
    if (event) this.listeners.delete(event);
    else this.listeners.clear();
    return this;
  }

  emit(event: string, ...args: unknown[]): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(...args);
  }

  private setState(state: ConnectionState): void {
    this.state = state;
    this.emit(RoomEvent.ConnectionStateChanged, state);
  }

  async connect(url: string, token: string): Promise<void> {
    const plan = this.plan;
    this.setState(ConnectionState.Connecting);
    if (plan.delayMs) await new Promise((resolve) => setTimeout(resolve, plan.delayMs));
    if (plan.failWith !== undefined) {
      this.setState(ConnectionState.Disconnected);
      throw await connectError(plan.failWith);
    }
    const claims = readTokenClaims(token);
    this.localParticipant = new FakeLocalParticipant(this, claims.sub ?? '', claims.name ?? '');
    const grants = claims.video ?? {};
    this.localParticipant.permissions = {
      canPublish: grants.canPublish !== false,
      canPublishSources: (grants.canPublishSources ?? []).map((s) => SOURCE_NAMES[s]).filter(Boolean),
      canSubscribe: grants.canSubscribe !== false,
    };
    this.serverInfo = { region: plan.region ?? 'local' };
    if (this.relay) await this.relay.join(this, url, token);
    this.emit(RoomEvent.SignalConnected);
    this.setState(ConnectionState.Connected);
    this.emit(RoomEvent.Connected);
  }

  async disconnect(): Promise<void> {
    if (this.state === ConnectionState.Disconnected) return;
    this.relay?.leave(this);
    this.dropConnection(1);
  }

  async startAudio(): Promise<void> {
    if (this.autoplayBlocked) {
      this.canPlaybackAudio = false;
      this.emit(RoomEvent.AudioPlaybackStatusChanged, false);
      throw Object.assign(new Error('play() failed because the user did not interact with the document first.'), { name: 'NotAllowedError' });
    }
    this.canPlaybackAudio = true;
    this.emit(RoomEvent.AudioPlaybackStatusChanged, true);
  }

  async switchActiveDevice(kind: MediaDeviceKind, deviceId: string): Promise<boolean> {
    this.switched.push([kind, deviceId]);
    this.localParticipant.activeDevices.set(kind, deviceId);
    return true;
  }

  getActiveDevice(kind: MediaDeviceKind): string | undefined {
    return this.localParticipant.activeDevices.get(kind);
  }

  relayLocal(): void {
    this.relay?.publishLocal(this);
  }

  /** The server changed this participant's publish grants: publications they no longer allow end. */
  async updateLocalPermissions(grants: { canPublish?: boolean; canPublishSources?: string[] }): Promise<void> {
    const previous = this.localParticipant.permissions;
    this.localParticipant.permissions = {
      canPublish: grants.canPublish !== false,
      canPublishSources: (grants.canPublishSources ?? []).map((s) => SOURCE_NAMES[s]).filter(Boolean),
      canSubscribe: previous?.canSubscribe ?? true,
    };
    const allowed = this.localParticipant.permissions;
    for (const publication of [...this.localParticipant.trackPublications.values()]) {
      const ok = allowed.canPublish && (allowed.canPublishSources.length === 0 || allowed.canPublishSources.includes(publication.source));
      if (!ok) await this.localParticipant.unpublishTrack(publication.track);
    }
    this.emit(RoomEvent.ParticipantPermissionsChanged, previous, this.localParticipant);
  }

  /** The server muted (or unmuted) one of this participant's published sources. */
  async muteLocalSource(source: string, muted: boolean): Promise<void> {
    const publication = this.localParticipant.getTrackPublication(SOURCE_NAMES[source]);
    if (!publication?.track) return;
    if (muted) await publication.track.mute();
    else await publication.track.unmute();
  }

  // --- the remote side, driven by a test or the relay ------------------------------------

  addParticipant(identity: string, name = identity): FakeRemoteParticipant {
    const participant = new FakeRemoteParticipant(identity, nextSid('PA'), name);
    this.remoteParticipants.set(participant.sid, participant);
    this.emit(RoomEvent.ParticipantConnected, participant);
    return participant;
  }

  removeParticipant(identity: string): void {
    const participant = this.participant(identity);
    if (!participant) return;
    for (const publication of [...participant.trackPublications.values()]) this.unpublishRemote(identity, publication.source);
    this.remoteParticipants.delete(participant.sid);
    this.emit(RoomEvent.ParticipantDisconnected, participant);
  }

  participant(identity: string): FakeRemoteParticipant | undefined {
    return [...this.remoteParticipants.values()].find((p) => p.identity === identity);
  }

  publishRemote(identity: string, source: Track.Source, options?: { width?: number; height?: number; frameRate?: number }): FakePublication | undefined {
    const participant = this.participant(identity);
    if (!participant) return undefined;
    const kind = source === Track.Source.Microphone || source === Track.Source.ScreenShareAudio ? 'audio' : 'video';
    const publication = new FakePublication(this.makeTrack(kind, source, options), source);
    participant.trackPublications.set(publication.trackSid, publication);
    this.emit(RoomEvent.TrackPublished, publication, participant);
    this.emit(RoomEvent.TrackSubscribed, publication.track, publication, participant);
    return publication;
  }

  muteRemote(identity: string, source: Track.Source, muted: boolean): void {
    const participant = this.participant(identity);
    const publication = participant?.getTrackPublication(source);
    if (!participant || !publication || publication.isMuted === muted) return;
    publication.track.isMuted = muted;
    this.emit(muted ? RoomEvent.TrackMuted : RoomEvent.TrackUnmuted, publication, participant);
  }

  unpublishRemote(identity: string, source: Track.Source): void {
    const participant = this.participant(identity);
    const publication = participant?.getTrackPublication(source);
    if (!participant || !publication) return;
    participant.trackPublications.delete(publication.trackSid);
    this.emit(RoomEvent.TrackUnsubscribed, publication.track, publication, participant);
    this.emit(RoomEvent.TrackUnpublished, publication, participant);
  }

  setRemoteMetadata(identity: string, metadata: string): void {
    const participant = this.participant(identity);
    if (!participant) return;
    participant.metadata = metadata;
    this.emit(RoomEvent.ParticipantMetadataChanged, '', participant);
  }

  setSpeakers(identities: string[]): void {
    const speakers = identities.map((id) => (id === this.localParticipant.identity ? this.localParticipant : this.participant(id))).filter(Boolean);
    this.emit(RoomEvent.ActiveSpeakersChanged, speakers);
  }

  setConnectionQuality(identity: string, quality: string): void {
    const participant = identity === this.localParticipant.identity ? this.localParticipant : this.participant(identity);
    if (participant) participant.connectionQuality = quality;
    if (participant) this.emit(RoomEvent.ConnectionQualityChanged, quality, participant);
  }

  /** A reconnect of the control channel only (media continues) or of everything. */
  reconnect(signalOnly: boolean): void {
    if (signalOnly) {
      this.setState(ConnectionState.SignalReconnecting);
      this.emit(RoomEvent.SignalReconnecting);
    } else {
      this.setState(ConnectionState.Reconnecting);
      this.emit(RoomEvent.Reconnecting);
    }
  }

  reconnected(): void {
    this.setState(ConnectionState.Connected);
    this.emit(RoomEvent.Reconnected);
  }

  /** Ends the room's connection with a livekit-client disconnect reason. */
  dropConnection(reason: number): void {
    for (const participant of [...this.remoteParticipants.values()]) {
      this.remoteParticipants.delete(participant.sid);
    }
    this.setState(ConnectionState.Disconnected);
    this.emit(RoomEvent.Disconnected, reason);
  }

  /** The selected candidate pair's round trip, in seconds. */
  setRoundTripTime(seconds: number): void {
    this.roundTripTime = seconds;
  }

  /** The transport statistics as the SDK's engine offers them: one succeeded candidate pair. */
  get engine() {
    const getStats = async () =>
      new Map([['CP1', { id: 'CP1', type: 'candidate-pair', state: 'succeeded', nominated: true, currentRoundTripTime: this.roundTripTime }]]);
    return { pcManager: this.state === ConnectionState.Connected ? { publisher: { getStats }, subscriber: { getStats } } : undefined };
  }
}

/** livekit-client's own connect error for a reason 0 to 5 (it loads the engine's module). */
export async function connectError(reason: number): Promise<ConnectionError> {
  const { ConnectionError } = await loadRoomEngine();
  switch (reason) {
    case 0:
      return ConnectionError.notAllowed('not allowed', 401);
    case 1:
      return ConnectionError.serverUnreachable('could not establish signal connection');
    case 2:
      return ConnectionError.internal('internal error');
    case 3:
      return ConnectionError.cancelled('cancelled');
    case 4:
      return ConnectionError.leaveRequest('leave request', 1 as never);
    default:
      return ConnectionError.timeout('timed out');
  }
}
