// Voice signalling on the realtime socket. "voiceConnect" turns a call id into media-server
// credentials ("VOICE_SERVER_UPDATE") or a refusal ("voiceError"); "voiceDisconnect" leaves;
// "voiceStateUpdate" sets the user's own media flags (never a moderator's); "requestVoiceStates"
// answers "VOICE_STATE_SYNC" for a server the user belongs to; "voiceForceReset" clears whatever
// the server holds for the user; "voiceConnectionConfirmed" is the client's note that the media
// room connected. Every change of a voice state reaches the server's members as
// "VOICE_STATE_UPDATE" with a rising `version`. A state whose socket dropped is removed after a
// grace time unless a new connection took it over (a reload rejoins within it).
import { regionFor } from "./voiceRegions.js";
import { randomUUID } from "node:crypto";
import { AccessToken, TrackSource } from "livekit-server-sdk";
import type { Socket } from "socket.io";
import { loadOrCreateKeyFile } from "../auth/keys.js";
import type { AppContext } from "../context.js";
import { findCall } from "../domain/calls.js";
import { memberLook, findChannel, findServer, isMember, serverAccess } from "../domain/servers.js";
import { shownName } from "../domain/messages.js";
import { userSummary } from "../domain/profiles.js";
import {
  channelVoiceCount,
  connectVoice,
  fullServerVoiceStates,
  fullVoiceStateOf,
  fullVoiceStateRecord,
  removeVoiceState,
  updateSelfFlags,
  VOICE_KINDS,
  type FullVoiceStateRow,
  type VoiceFlags,
} from "../domain/voiceStates.js";
import type { Connection, RealtimeHub } from "./hub.js";
import { rememberVoiceGrants } from "./voiceGrants.js";

/** Where the development media relay listens on the realtime server. */
export const MEDIA_RELAY_NAMESPACE = "/media-relay";

type Payload = Record<string, unknown>;
type Ack = (answer: unknown) => void;

const isRecord = (value: unknown): value is Payload => typeof value === "object" && value !== null && !Array.isArray(value);

/** Media tokens live this long; a client asks again for every join and reconnect. */
const MEDIA_TOKEN_TTL = "6h";

export const MEDIA_API_KEY_FILE = "media-api-key";
export const MEDIA_API_SECRET_FILE = "media-api-secret";


class VoiceRefusal extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

interface DirectState {
  callId: string;
  users: string[];
  flags: VoiceFlags;
  version: number;
  connectionId: string;
}

function publishDirect(ctx: AppContext, userId: string, state: DirectState, removed = false): void {
  ctx.events.publish(state.users, "VOICE_STATE_UPDATE", {
    userId,
    callId: state.callId,
    ...(removed ? { _remove: true } : { ...state.flags, serverMute: false, serverDeaf: false }),
    version: state.version,
    timestamp: Date.now(),
  });
}

interface VoiceSide {
  keys: { apiKey: string; apiSecret: string } | null;
  /** Voice presence in direct calls (kept in memory: it lives only as long as the call's connections). */
  direct: Map<string, DirectState>;
  /** User id to the socket that holds the user's voice connection. */
  holders: Map<string, { socket: Socket; connectionId: string }>;
  graceTimers: Map<string, NodeJS.Timeout>;
}

const sides = new WeakMap<AppContext, VoiceSide>();

function sideOf(ctx: AppContext): VoiceSide {
  let side = sides.get(ctx);
  if (!side) sides.set(ctx, (side = { keys: null, direct: new Map(), holders: new Map(), graceTimers: new Map() }));
  return side;
}

/** The key pair that signs media tokens: from the settings, else generated into the data folder. */
export function mediaKeys(ctx: AppContext): { apiKey: string; apiSecret: string } {
  const side = sideOf(ctx);
  if (!side.keys) {
    const { media, dataDir } = ctx.config;
    side.keys = {
      apiKey: media.apiKey ?? loadOrCreateKeyFile(dataDir, MEDIA_API_KEY_FILE, () => {}),
      apiSecret: media.apiSecret ?? loadOrCreateKeyFile(dataDir, MEDIA_API_SECRET_FILE, () => {}),
    };
  }
  return side.keys;
}

