// The development media relay (only with VELMOR_DEV_MODE and VELMOR_MEDIA_URL=relay): test pages
// have no media server, so their rooms join this socket namespace instead and exchange room events
// (joins, leaves, publications and their mute state, metadata, speakers), never audio or video.
// Tokens are the ones voiceConnect signed and are verified like a media server would. One
// participant per identity: a second join drops the first with reason 2 (duplicate identity). A
// kicked or banned member is dropped with reason 4, and the development routes drop or
// signal-reconnect a participant on demand.
import { TokenVerifier } from "livekit-server-sdk";
import type { Server, Socket } from "socket.io";
import type { AppContext } from "../context.js";
import type { RealtimeHub } from "./hub.js";
import { MEDIA_RELAY_NAMESPACE, mediaKeys } from "./voice.js";

/** livekit-client's disconnect reasons the relay uses. */
const DUPLICATE_IDENTITY = 2;
const PARTICIPANT_REMOVED = 4;
const ROOM_DELETED = 5;

const ALL_SOURCES = ["microphone", "camera", "screen_share", "screen_share_audio"];

interface Peer {
  socket: Socket;
  identity: string;
  name: string;
  room: string;
  state: Record<string, unknown>;
  /** The sources this participant may publish (empty: none); from its token, then from rights changes. */
  sources: string[];
}

type Payload = Record<string, unknown>;
const isRecord = (value: unknown): value is Payload => typeof value === "object" && value !== null && !Array.isArray(value);

export class MediaRelay {
  private readonly peers = new Map<string, Peer>();

  constructor(private readonly io: Server) {}

  private roomPeers(room: string, except?: Peer): Peer[] {
    return [...this.peers.values()].filter((peer) => peer.room === room && peer !== except);
  }

  private describe(peer: Peer) {
    return { identity: peer.identity, name: peer.name, ...peer.state };
  }

  /** Ends a participant's connection with a disconnect reason. */
  drop(identity: string, reason: number): boolean {
    const peer = this.peers.get(identity);
    if (!peer) return false;
    this.leave(peer);
    peer.socket.emit("dropped", { reason });
    peer.socket.disconnect(true);
    return true;
  }

  dropRoom(room: string, reason: number): void {
    for (const peer of this.roomPeers(room)) this.drop(peer.identity, reason);
  }

  signalReconnect(identity: string): boolean {
    const peer = this.peers.get(identity);
    peer?.socket.emit("signalReconnect", {});
    return !!peer;
  }

  private broadcastState(peer: Peer): void {
    for (const other of this.roomPeers(peer.room, peer)) other.socket.emit("state", this.describe(peer));
  }

  private publications(peer: Peer): Payload[] {
    return Array.isArray(peer.state.publications) ? (peer.state.publications as Payload[]) : [];
  }

  /** New publish grants for a participant: it learns them, and publications they no longer allow end. */
  updatePermissions(identity: string, sources: string[]): boolean {
    const peer = this.peers.get(identity);
    if (!peer) return false;
    peer.sources = [...sources];
    peer.socket.emit("permissions", { canPublish: sources.length > 0, canPublishSources: peer.sources });
    peer.state = { ...peer.state, publications: this.publications(peer).filter((p) => peer.sources.includes(String(p.source))) };
    this.broadcastState(peer);
    return true;
  }

  /** Mutes (or unmutes) one of a participant's published sources on the server's side. */
  mutePublication(identity: string, source: string, muted: boolean): boolean {
    const peer = this.peers.get(identity);
    if (!peer) return false;
    peer.socket.emit("mutePublication", { source, muted });
    peer.state = { ...peer.state, publications: this.publications(peer).map((p) => (p.source === source ? { ...p, muted } : p)) };
    this.broadcastState(peer);
    return true;
  }

  /** The participant's grants, when it is connected (for tests through the development routes). */
  grantsOf(identity: string): string[] | null {
    return this.peers.get(identity)?.sources ?? null;
  }

