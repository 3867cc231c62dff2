// Servers family: creating, changing, deleting and leaving a server, one server's record and
// channel list, and the directory of public servers. Every change is checked against the
// caller's rights and announced to the server's members. Joining and invite codes: invites.ts.
import type { FastifyInstance } from "fastify";
import { isoTime } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { recordAuditEntry } from "../domain/audit.js";
import { hasPermission } from "../domain/permissions.js";
import { channelRecord, parseJsonList, serverRecord } from "../domain/records.js";
import { buildServerReady } from "../domain/sessionBundle.js";
import { publishToMembers, publishViewChanges, snapshotViewers } from "../domain/serverEvents.js";
import { createServer, deleteServer, removeMember, updateServer } from "../domain/serverWrites.js";
import {
  findChannel,
  findServer,
  forbidden,
  isMember,
  loadPermissionData,
  memberIds,
  memberPermissions,
  publicServerPage,
  serverAccess,
  serverChannels,
  type ServerRow,
} from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf, type Fields } from "./input.js";
import {
  nonceOf,
  optionalBoolean,
  optionalId,
  optionalImageUrl,
  optionalInteger,
  optionalName,
  optionalTextList,
  requiredId,
} from "./server-input.js";

const SERVER_NAME_MAX = 100;
const SERVER_DESCRIPTION_MAX = 500;
const LOCKDOWN_MIN_SECONDS = 60;
const LOCKDOWN_MAX_SECONDS = 12 * 60 * 60;
const LOCKDOWN_REASON_MAX = 200;
const DIRECTORY_PAGE_MAX = 50;

/** The discovery categories a server may be filed under ("" files it under none). */
export const SERVER_DISCOVERY_CATEGORIES = [
  "Gaming",
  "Community",
  "Education",
  "Entertainment",
  "Music",
  "Science & Tech",
  "Creative",
  "Anime & Manga",
  "Movies & TV",
  "Finance",
  "Sports",
  "Other",
];
const TAGS_MAX = 5;
const TAG_LENGTH_MAX = 20;

function discoveryCategory(fields: Fields): string | undefined {
  const category = optionalText(fields, "category", 64)?.trim();
  if (category === undefined || category === "") return category;
  if (!SERVER_DISCOVERY_CATEGORIES.includes(category)) {
    throw badRequest(`"category" must be one of ${SERVER_DISCOVERY_CATEGORIES.join(", ")}.`);
  }
  return category;
}

function serverType(fields: Fields): "public" | "private" | undefined {
  const type = optionalText(fields, "type", 16);
  if (type === undefined) return undefined;
  if (type !== "public" && type !== "private") throw badRequest('"type" must be "public" or "private".');
  return type;
}

// Columns `update_server` may change, with how each field is read.
/** The summary on the public preview and in link previews. */
const PUBLIC_SUMMARY_MAX = 240;

type Change = [column: string, value: unknown];

