// The fake room's link to the back end's development relay (test builds only): joins, leaves,
// publications, mute states, metadata and speakers of the other pages in the same room become
// remote participants and tracks made in this page; the relay can drop or signal-reconnect us.
import { io, type Socket } from 'socket.io-client';
import { Track } from '../roomKinds.ts';
import { FakeRoom, stubTrackMaker, type FakeProcessor, type FakeTrack, type RoomRelayLink, type TrackMaker } from './FakeRoom.ts';

interface PublicationState {
  source: string;
  muted: boolean;
  width?: number;
  height?: number;
  frameRate?: number;
}

interface PeerState {
  identity: string;
  name?: string;
  publications?: PublicationState[];
  metadata?: string;
}

const SOURCES: Record<string, Track.Source> = {
  microphone: Track.Source.Microphone,
  camera: Track.Source.Camera,
  screen_share: Track.Source.ScreenShare,
  screen_share_audio: Track.Source.ScreenShareAudio,
};

/** Tracks with real media of this page: a quiet oscillator for audio, a canvas stream for video. */
export const browserTrackMaker: TrackMaker = (kind, source, options) => {
  const track = stubTrackMaker(kind, source, options);
  try {
    if (kind === 'audio') {
      const context = new AudioContext();
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      gain.gain.value = 0.001;
      const destination = context.createMediaStreamDestination();
      oscillator.connect(gain).connect(destination);
      oscillator.start();
      track.mediaStreamTrack = destination.stream.getAudioTracks()[0];
    } else {
      const canvas = document.createElement('canvas');
      canvas.width = options?.width ?? 320;
      canvas.height = options?.height ?? 180;
      const draw = canvas.getContext('2d');
      draw?.fillRect(0, 0, canvas.width, canvas.height);
      track.mediaStreamTrack = canvas.captureStream(options?.frameRate ?? 15).getVideoTracks()[0];
    }
  } catch {
    // Without media support the stand-in track still carries the room's bookkeeping.
  }
  // Processors run on the real media, as the SDK runs them on a local track.
  let audioContext: AudioContext | undefined;
  let processor: FakeProcessor | undefined;
  track.setAudioContext = (context) => {
    audioContext = context;
  };
  track.getProcessor = () => processor;
  track.stopProcessor = async () => {
    const running = processor;
    processor = undefined;
    await running?.destroy();
  };
  track.setProcessor = async (next) => {
    await track.stopProcessor!();
    if (!track.mediaStreamTrack) return;
    await next.init({ kind, track: track.mediaStreamTrack, audioContext });
    processor = next;
  };
  const attach = track.attach.bind(track);
  track.attach = (element?: HTMLMediaElement) => {
    const el = attach(element);
    if (track.mediaStreamTrack) el.srcObject = new MediaStream([track.mediaStreamTrack]);
    return el;
  };
  const stop = track.stop.bind(track);
  track.stop = () => {
    track.mediaStreamTrack?.stop();
    stop();
  };
  return track;
};

function sourceName(source: Track.Source): string {
  return Object.entries(SOURCES).find(([, value]) => value === source)?.[0] ?? String(source);
}

export class RelayLink implements RoomRelayLink {
  private socket: Socket | null = null;

  join(room: FakeRoom, url: string, token: string): Promise<void> {
    return new Promise((resolve, reject) => {
      const socket = io(url, { transports: ['websocket'], forceNew: true, reconnection: false, auth: { token } });
      this.socket = socket;
      socket.on('connect_error', (error) => reject(Object.assign(new Error(error.message), { reason: 0 })));
      socket.on('welcome', (payload: { participants?: PeerState[] }) => {
        for (const peer of payload.participants ?? []) this.apply(room, peer, true);
        resolve();
      });
      socket.on('joined', (peer: PeerState) => this.apply(room, peer, true));
      socket.on('state', (peer: PeerState) => this.apply(room, peer, false));
      socket.on('left', ({ identity }: { identity: string }) => room.removeParticipant(identity));
      socket.on('speakers', ({ identities }: { identities: string[] }) => room.setSpeakers(identities));
      socket.on('dropped', ({ reason }: { reason: number }) => {
        this.socket = null;
        room.dropConnection(reason);
      });
      socket.on('permissions', (grants: { canPublish?: boolean; canPublishSources?: string[] }) => void room.updateLocalPermissions(grants));
      socket.on('mutePublication', ({ source, muted }: { source: string; muted: boolean }) => void room.muteLocalSource(source, muted));
      socket.on('signalReconnect', () => {
        room.reconnect(true);
        setTimeout(() => room.reconnected(), 300);
      });
    });
  }

  /** Brings a remote participant in line with the state another page sent. */
  private apply(room: FakeRoom, peer: PeerState, join: boolean): void {
    let participant = room.participant(peer.identity);
    if (!participant) {
      participant = room.addParticipant(peer.identity, peer.name ?? peer.identity);
    } else if (join) {
      return;
    }
    const wanted = new Map((peer.publications ?? []).filter((p) => SOURCES[p.source]).map((p) => [SOURCES[p.source], p]));
    for (const publication of [...participant.trackPublications.values()]) {
      if (!wanted.has(publication.source)) room.unpublishRemote(peer.identity, publication.source);
    }
    for (const [source, state] of wanted) {
      if (!participant.getTrackPublication(source)) room.publishRemote(peer.identity, source, state);
      room.muteRemote(peer.identity, source, state.muted);
    }
    if (peer.metadata !== undefined && peer.metadata !== participant.metadata) room.setRemoteMetadata(peer.identity, peer.metadata);
  }

  publishLocal(room: FakeRoom): void {
    const local = room.localParticipant;
    const publications = [...local.trackPublications.values()].map((p) => {
      const settings = (p.track as FakeTrack).mediaStreamTrack?.getSettings?.() ?? {};
      return { source: sourceName(p.source), muted: p.isMuted, width: settings.width, height: settings.height, frameRate: settings.frameRate };
    });
    this.socket?.emit('state', { publications, metadata: local.metadata });
  }

  leave(): void {
    this.socket?.disconnect();
    this.socket = null;
  }
}

/** A fake room joined to the relay, with real media tracks of this page. */
export function relayRoom(options: unknown): FakeRoom {
  const room = new FakeRoom(options);
  room.relay = new RelayLink();
  room.makeTrack = browserTrackMaker;
  room.captureCheck = async (kind) => {
    const stream = await navigator.mediaDevices.getUserMedia(kind === 'audio' ? { audio: true } : { video: true });
    stream.getTracks().forEach((track) => track.stop());
  };
  return room;
}
