// Notifications family: the account-wide preferences, the level and mute of a server or channel,
// the server defaults its administrators choose, and the inbox (pages of 20 with a cursor, the
// unread badge, seen, read, read-all, remove). Levels and mutes need membership of the server or
// sight of the channel; the defaults need ADMINISTRATOR to change.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import {
  inboxPage,
  inboxUnreadCount,
  LEVELS,
  deleteInboxEntry,
  markInboxEntryRead,
  markInboxRead,
  markInboxSeen,
  ownInboxEntry,
  muteEnd,
  parseInboxCursor,
  PREFERENCE_CHOICES,
  preferencesOf,
  purgeInbox,
  saveServerDefaults,
  savePreferences,
  serverDefaults,
  setLevel,
  setMute,
  type Level,
  type Preferences,
  type ServerDefaults,
} from "../domain/notifications.js";
import { channelAccess, serverAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf, type Fields } from "./input.js";
import { optionalBoolean, optionalInteger } from "./server-input.js";

type ServerParams = { Params: { serverId: string } };
type ChannelParams = { Params: { channelId: string } };
type EntryParams = { Params: { id: string } };

const INBOX_PAGE_MAX = 50;
const BOOLEAN_PREFERENCES = ["globalMuted", "mobilePush", "suppressEveryone", "suppressRoles"] as const;

function levelOf(fields: Fields, allowInherit: boolean): Level | null {
  const level = fields.level;
  if (allowInherit && level === "inherit") return null;
  if (typeof level !== "string" || !LEVELS.includes(level as Level)) {
    throw badRequest(`"level" must be one of ${[...LEVELS, ...(allowInherit ? ["inherit"] : [])].join(", ")}.`);
  }
  return level as Level;
}

/** The preference changes of a body; any other key is refused. */
function preferenceChanges(fields: Fields): Partial<Preferences> {
  const changes: Partial<Preferences> = {};
  for (const key of Object.keys(fields)) {
    if ((BOOLEAN_PREFERENCES as readonly string[]).includes(key)) {
      changes[key as (typeof BOOLEAN_PREFERENCES)[number]] = optionalBoolean(fields, key);
    } else if (key === "callPermission" || key === "dmPrivacy") {
      const choices: readonly string[] = PREFERENCE_CHOICES[key];
      if (typeof fields[key] !== "string" || !choices.includes(fields[key])) throw badRequest(`"${key}" must be one of ${choices.join(", ")}.`);
      Object.assign(changes, { [key]: fields[key] });
    } else {
      throw badRequest(`"${key}" is not a notification preference.`);
    }
  }
  for (const key of Object.keys(changes) as (keyof Preferences)[]) if (changes[key] === undefined) delete changes[key];
  return changes;
}

function defaultsChanges(fields: Fields): Partial<ServerDefaults> {
  const changes: Partial<ServerDefaults> = {};
  if (fields.defaultLevel !== undefined) changes.defaultLevel = fields.defaultLevel === null ? null : levelOf({ level: fields.defaultLevel }, false);
  const everyone = optionalBoolean(fields, "suppressEveryone");
  const roles = optionalBoolean(fields, "suppressRoles");
  if (everyone !== undefined) changes.suppressEveryone = everyone;
  if (roles !== undefined) changes.suppressRoles = roles;
  return changes;
}

export function notificationsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.get("/api/notifications/preferences", { preHandler: auth }, async (request) => ({
    success: true,
    preferences: preferencesOf(db, authOf(request).userId),
  }));

  app.put("/api/notifications/preferences", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    return { success: true, preferences: savePreferences(db, userId, preferenceChanges(bodyOf(request)), Date.now()) };
  });

  app.put<ServerParams>("/api/notifications/server/:serverId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { server } = serverAccess(db, request.params.serverId, userId);
    // "inherit" takes the server back to the user's global default.
    const level = levelOf(bodyOf(request), true);
    setLevel(db, "server", userId, server.id, level);
    return { success: true, serverId: server.id, level: level ?? "inherit" };
  });

  app.put<ChannelParams>("/api/notifications/channel/:channelId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel } = channelAccess(db, request.params.channelId, userId);
    const level = levelOf(bodyOf(request), true);
    setLevel(db, "channel", userId, channel.id, level);
    return { success: true, channelId: channel.id, level: level ?? "inherit" };
  });

  const muteAnswer = (until: number | null) => ({ success: true, muted: until !== null, mutedUntil: until === null ? null : new Date(until).toISOString() });

  app.put<ServerParams>("/api/notifications/server/:serverId/mute", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { server } = serverAccess(db, request.params.serverId, userId);
    const until = muteEnd(bodyOf(request).duration, Date.now());
    setMute(db, "server", userId, server.id, until);
    return muteAnswer(until);
  });

  app.put<ChannelParams>("/api/notifications/channel/:channelId/mute", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { channel } = channelAccess(db, request.params.channelId, userId);
    const until = muteEnd(bodyOf(request).duration, Date.now());
    setMute(db, "channel", userId, channel.id, until);
    return muteAnswer(until);
  });

  app.get<ServerParams>("/api/admin/notifications/server/:serverId/defaults", { preHandler: auth }, async (request) => {
    const { server } = serverAccess(db, request.params.serverId, authOf(request).userId);
    return { success: true, serverId: server.id, ...serverDefaults(db, server.id) };
  });

  app.put<ServerParams>("/api/admin/notifications/server/:serverId/defaults", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("ADMINISTRATOR");
    const saved = saveServerDefaults(db, access.server.id, defaultsChanges(bodyOf(request)), Date.now());
    return { success: true, serverId: access.server.id, ...saved };
  });

  // --- inbox -------------------------------------------------------------------------------

  app.get("/api/notifications", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const limit = optionalInteger(query, "limit", 1, INBOX_PAGE_MAX) ?? 20;
    const text = optionalText(query, "before", 100);
    const before = text ? parseInboxCursor(text) : null;
    if (text && !before) throw badRequest('"before" must be the nextCursor of a previous page.');
    const now = Date.now();
    purgeInbox(db, now);
    reply.header("Cache-Control", "no-store");
    return { success: true, ...inboxPage(db, userId, limit, before, now) };
  });

  app.get("/api/notifications/unread-count", { preHandler: auth }, async (request, reply) => {
    reply.header("Cache-Control", "no-store");
    return { success: true, count: inboxUnreadCount(db, authOf(request).userId, Date.now()) };
  });

  app.put("/api/notifications/seen", { preHandler: auth }, async (request) => {
    markInboxSeen(db, authOf(request).userId, Date.now());
    return { success: true };
  });

  app.put("/api/notifications/read-all", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const changed = markInboxRead(db, userId, Date.now());
    return { success: true, updated: changed };
  });

  /** One of the user's own entries; others' answer 404 like ids that do not exist. */
  const ownEntry = (userId: string, id: string) => {
    const found = ownInboxEntry(db, userId, id);
    if (!found) throw new HttpError(404, "NOTIFICATION_NOT_FOUND", "Notification not found.");
    return found;
  };

  app.put<EntryParams>("/api/notifications/:id/read", { preHandler: auth }, async (request) => {
    const entry = ownEntry(authOf(request).userId, request.params.id);
    if (entry.read_at === null) markInboxEntryRead(db, entry.id, Date.now());
    return { success: true };
  });

  app.delete<EntryParams>("/api/notifications/:id", { preHandler: auth }, async (request) => {
    const entry = ownEntry(authOf(request).userId, request.params.id);
    deleteInboxEntry(db, entry.id);
    return { success: true };
  });
}