const flagsOf = (p: Payload): VoiceFlags => ({
  selfMute: p.selfMute === true,
  selfDeaf: p.selfDeaf === true,
  selfVideo: p.selfVideo === true,
  selfStream: p.selfStream === true,
});

/** The place of a server-channel call the user may connect to, or a refusal. */
type Place = { serverId: string; channelId: string; sources: TrackSource[] } | { serverId: null; channelId: null; sources: TrackSource[]; users: string[] };

function channelPlace(ctx: AppContext, userId: string, callId: string, serverId: unknown): Place {
  const { db } = ctx;
  const channel = findChannel(db, callId);
  const denied = () => new VoiceRefusal("VOICE_PERMISSION_DENIED", "You do not have permission to join this voice channel.");
  if (!channel && (serverId === undefined || serverId === null || serverId === "")) {
    // A direct call: only its two users, while it is open.
    const call = findCall(db, callId);
    if (!call || call.status === "ended" || (call.initiator_id !== userId && call.recipient_id !== userId)) {
      throw new VoiceRefusal("VOICE_INVALID_CALL", "This call does not exist.");
    }
    return { serverId: null, channelId: null, sources: [TrackSource.MICROPHONE, TrackSource.CAMERA, TrackSource.SCREEN_SHARE, TrackSource.SCREEN_SHARE_AUDIO], users: [call.initiator_id, call.recipient_id] };
  }
  if (!channel || (typeof serverId === "string" && serverId !== "" && serverId !== channel.server_id)) {
    throw new VoiceRefusal("VOICE_INVALID_CALL", "This call does not exist.");
  }
  if (!findServer(db, channel.server_id) || !isMember(db, channel.server_id, userId) || !VOICE_KINDS.has(channel.type)) throw denied();
  const access = serverAccess(db, channel.server_id, userId);
  if (!access.can("VIEW_CHANNELS", channel.id) || !access.can("CONNECT", channel.id)) throw denied();
  if (channel.user_limit > 0 && channelVoiceCount(db, channel.id, userId) >= channel.user_limit) {
    throw new VoiceRefusal("VOICE_CHANNEL_FULL", "This voice channel is full.");
  }
  const sources: TrackSource[] = [];
  if (access.can("SPEAK", channel.id)) sources.push(TrackSource.MICROPHONE);
  if (access.can("USE_CAMERA", channel.id)) sources.push(TrackSource.CAMERA);
  if (access.can("SCREEN_SHARE", channel.id)) sources.push(TrackSource.SCREEN_SHARE, TrackSource.SCREEN_SHARE_AUDIO);
  return { serverId: channel.server_id, channelId: channel.id, sources };
}

/** A media token for `userId` in the room of `callId`, publishing only `sources`. */
export async function mediaToken(ctx: AppContext, userId: string, callId: string, sources: TrackSource[]): Promise<string> {
  const { apiKey, apiSecret } = mediaKeys(ctx);
  const token = new AccessToken(apiKey, apiSecret, { identity: userId, name: userSummary(ctx.db, userId).name, ttl: MEDIA_TOKEN_TTL });
  token.addGrant({
    roomJoin: true,
    room: `call-${callId}`,
    canSubscribe: true,
    canPublish: sources.length > 0,
    canPublishData: true,
    canUpdateOwnMetadata: true,
    canPublishSources: sources,
  });
  return token.toJwt();
}

/** The record the server's members get; names come from the server's own records. */
function publicRecord(ctx: AppContext, row: FullVoiceStateRow) {
  const member = memberLook(ctx.db, row.server_id, row.user_id);
  const user = userSummary(ctx.db, row.user_id);
  return {
    ...fullVoiceStateRecord(row),
    userName: user.name,
    nickname: member ? shownName(member) : user.name,
    avatarUrl: user.avatarUrl || null,
  };
}

export function publishState(ctx: AppContext, row: FullVoiceStateRow): void {
  ctx.events.publishToServer(row.server_id, "VOICE_STATE_UPDATE", publicRecord(ctx, row));
}

function publishRemoval(ctx: AppContext, row: FullVoiceStateRow): void {
  ctx.events.publishToServer(row.server_id, "VOICE_STATE_UPDATE", {
    userId: row.user_id,
    serverId: row.server_id,
    channelId: row.channel_id,
    callId: row.channel_id,
    _remove: true,
    version: row.version + 1,
    timestamp: Date.now(),
  });
}

