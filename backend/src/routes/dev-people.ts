// Development only: fills a server with members in one step (registering hundreds of accounts over
// REST is slow), for tests and benchmarks of the member list, and seats members in a voice or video
// channel by the back end's voice-state records until real voice connections exist. The caller must
// be a member of the server; seeded accounts cannot sign in (they have no usable password).
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { seedMembers } from "../domain/seed.js";
import { findChannel, isMember, notFound, serverAccess } from "../domain/servers.js";
import { setVoiceChannel, VOICE_KINDS, voiceStateOf, voiceStateRecord } from "../domain/voiceStates.js";
import { badRequest, bodyOf, optionalText } from "./input.js";
import { optionalInteger, optionalTextList, requiredId } from "./server-input.js";

const MAX_SEEDED_MEMBERS = 5000;

export function devPeopleRoutes(app: FastifyInstance, ctx: AppContext): void {
  if (!ctx.config.devMode) return;
  const { db } = ctx;

  app.post("/api/dev/seed-members", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const serverId = requiredId(body, "serverId");
    serverAccess(db, serverId, userId);
    const count = optionalInteger(body, "count", 1, MAX_SEEDED_MEMBERS) ?? 100;
    const prefix = (optionalText(body, "namePrefix", 40) ?? "Member").trim() || "Member";
    const now = Date.now();
    const ids = seedMembers(db, serverId, count, prefix, now);
    return { success: true, userIds: ids };
  });

  app.post("/api/dev/voice-states", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const serverId = requiredId(body, "serverId");
    serverAccess(db, serverId, userId);
    const channel = findChannel(db, requiredId(body, "channelId"));
    if (!channel || channel.server_id !== serverId) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
    if (!VOICE_KINDS.has(channel.type)) throw badRequest("Only voice and video channels hold voice states.");
    const userIds = optionalTextList(body, "userIds", 100, 64) ?? [];
    for (const id of userIds) if (!isMember(db, serverId, id)) throw badRequest(`User ${id} is not a member of this server.`);
    const now = Date.now();
    db.transaction(() => userIds.forEach((id) => setVoiceChannel(db, id, serverId, channel.id, now))).immediate();
    for (const id of userIds) ctx.events.publishToServer(serverId, "VOICE_STATE_UPDATE", voiceStateRecord(voiceStateOf(db, id)!));
    return { success: true };
  });
}
