// The server guide: members read it (a guide switched off reads as no guide to those who cannot
// manage the server); members with MANAGE_SERVER write it, within its limits and with channels of
// this server only.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { recordAuditEntry } from "../domain/audit.js";
import { newId } from "../db/ids.js";
import { EMPTY_GUIDE, findGuide, saveGuide, type GuideResource } from "../domain/serverGuides.js";
import { serverAccess, serverChannels } from "../domain/servers.js";
import { badRequest, bodyOf, optionalText, type Fields } from "./input.js";

export const GUIDE_TITLE_MAX = 100;
export const GUIDE_BODY_MAX = 2000;
export const GUIDE_RESOURCES_MAX = 30;
export const RESOURCE_TITLE_MAX = 100;
export const RESOURCE_DESCRIPTION_MAX = 300;
const EMOJI_MAX = 64;

type ServerParams = { Params: { serverId: string } };

function readResources(body: Fields, channelIds: Set<string>, now: number): GuideResource[] {
  const raw = body.resources ?? [];
  if (!Array.isArray(raw)) throw badRequest('"resources" must be a list.');
  if (raw.length > GUIDE_RESOURCES_MAX) throw badRequest(`A guide lists at most ${GUIDE_RESOURCES_MAX} channels.`);
  return raw.map((entry: unknown, index) => {
    if (typeof entry !== "object" || entry === null || Array.isArray(entry)) throw badRequest(`"resources[${index}]" must be an object.`);
    const fields = entry as Fields;
    const channelId = optionalText(fields, "channel_id", 64) ?? "";
    if (channelId !== "" && !channelIds.has(channelId)) throw badRequest(`"resources[${index}].channel_id" is not a channel of this server.`);
    return {
      id: newId(now),
      channel_id: channelId,
      title: (optionalText(fields, "title", RESOURCE_TITLE_MAX) ?? "").trim(),
      description: (optionalText(fields, "description", RESOURCE_DESCRIPTION_MAX) ?? "").trim(),
      emoji: optionalText(fields, "emoji", EMOJI_MAX) ?? "",
    };
  });
}

export function serverGuideRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.get<ServerParams>("/api/servers/:serverId/guide", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    const guide = findGuide(db, access.server.id);
    if (guide.exists && !guide.enabled && !access.can("MANAGE_SERVER")) return { success: true, guide: { ...EMPTY_GUIDE, resources: [] } };
    return { success: true, guide };
  });

  app.put<ServerParams>("/api/servers/:serverId/guide", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_SERVER");
    const body = bodyOf(request);
    if (body.enabled !== undefined && typeof body.enabled !== "boolean") throw badRequest('"enabled" must be true or false.');
    const now = Date.now();
    const channelIds = new Set(serverChannels(db, access.server.id).map((channel) => channel.id));
    const guide = {
      enabled: body.enabled !== false,
      welcome_title: (optionalText(body, "welcome_title", GUIDE_TITLE_MAX) ?? "").trim(),
      welcome_body: optionalText(body, "welcome_body", GUIDE_BODY_MAX) ?? "",
      resources: readResources(body, channelIds, now),
    };
    const before = findGuide(db, access.server.id);
    saveGuide(db, access.server.id, guide, userId, now);
    recordAuditEntry(
      db,
      {
        serverId: access.server.id,
        actorId: userId,
        action: "server_guide_update",
        targetType: "server",
        targetId: access.server.id,
        targetName: access.server.name,
        changes: before.enabled !== guide.enabled ? [{ key: "enabled", old_value: before.exists ? before.enabled : null, new_value: guide.enabled }] : [],
      },
      now,
    );
    return { success: true, guide: findGuide(db, access.server.id) };
  });
}