/** Takes the user out of voice (when `connectionId` is given, only that connection's state). */
export function leaveVoice(ctx: AppContext, userId: string, connectionId?: string | null): FullVoiceStateRow | { channel_id: string } | null {
  const side = sideOf(ctx);
  const direct = side.direct.get(userId);
  if (direct && (!connectionId || direct.connectionId === connectionId)) {
    side.direct.delete(userId);
    side.holders.delete(userId);
    publishDirect(ctx, userId, { ...direct, version: direct.version + 1 }, true);
    return { channel_id: direct.callId };
  }
  const row = fullVoiceStateOf(ctx.db, userId);
  if (!row) return null;
  if (connectionId && row.connection_id && row.connection_id !== connectionId) return null;
  removeVoiceState(ctx.db, userId);
  side.holders.delete(userId);
  const timer = side.graceTimers.get(userId);
  if (timer) clearTimeout(timer);
  side.graceTimers.delete(userId);
  publishRemoval(ctx, row);
  return row;
}

/** Ends the voice states of a direct call that ended, so neither user stays listed in it. */
export function endDirectVoiceStates(ctx: AppContext, callId: string): void {
  for (const [userId, state] of sideOf(ctx).direct) if (state.callId === callId) leaveVoice(ctx, userId);
}

/** An ended direct call takes its voice states along (after its end went out). */
export function watchDirectCallEnds(ctx: AppContext, hub: RealtimeHub): void {
  hub.onPublish((_userIds, event, payload) => {
    if ((event === "CALL_ENDED" || event === "CALL_END") && typeof payload.callId === "string") {
      const callId = payload.callId;
      setImmediate(() => endDirectVoiceStates(ctx, callId));
    }
  });
}

/** The server's voice states: channel id to user id to record. */
export function voiceStateSync(ctx: AppContext, serverId: string) {
  const states: Record<string, Record<string, unknown>> = {};
  for (const row of fullServerVoiceStates(ctx.db, serverId)) (states[row.channel_id] ??= {})[row.user_id] = publicRecord(ctx, row);
  return { serverId, states };
}

/** The media URL a client connects to; the development relay lives on this back end's own address. */
function mediaEndpoint(ctx: AppContext, socket: Socket): string {
  const url = ctx.config.media.url!;
  if (url !== "relay") return url;
  const host = socket.handshake.headers.host ?? `${ctx.config.host}:${ctx.config.port}`;
  return `http://${host}${MEDIA_RELAY_NAMESPACE}`;
}