function serverChanges(db: AppContext["db"], server: ServerRow, body: Fields): Change[] {
  const changes: Change[] = [];
  const put = (column: string, value: unknown) => value !== undefined && changes.push([column, value]);
  put("name", optionalName(body, "name", SERVER_NAME_MAX));
  put("description", optionalText(body, "description", SERVER_DESCRIPTION_MAX)?.trim());
  const icon = optionalImageUrl(body, "icon");
  if (icon !== undefined) changes.push(["icon_url", icon]);
  const banner = optionalImageUrl(body, body.banner !== undefined ? "banner" : "bannerUrl");
  if (banner !== undefined) changes.push(["banner_url", banner ?? ""]);
  put("type", serverType(body));
  put("category", discoveryCategory(body));
  const tags = optionalTextList(body, "tags", TAGS_MAX, TAG_LENGTH_MAX);
  if (tags !== undefined) changes.push(["tags", JSON.stringify(tags.map((t) => t.trim()).filter(Boolean))]);
  const defaultChannelId = optionalId(body, "defaultChannelId");
  if (defaultChannelId) {
    if (findChannel(db, defaultChannelId)?.server_id !== server.id) throw badRequest('"defaultChannelId" is not a channel of this server.');
    changes.push(["default_channel_id", defaultChannelId]);
  }
  const flag = (column: string, name: string) => {
    const value = optionalBoolean(body, name);
    if (value !== undefined) changes.push([column, value ? 1 : 0]);
  };
  flag("screening_enabled", "screeningEnabled");
  flag("screening_require_approval", "screeningRequireApproval");
  flag("allow_indexing", "allowIndexing");
  put("screening_rules", optionalText(body, "screeningRules", 4000));
  put("screening_terms", optionalText(body, "screeningTerms", 8000));
  put("verification_level", optionalInteger(body, "verificationLevel", 0, 3));
  put("explicit_content_filter", optionalInteger(body, "explicitContentFilter", 0, 2));
  put("public_summary", optionalText(body, "publicSummary", PUBLIC_SUMMARY_MAX)?.trim());
  // A private server is not indexed, whatever the request says about indexing.
  if (changes.some(([column, value]) => column === "type" && value === "private")) {
    const at = changes.findIndex(([column]) => column === "allow_indexing");
    if (at >= 0) changes.splice(at, 1);
    changes.push(["allow_indexing", 0]);
  }
  changes.push(...lockdownChanges(body));
  return changes.filter(([column, value]) => server[column as keyof ServerRow] !== value);
}

/**
 * The raid lockdown: `lockdownClear` lifts it; `lockdownUntilSeconds` (1 minute to 12 hours)
 * engages it from now, with `lockdownReason`. Its end is counted on this server's clock only: a
 * client's `lockdownUntil` is not trusted (a wrong clock could stretch or void it) and is ignored.
 */
function lockdownChanges(body: Fields): Change[] {
  if (body.lockdownClear === true) {
    return [
      ["lockdown_until", null],
      ["lockdown_reason", ""],
    ];
  }
  const changes: Change[] = [];
  const seconds = optionalInteger(body, "lockdownUntilSeconds", LOCKDOWN_MIN_SECONDS, LOCKDOWN_MAX_SECONDS);
  if (seconds !== undefined) changes.push(["lockdown_until", Date.now() + seconds * 1000]);
  const reason = optionalText(body, "lockdownReason", LOCKDOWN_REASON_MAX)?.trim();
  if (reason !== undefined) changes.push(["lockdown_reason", reason]);
  return changes;
}

/** A raid lockdown engaged, changed or lifted goes into the audit log. */
function recordLockdown(db: AppContext["db"], before: ServerRow, after: ServerRow, actorId: string): void {
  if (before.lockdown_until === after.lockdown_until && before.lockdown_reason === after.lockdown_reason) return;
  const lifted = after.lockdown_until === null;
  recordAuditEntry(db, {
    serverId: after.id,
    actorId,
    action: lifted ? "server_lockdown_clear" : "server_lockdown",
    targetType: "server",
    targetId: after.id,
    targetName: after.name,
    reason: lifted ? null : after.lockdown_reason || null,
    changes: [
      { key: "lockdown_until", old_value: isoTime(before.lockdown_until), new_value: isoTime(after.lockdown_until) },
      { key: "lockdown_reason", old_value: before.lockdown_reason, new_value: after.lockdown_reason },
    ],
  });
}

const SCREENING_COLUMNS = new Set(["screening_enabled", "screening_rules", "screening_terms", "screening_require_approval"]);