  private leave(peer: Peer): void {
    if (this.peers.get(peer.identity) !== peer) return;
    this.peers.delete(peer.identity);
    for (const other of this.roomPeers(peer.room)) other.socket.emit("left", { identity: peer.identity });
  }

  attach(ctx: AppContext): void {
    const namespace = this.io.of(MEDIA_RELAY_NAMESPACE);
    namespace.use((socket, next) => {
      const token: unknown = socket.handshake.auth?.token;
      if (typeof token !== "string") return next(new Error("NOT_ALLOWED"));
      const { apiKey, apiSecret } = mediaKeys(ctx);
      new TokenVerifier(apiKey, apiSecret).verify(token).then(
        (claims) => {
          if (!claims.sub || !claims.video?.roomJoin || !claims.video.room) return next(new Error("NOT_ALLOWED"));
          socket.data.identity = claims.sub;
          socket.data.name = claims.name ?? claims.sub;
          socket.data.room = claims.video.room;
          const listed = (claims.video.canPublishSources ?? []).map(String);
          socket.data.sources = claims.video.canPublish === false ? [] : listed.length > 0 ? listed : ALL_SOURCES;
          next();
        },
        () => next(new Error("NOT_ALLOWED")),
      );
    });
    namespace.on("connection", (socket) => {
      const identity = socket.data.identity as string;
      if (this.peers.has(identity)) this.drop(identity, DUPLICATE_IDENTITY);
      const peer: Peer = { socket, identity, name: socket.data.name as string, room: socket.data.room as string, state: {}, sources: socket.data.sources as string[] };
      this.peers.set(identity, peer);
      socket.emit("welcome", { participants: this.roomPeers(peer.room, peer).map((p) => this.describe(p)) });
      for (const other of this.roomPeers(peer.room, peer)) other.socket.emit("joined", this.describe(peer));
      socket.on("state", (payload: unknown) => {
        if (!isRecord(payload) || this.peers.get(identity) !== peer) return;
        const publications = Array.isArray(payload.publications) ? payload.publications.slice(0, 8) : [];
        // Like a media server, the relay refuses publications the participant's grants do not allow.
        peer.state = { publications: publications.filter((p) => isRecord(p) && peer.sources.includes(String(p.source))), metadata: typeof payload.metadata === "string" ? payload.metadata.slice(0, 4096) : "" };
        this.broadcastState(peer);
      });
      socket.on("speakers", (payload: unknown) => {
        if (!isRecord(payload) || !Array.isArray(payload.identities)) return;
        for (const other of this.roomPeers(peer.room, peer)) other.socket.emit("speakers", { identities: payload.identities.slice(0, 50) });
      });
      socket.on("disconnect", () => this.leave(peer));
    });
  }

  /** Kicked and banned members leave their server's rooms; an ended call's room closes. */
  watch(hub: RealtimeHub): void {
    hub.onPublish((_userIds, event, payload) => {
      if ((event === "SERVER_MEMBER_KICK" || event === "SERVER_MEMBER_BAN" || event === "SERVER_MEMBER_REMOVE") && typeof payload.userId === "string") {
        this.drop(payload.userId, PARTICIPANT_REMOVED);
      }
      if ((event === "CALL_ENDED" || event === "CALL_END") && typeof payload.callId === "string") this.dropRoom(`call-${payload.callId}`, ROOM_DELETED);
    });
  }
}

const relays = new WeakMap<AppContext, MediaRelay>();

export function mediaRelayOf(ctx: AppContext): MediaRelay | undefined {
  return relays.get(ctx);
}

/** Serves the relay on the realtime server, in development mode with VELMOR_MEDIA_URL=relay only. */
export function attachMediaRelay(io: Server, ctx: AppContext, hub: RealtimeHub): void {
  if (!ctx.config.devMode || ctx.config.media.url !== "relay") return;
  const relay = new MediaRelay(io);
  relay.attach(ctx);
  relay.watch(hub);
  relays.set(ctx, relay);
}