/** The per-socket handlers (a realtime module). */
export function registerVoiceEvents(socket: Socket, ctx: AppContext): void {
  const hub = ctx.realtime!;
  const side = sideOf(ctx);

  const on = (event: string, run: (conn: Connection, payload: Payload) => Promise<Payload | void> | Payload | void) =>
    socket.on(event, async (payload: unknown, ...rest: unknown[]) => {
      const ack = typeof rest.at(-1) === "function" ? (rest.at(-1) as Ack) : undefined;
      const conn = hub.connectionOf(socket);
      if (!conn?.userId) return;
      try {
        const answer = await run(conn, isRecord(payload) ? payload : {});
        ack?.({ success: true, ...answer });
      } catch (error) {
        const refusal = error instanceof VoiceRefusal ? error : null;
        if (!refusal) hub.log.error({ err: error, event }, "voice event failed");
        const code = refusal?.code ?? "VOICE_UNKNOWN_ERROR";
        const message = refusal?.message ?? "The voice event could not be handled.";
        if (ack) ack({ success: false, error: code, message });
        else socket.emit(event === "voiceConnect" ? "voiceError" : "error", { event, callId: isRecord(payload) ? payload.callId : undefined, code, error: code, message });
      }
    });

  on("voiceConnect", async (conn, p) => {
    const userId = conn.userId!;
    const callId = typeof p.callId === "string" && p.callId !== "" && p.callId.length <= 64 ? p.callId : null;
    if (!ctx.config.media.url) throw new VoiceRefusal("VOICE_NO_SERVER", "Calls need a media server, and this server has none configured.");
    if (!callId) throw new VoiceRefusal("VOICE_INVALID_CALL", "This call does not exist.");
    const place = channelPlace(ctx, userId, callId, p.serverId);
    const token = await mediaToken(ctx, userId, callId, place.sources);
    if (!hub.isOpen(conn)) return;
    // Checked again after the token was signed: nothing may have changed the channel meanwhile.
    const recheck = channelPlace(ctx, userId, callId, p.serverId);
    if (recheck.serverId === null) {
      const connectionId = randomUUID();
      const previousDm = side.direct.get(userId);
      const state = { callId, users: recheck.users, flags: flagsOf(p), version: (previousDm?.version ?? 0) + 1, connectionId };
      side.direct.set(userId, state);
      side.holders.set(userId, { socket, connectionId });
      hub.sendDirect(conn, "VOICE_SERVER_UPDATE", { callId, token, endpoint: mediaEndpoint(ctx, socket), connectionId, region: regionFor(ctx, userId) });
      publishDirect(ctx, userId, state);
      return { callId, connectionId };
    }
    const previous = fullVoiceStateOf(ctx.db, userId);
    const connectionId = randomUUID();
    const row = connectVoice(ctx.db, userId, recheck.serverId, recheck.channelId, connectionId, flagsOf(p), Date.now());
    rememberVoiceGrants(ctx, userId, recheck.sources);
    if (previous && previous.server_id !== row.server_id) publishRemoval(ctx, previous);
    const timer = side.graceTimers.get(userId);
    if (timer) clearTimeout(timer);
    side.graceTimers.delete(userId);
    side.holders.set(userId, { socket, connectionId });
    hub.sendDirect(conn, "VOICE_SERVER_UPDATE", { callId, token, endpoint: mediaEndpoint(ctx, socket), connectionId, region: regionFor(ctx, userId) });
    publishState(ctx, row);
    return { callId, connectionId };
  });

  on("voiceDisconnect", (conn, p) => {
    const direct = side.direct.get(conn.userId!);
    if (direct && (typeof p.callId !== "string" || p.callId === direct.callId)) {
      leaveVoice(ctx, conn.userId!, typeof p.connectionId === "string" ? p.connectionId : null);
      return;
    }
    const row = fullVoiceStateOf(ctx.db, conn.userId!);
    if (!row) return;
    if (typeof p.callId === "string" && p.callId !== row.channel_id) return;
    leaveVoice(ctx, conn.userId!, typeof p.connectionId === "string" ? p.connectionId : null);
  });

  on("voiceStateUpdate", (conn, p) => {
    const flags: Partial<VoiceFlags> = {};
    for (const name of ["selfMute", "selfDeaf", "selfVideo", "selfStream"] as const) if (typeof p[name] === "boolean") flags[name] = p[name];
    const direct = side.direct.get(conn.userId!);
    if (direct && (typeof p.callId !== "string" || p.callId === direct.callId)) {
      direct.flags = { ...direct.flags, ...flags };
      direct.version += 1;
      publishDirect(ctx, conn.userId!, direct);
      return;
    }
    const current = fullVoiceStateOf(ctx.db, conn.userId!);
    if (!current || (typeof p.callId === "string" && p.callId !== current.channel_id)) return;
    const row = updateSelfFlags(ctx.db, conn.userId!, flags, Date.now());
    if (row) publishState(ctx, row);
  });

  on("requestVoiceStates", (conn, p) => {
    const serverId = typeof p.serverId === "string" ? p.serverId : "";
    if (!serverId || !hub.isServerMember(serverId, conn.userId!)) throw new VoiceRefusal("NOT_A_MEMBER", "You are not a member of that server.");
    hub.sendDirect(conn, "VOICE_STATE_SYNC", voiceStateSync(ctx, serverId));
  });

  on("voiceForceReset", (conn) => {
    const row = leaveVoice(ctx, conn.userId!);
    return { ok: true, cleared: row ? [row.channel_id] : [] };
  });

  on("voiceConnectionConfirmed", () => {});

  socket.on("disconnect", () => {
    for (const [userId, holder] of side.holders) {
      if (holder.socket !== socket) continue;
      const { connectionId } = holder;
      const timer = setTimeout(() => {
        side.graceTimers.delete(userId);
        if (side.holders.get(userId)?.connectionId === connectionId) leaveVoice(ctx, userId, connectionId);
      }, ctx.config.media.disconnectGraceMs);
      timer.unref();
      side.graceTimers.set(userId, timer);
    }
  });
}