export function serversRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.post("/create_server", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const name = optionalName(body, "name", SERVER_NAME_MAX);
    if (name === undefined) throw badRequest('"name" is required.');
    const description = optionalText(body, "description", SERVER_DESCRIPTION_MAX)?.trim() ?? "";
    const type = serverType(body) ?? "public";
    const icon = optionalImageUrl(body, "icon") ?? null;
    const nonce = nonceOf(body);
    const serverId = db
      .transaction(() => createServer(db, { ownerId: userId, name, description, type, icon, now: Date.now() }))
      .immediate();
    const server = findServer(db, serverId)!;
    ctx.events.membershipChanged(userId);
    const entry = buildServerReady(db, serverId, userId)!;
    publishToMembers(ctx, serverId, "SERVER_CREATE", entry.server, nonce);
    publishToMembers(ctx, serverId, "SERVER_READY", { serverId, serverEntry: entry });
    return {
      success: true,
      server_id: serverId,
      server: entry.server,
      server_ready: entry,
      invite_code: server.invite_code,
      invite_code_expires: isoTime(server.invite_code_expires),
    };
  });

  app.post("/update_server", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const access = serverAccess(db, requiredId(body, "server_id", "serverId"), userId);
    access.require("MANAGE_SERVER");
    const changes = serverChanges(db, access.server, body);
    const nonce = nonceOf(body);
    const serverId = access.server.id;
    // New screening settings may let waiting members in (or keep them out again).
    const before = changes.some(([column]) => SCREENING_COLUMNS.has(column)) ? snapshotViewers(db, serverId) : null;
    if (changes.length > 0) {
      db.transaction(() => {
        updateServer(db, serverId, changes, Date.now());
        recordLockdown(db, access.server, findServer(db, serverId)!, userId);
      })();
    }
    const record = serverRecord(db, findServer(db, serverId)!);
    if (changes.length > 0) publishToMembers(ctx, serverId, "SERVER_UPDATE", { ...record, serverId }, nonce);
    // The lockdown has its own entries (recordLockdown); the rest is one "server_update".
    const audited = changes.filter(([column]) => column !== "lockdown_until" && column !== "lockdown_reason");
    if (audited.length > 0) {
      recordAuditEntry(db, {
        serverId,
        actorId: userId,
        action: "server_update",
        targetType: "server",
        targetId: serverId,
        targetName: record.name,
        changes: audited.map(([column, value]) => ({ key: column, old_value: access.server[column as keyof ServerRow], new_value: value })),
      });
    }
    if (before) publishViewChanges(ctx, serverId, before);
    return { success: true, server: record };
  });

  app.post("/delete_server", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const access = serverAccess(db, requiredId(body, "server_id", "serverId"), userId);
    if (!access.isOwner) throw forbidden("Only the server's owner can delete it.", "NOT_SERVER_OWNER");
    const serverId = access.server.id;
    const nonce = nonceOf(body);
    const members = memberIds(db, serverId);
    deleteServer(db, serverId);
    for (const member of members) ctx.events.membershipChanged(member);
    ctx.events.publish(members, "SERVER_DELETE", { id: serverId, serverId, ...(nonce === undefined ? {} : { nonce }) });
    return { success: true, message: "Server deleted" };
  });

  app.post("/leave_server", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const access = serverAccess(db, requiredId(body, "server_id", "serverId"), userId);
    if (access.isOwner) {
      throw new HttpError(400, "OWNER_CANNOT_LEAVE", "The owner cannot leave the server; delete it instead.");
    }
    const serverId = access.server.id;
    removeMember(db, serverId, userId);
    ctx.events.membershipChanged(userId);
    publishToMembers(ctx, serverId, "SERVER_MEMBER_REMOVE", { serverId, userId });
    // The user's other windows drop the server too.
    ctx.events.publish([userId], "SERVER_DELETE", { id: serverId, serverId });
    return { success: true, message: "Successfully left the server" };
  });

  // One server: the full record for its members, the public card of a public server for others.
  app.get<{ Params: { serverId: string } }>(
    "/discover/server/:serverId",
    { preHandler: requireAuth(ctx, { optional: true }) },
    async (request) => {
      const server = findServer(db, request.params.serverId);
      const me = request.auth?.userId;
      // Members get the member list too: the server view checks it before opening a server
      // that is not public.
      if (server && me && isMember(db, server.id, me)) return { ...serverRecord(db, server), members: memberIds(db, server.id) };
      if (!server || server.type !== "public") throw new HttpError(404, "SERVER_NOT_FOUND", "Server not found.");
      const record = serverRecord(db, server);
      return {
        id: record.id,
        name: record.name,
        description: record.description,
        icon: record.icon,
        type: record.type,
        memberCount: record.memberCount,
        banner: record.banner,
        bannerUrl: record.bannerUrl,
        category: record.category,
        tags: parseJsonList(server.tags),
        publicSummary: record.publicSummary,
        createdAt: record.createdAt,
      };
    },
  );

  // The small card of a public server (forwarded messages show it to readers who are not
  // members); any other server is not found, whoever asks.
  app.get<{ Params: { serverId: string } }>(
    "/api/servers/:serverId/public",
    { preHandler: requireAuth(ctx, { optional: true }) },
    async (request) => {
      const server = findServer(db, request.params.serverId);
      if (!server || server.type !== "public") throw new HttpError(404, "SERVER_NOT_FOUND", "Server not found.");
      const record = serverRecord(db, server);
      return {
        success: true,
        server: {
          id: record.id,
          name: record.name,
          icon: record.icon,
          summary: record.publicSummary,
          description: record.description,
          memberCount: record.memberCount,
        },
      };
    },
  );

  // The directory of public servers. Accounts under review or disabled are refused here like
  // everywhere else (403 with the `type` the waiting page reads): that page polls this path and
  // takes any success as the sign that the account was let in.
  app.get("/discover/servers", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const query = queryOf(request);
    const limit = optionalInteger(query, "limit", 1, DIRECTORY_PAGE_MAX) ?? 16;
    const offset = optionalInteger(query, "offset", 0, Number.MAX_SAFE_INTEGER) ?? 0;
    const keyword = optionalText(query, "keyword", 100)?.trim().toLowerCase() || null;
    const category = optionalText(query, "category", 64)?.trim() || null;
    const tag = optionalText(query, "tag", 32)?.trim().toLowerCase() || null;
    const sort = optionalText(query, "sort", 16) ?? "members";
    const rows = publicServerPage(db, { viewerId: userId, keyword, category, tag, sort, limit: limit + 1, offset });
    const page = rows.slice(0, limit);
    return {
      success: true,
      servers: page.map((row) => ({
        id: row.id,
        name: row.name,
        description: row.description,
        icon: row.icon_url || null,
        iconUrl: row.icon_url || null,
        banner: row.banner_url,
        category: row.category,
        tags: parseJsonList(row.tags),
        memberCount: row.member_count,
        isMember: row.is_member === 1,
      })),
      hasNext: rows.length > limit,
      hasPrev: offset > 0,
      nextOffset: rows.length > limit ? offset + limit : null,
      prevOffset: offset > 0 ? Math.max(0, offset - limit) : null,
    };
  });

  app.get<{ Params: { serverId: string } }>("/servers/:serverId/channels", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    const channels = serverChannels(db, access.server.id).filter((channel) => access.can("VIEW_CHANNELS", channel.id));
    return { success: true, channels: channels.map(channelRecord) };
  });

  // Support diagnostics: the caller's own standing in a server.
  app.get<{ Params: { serverId: string } }>("/debug/user-membership/:serverId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const server = findServer(db, request.params.serverId);
    if (!server || !isMember(db, server.id, userId)) return { success: true, serverId: request.params.serverId, userId, isMember: false };
    const data = loadPermissionData(db, server);
    const permissions = memberPermissions(data, userId);
    return {
      success: true,
      serverId: server.id,
      userId,
      isMember: true,
      isOwner: server.owner_id === userId,
      isAdditionalAdmin: data.additionalAdmins.includes(userId),
      roleIds: data.memberRoles.get(userId) ?? [],
      permissions: Number(permissions),
      isAdministrator: hasPermission(permissions, "ADMINISTRATOR"),
    };
  });
}
