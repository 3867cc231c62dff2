// Voice moderation and the back end's side of voice rights. A moderator's "serverMuteUser" and
// "serverDeafenUser" set the flag on the target's voice state (MUTE_MEMBERS or MANAGE_CHANNELS,
// DEAFEN_MEMBERS or MANAGE_CHANNELS, in the channel the target sits in), else the sender gets
// "adminActionError"; a server mute also mutes the target's microphone in the media room. When
// the rights of a server change, everyone in its voice channels is checked again: without CONNECT
// (or VIEW_CHANNELS) the voice state ends and the room drops them; changed publish rights reach
// the media room and the user as "CALL_PERMISSION_UPDATE".
import { RoomServiceClient, TrackSource } from "livekit-server-sdk";
import type { Socket } from "socket.io";
import type { AppContext } from "../context.js";
import { findChannel, isMember, serverAccess } from "../domain/servers.js";
import { fullServerVoiceStates, fullVoiceStateOf, setModeratorFlag } from "../domain/voiceStates.js";
import type { RealtimeHub } from "./hub.js";
import { mediaRelayOf } from "./mediaRelay.js";
import { leaveVoice, mediaKeys, publishState } from "./voice.js";
import { grantKey, grantsOf } from "./voiceGrants.js";

type Payload = Record<string, unknown>;
const isRecord = (value: unknown): value is Payload => typeof value === "object" && value !== null && !Array.isArray(value);

/** livekit-client's reason for a participant the server removed. */
const PARTICIPANT_REMOVED = 4;

const SOURCE_NAMES: Record<string, string> = {
  [TrackSource.MICROPHONE]: "microphone",
  [TrackSource.CAMERA]: "camera",
  [TrackSource.SCREEN_SHARE]: "screen_share",
  [TrackSource.SCREEN_SHARE_AUDIO]: "screen_share_audio",
};

/** What the back end asks of the media room holding a user (the relay in development, else the media server). */
interface MediaRooms {
  updatePermissions(room: string, identity: string, sources: TrackSource[]): Promise<void>;
  muteMicrophone(room: string, identity: string, muted: boolean): Promise<void>;
  remove(room: string, identity: string): Promise<void>;
}

function mediaRooms(ctx: AppContext): MediaRooms | null {
  const relay = mediaRelayOf(ctx);
  if (relay) {
    return {
      updatePermissions: async (_room, identity, sources) => void relay.updatePermissions(identity, sources.map((s) => SOURCE_NAMES[s] ?? String(s))),
      muteMicrophone: async (_room, identity, muted) => void relay.mutePublication(identity, "microphone", muted),
      remove: async (_room, identity) => void relay.drop(identity, PARTICIPANT_REMOVED),
    };
  }
  const url = ctx.config.media.url;
  if (!url || url === "relay") return null;
  const { apiKey, apiSecret } = mediaKeys(ctx);
  const service = new RoomServiceClient(url.replace(/^ws/, "http"), apiKey, apiSecret);
  return {
    updatePermissions: async (room, identity, sources) => {
      await service.updateParticipant(room, identity, undefined, { canSubscribe: true, canPublish: sources.length > 0, canPublishData: true, canUpdateMetadata: true, canPublishSources: sources });
    },
    muteMicrophone: async (room, identity, muted) => {
      const participant = await service.getParticipant(room, identity);
      for (const track of participant.tracks) {
        if (track.source === TrackSource.MICROPHONE) await service.mutePublishedTrack(room, identity, track.sid, muted);
      }
    },
    remove: async (room, identity) => {
      await service.removeParticipant(room, identity);
    },
  };
}

function sourcesFor(ctx: AppContext, serverId: string, channelId: string, userId: string): TrackSource[] | null {
  const access = serverAccess(ctx.db, serverId, userId);
  if (!isMember(ctx.db, serverId, userId) || !access.can("VIEW_CHANNELS", channelId) || !access.can("CONNECT", channelId)) return null;
  const sources: TrackSource[] = [];
  if (access.can("SPEAK", channelId)) sources.push(TrackSource.MICROPHONE);
  if (access.can("USE_CAMERA", channelId)) sources.push(TrackSource.CAMERA);
  if (access.can("SCREEN_SHARE", channelId)) sources.push(TrackSource.SCREEN_SHARE, TrackSource.SCREEN_SHARE_AUDIO);
  return sources;
}

function mediaFailure(ctx: AppContext, what: string) {
  return (error: unknown) => ctx.realtime?.log.warn({ err: error }, `media room: ${what} failed`);
}

