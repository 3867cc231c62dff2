// A server's automatic moderation: reading and replacing its configuration and reading the log of
// what it caught (both with the right to manage the server). The check itself runs on every send
// (checkAutomod below, called by the messages family).
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { auditChanges, recordAuditEntry } from "../domain/audit.js";
import {
  AUTOMOD_DEFAULTS,
  automodConfig,
  automodLogPage,
  automodVerdict,
  recordAutomodHit,
  storeAutomodConfig,
  type AutomodConfig,
} from "../domain/automod.js";
import { publishCreated } from "../domain/messageEvents.js";
import { storeChannelMessage } from "../domain/messageWrites.js";
import { messageRecord } from "../domain/messages.js";
import { findChannel, serverAccess, type ChannelRow, type ServerAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, queryOf, type Fields } from "./input.js";
import { optionalInteger } from "./server-input.js";

const WORDS_MAX = 500;
const WORD_LENGTH_MAX = 100;
const IDS_MAX = 250;

function idList(body: Fields, name: string): string[] {
  const value = body[name];
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value) || value.length > IDS_MAX || value.some((id) => typeof id !== "string" || id.length === 0 || id.length > 64)) {
    throw badRequest(`"${name}" must be a list of at most ${IDS_MAX} ids.`);
  }
  return [...new Set(value as string[])];
}

function flag(body: Fields, name: keyof AutomodConfig): boolean {
  const value = body[name];
  if (value === undefined || value === null) return AUTOMOD_DEFAULTS[name] as boolean;
  if (typeof value !== "boolean") throw badRequest(`"${name}" must be true or false.`);
  return value;
}

/** The whole configuration a PUT sends; missing fields take their defaults. */
function configOf(db: AppContext["db"], access: ServerAccess, body: Fields): AutomodConfig {
  const words = body.blocked_words ?? [];
  if (!Array.isArray(words) || words.length > WORDS_MAX || words.some((word) => typeof word !== "string" || word.length > WORD_LENGTH_MAX)) {
    throw badRequest(`"blocked_words" must be a list of at most ${WORDS_MAX} words of up to ${WORD_LENGTH_MAX} characters.`);
  }
  const action = body.action ?? "block";
  if (action !== "block" && action !== "log") throw badRequest('"action" must be "block" or "log".');
  const serverId = access.server.id;
  const exemptChannels = idList(body, "exempt_channels");
  const exemptRoles = idList(body, "exempt_roles");
  const roles = new Set(access.data.roles.map((role) => role.id));
  if (exemptRoles.some((id) => !roles.has(id))) throw badRequest('"exempt_roles" names a role that is not in this server.');
  if (exemptChannels.some((id) => findChannel(db, id)?.server_id !== serverId)) {
    throw badRequest('"exempt_channels" names a channel that is not in this server.');
  }
  const logChannel = typeof body.log_channel_id === "string" ? body.log_channel_id.trim() : "";
  if (body.log_channel_id !== undefined && body.log_channel_id !== null && typeof body.log_channel_id !== "string") {
    throw badRequest('"log_channel_id" must be a channel id or empty.');
  }
  if (logChannel && findChannel(db, logChannel)?.server_id !== serverId) {
    throw badRequest('"log_channel_id" is not a channel of this server.');
  }
  return {
    enabled: flag(body, "enabled"),
    blocked_words: [...new Set((words as string[]).map((word) => word.trim()).filter(Boolean))],
    spam_detection_enabled: flag(body, "spam_detection_enabled"),
    url_filter_enabled: flag(body, "url_filter_enabled"),
    exempt_roles: exemptRoles,
    exempt_channels: exemptChannels,
    action,
    log_channel_id: logChannel,
    spam_repeat_limit: optionalInteger(body, "spam_repeat_limit", 1, 50) ?? AUTOMOD_DEFAULTS.spam_repeat_limit,
    spam_flood_limit: optionalInteger(body, "spam_flood_limit", 1, 100) ?? AUTOMOD_DEFAULTS.spam_flood_limit,
    spam_window_seconds: optionalInteger(body, "spam_window_seconds", 1, 3600) ?? AUTOMOD_DEFAULTS.spam_window_seconds,
  };
}

/**
 * Runs a channel send past the server's automatic moderation. A hit is logged (and noted in the
 * log channel when one is set); "block" then refuses the send with type "automod_blocked".
 */
export function checkAutomod(ctx: AppContext, access: ServerAccess, channel: ChannelRow, content: string, now: number): void {
  const { db } = ctx;
  const config = automodConfig(db, access.server.id);
  const send = { serverId: access.server.id, channelId: channel.id, userId: access.userId, roleIds: access.roleIds, content };
  const hit = automodVerdict(db, config, send, now);
  if (!hit) return;
  recordAutomodHit(db, send, hit, config.action, now);
  const logChannel = config.log_channel_id ? findChannel(db, config.log_channel_id) : undefined;
  if (logChannel && logChannel.server_id === access.server.id) {
    const verb = config.action === "block" ? "blocked" : "flagged";
    const note = `AutoMod ${verb} a message from <@${access.userId}> in <#${channel.id}>: ${hit.reason} (matched "${hit.matched.slice(0, 100)}")`;
    // The note goes out under the owner's name: the server speaks through its owner.
    const row = storeChannelMessage(db, { channelId: logChannel.id, serverId: access.server.id, senderId: access.server.owner_id, content: note }, new Set(), now);
    publishCreated(ctx, access.data, row, messageRecord(db, row), new Set());
  }
  if (config.action === "block") {
    throw new HttpError(403, "AUTOMOD_BLOCKED", "Your message was blocked by AutoMod.", {}, { type: "automod_blocked", reason: hit.rule });
  }
}

const AUDITED_KEYS = ["enabled", "blocked_words", "spam_detection_enabled", "url_filter_enabled", "exempt_roles", "exempt_channels", "action", "log_channel_id"];

export function automodRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  type Params = { Params: { serverId: string } };

  const managed = (serverId: string, userId: string) => {
    const access = serverAccess(db, serverId, userId);
    access.require("MANAGE_SERVER");
    return access;
  };

  app.get<Params>("/api/servers/:serverId/automod", { preHandler: auth }, async (request, reply) => {
    const access = managed(request.params.serverId, authOf(request).userId);
    reply.header("Cache-Control", "no-store");
    return { success: true, config: automodConfig(db, access.server.id) };
  });

  app.put<Params>("/api/servers/:serverId/automod", { preHandler: auth }, async (request) => {
    const access = managed(request.params.serverId, authOf(request).userId);
    const before = automodConfig(db, access.server.id);
    const config = configOf(db, access, bodyOf(request));
    storeAutomodConfig(db, access.server.id, config, Date.now());
    const changes = auditChanges(before as unknown as Record<string, unknown>, config as unknown as Record<string, unknown>, AUDITED_KEYS);
    if (changes.length > 0) {
      recordAuditEntry(db, { serverId: access.server.id, actorId: access.userId, action: "automod_update", targetType: "server", targetId: access.server.id, targetName: access.server.name, changes });
    }
    return { success: true, config };
  });

  app.get<Params>("/api/servers/:serverId/automod/logs", { preHandler: auth }, async (request, reply) => {
    const access = managed(request.params.serverId, authOf(request).userId);
    const query = queryOf(request);
    const limit = optionalInteger(query, "limit", 1, 100) ?? 10;
    const page = optionalInteger(query, "page", 1, 100_000) ?? 1;
    reply.header("Cache-Control", "no-store");
    return { success: true, ...automodLogPage(db, access.server.id, limit, (page - 1) * limit) };
  });
}
