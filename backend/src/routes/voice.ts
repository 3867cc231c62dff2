// Voice moderation: moving a member from one voice or video channel of a server to another. The
// mover needs MOVE_MEMBERS in both channels; the member must sit in the source channel by the
// server's own voice-state records. The server's members learn the new place.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { findChannel, notFound, serverAccess } from "../domain/servers.js";
import { setVoiceChannel, VOICE_KINDS, voiceStateOf, voiceStateRecord } from "../domain/voiceStates.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf } from "./input.js";
import { requiredId } from "./server-input.js";

export function voiceRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

  app.post("/move_member", { preHandler: requireAuth(ctx, { bodyUserIdIsTarget: true }) }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const serverId = requiredId(body, "server_id", "serverId");
    const targetId = requiredId(body, "user_id", "userId");
    const fromId = requiredId(body, "from_channel_id", "fromChannelId");
    const toId = requiredId(body, "to_channel_id", "toChannelId");
    const access = serverAccess(db, serverId, userId);
    const from = findChannel(db, fromId);
    const to = findChannel(db, toId);
    if (!from || from.server_id !== serverId || !to || to.server_id !== serverId) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
    if (!VOICE_KINDS.has(from.type) || !VOICE_KINDS.has(to.type)) throw badRequest("Members can only be moved between voice channels.");
    access.require("MOVE_MEMBERS", from.id);
    access.require("MOVE_MEMBERS", to.id);
    if (from.id === to.id) throw badRequest("The member is already in that channel.");
    const state = voiceStateOf(db, targetId);
    if (!state || state.channel_id !== from.id) throw new HttpError(404, "NOT_IN_CHANNEL", "That member is not in the channel.");
    setVoiceChannel(db, targetId, serverId, to.id, Date.now());
    const moved = voiceStateRecord(voiceStateOf(db, targetId)!);
    ctx.events.publishToServer(serverId, "VOICE_STATE_UPDATE", { ...moved, previousChannelId: from.id });
    // The moved user's client joins the new channel itself, keeping a moderator's mute and deafen.
    ctx.events.publish([targetId], "VOICE_CHANNEL_MOVE", {
      serverId,
      fromChannelId: from.id,
      fromCallId: from.id,
      toChannelId: to.id,
      toCallId: to.id,
      toChannelName: to.name,
      serverMute: moved.serverMute,
      serverDeaf: moved.serverDeaf,
    });
    return { success: true, userId: targetId, channelId: to.id };
  });
}