/** Checks everyone in the server's voice channels against the server's current rights. */
export function recheckVoiceRights(ctx: AppContext, serverId: string): void {
  const rooms = mediaRooms(ctx);
  for (const row of fullServerVoiceStates(ctx.db, serverId)) {
    const room = `call-${row.channel_id}`;
    const sources = findChannel(ctx.db, row.channel_id) ? sourcesFor(ctx, serverId, row.channel_id, row.user_id) : null;
    if (!sources) {
      grantsOf(ctx).delete(row.user_id);
      leaveVoice(ctx, row.user_id);
      void rooms?.remove(room, row.user_id).catch(mediaFailure(ctx, "remove"));
      continue;
    }
    const key = grantKey(sources);
    if (grantsOf(ctx).get(row.user_id) === key) continue;
    grantsOf(ctx).set(row.user_id, key);
    void rooms?.updatePermissions(room, row.user_id, sources).catch(mediaFailure(ctx, "permission update"));
    ctx.events.publish([row.user_id], "CALL_PERMISSION_UPDATE", {
      callId: row.channel_id,
      serverId,
      channelId: row.channel_id,
      canSpeak: sources.includes(TrackSource.MICROPHONE),
      canVideo: sources.includes(TrackSource.CAMERA),
      canScreen: sources.includes(TrackSource.SCREEN_SHARE),
    });
  }
}

/** Rights changes arrive as "PERMISSION_UPDATE" (one per member): each server is checked once per turn. */
export function watchVoiceRights(ctx: AppContext, hub: RealtimeHub): void {
  const pending = new Set<string>();
  hub.onPublish((_userIds, event, payload) => {
    if (event !== "PERMISSION_UPDATE" || typeof payload.serverId !== "string" || pending.has(payload.serverId)) return;
    const serverId = payload.serverId;
    pending.add(serverId);
    setImmediate(() => {
      pending.delete(serverId);
      try {
        recheckVoiceRights(ctx, serverId);
      } catch (error) {
        hub.log.error({ err: error, serverId }, "voice rights check failed");
      }
    });
  });
}

const MODERATION = {
  serverMuteUser: { flag: "serverMute", value: "muted", rights: ["MUTE_MEMBERS", "MANAGE_CHANNELS"] },
  serverDeafenUser: { flag: "serverDeaf", value: "deafened", rights: ["DEAFEN_MEMBERS", "MANAGE_CHANNELS"] },
} as const;

/** The per-socket moderator events (a realtime module). */
export function registerVoiceModerationEvents(socket: Socket, ctx: AppContext): void {
  const hub = ctx.realtime!;
  for (const [event, rule] of Object.entries(MODERATION)) {
    socket.on(event, async (raw: unknown, ...rest: unknown[]) => {
      // A sender that asks for an acknowledgement gets the outcome there too.
      const ack = typeof rest.at(-1) === "function" ? (rest.at(-1) as (answer: Record<string, unknown>) => void) : undefined;
      const conn = hub.connectionOf(socket);
      if (!conn?.userId) return;
      const refuse = (error: string) => {
        hub.sendDirect(conn, "adminActionError", { event, error });
        ack?.({ success: false, error });
      };
      try {
        const p = isRecord(raw) ? raw : {};
        const { targetUserId, serverId, channelId } = p;
        const value = p[rule.value];
        if (typeof targetUserId !== "string" || typeof serverId !== "string" || typeof channelId !== "string" || typeof value !== "boolean") {
          return refuse("That moderation request is incomplete.");
        }
        const channel = findChannel(ctx.db, channelId);
        if (!channel || channel.server_id !== serverId || !isMember(ctx.db, serverId, conn.userId)) return refuse("You do not have permission to do that.");
        const access = serverAccess(ctx.db, serverId, conn.userId);
        if (!rule.rights.some((right) => access.can(right, channelId))) return refuse("You do not have permission to do that.");
        const state = fullVoiceStateOf(ctx.db, targetUserId);
        if (!state || state.channel_id !== channelId) return refuse("That member is not in this voice channel.");
        const row = setModeratorFlag(ctx.db, targetUserId, rule.flag, value, Date.now());
        if (!row) return refuse("That member is not in this voice channel.");
        publishState(ctx, row);
        // A server mute also mutes the published microphone; lifting it leaves the unmute to the user's client.
        if (rule.flag === "serverMute" && value) {
          void mediaRooms(ctx)?.muteMicrophone(`call-${channelId}`, targetUserId, true).catch(mediaFailure(ctx, "mute"));
        }
        ack?.({ success: true });
      } catch (error) {
        hub.log.error({ err: error, event }, "voice moderation failed");
        refuse("That moderation action didn't go through");
      }
    });
  }
}
