// Servers family: creating, changing, deleting and leaving a server, joining one by invite code
// (or by id when it is public), the invite code itself, one server's record and channel list.
// Every change is checked against the caller's rights and announced to the server's members.
import type { FastifyInstance } from "fastify";
import { isoTime } from "../auth/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { hasPermission } from "../domain/permissions.js";
import { channelRecord, parseJsonList, serverRecord } from "../domain/records.js";
import { buildServerReady } from "../domain/sessionBundle.js";
import { publishToMembers } from "../domain/serverEvents.js";
import { createServer, refreshInviteCode } from "../domain/serverWrites.js";
import {
  findChannel,
  findServer,
  forbidden,
  isBanned,
  isMember,
  loadPermissionData,
  memberIds,
  memberPermissions,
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

function serverType(fields: Fields): "public" | "private" | undefined {
  const type = optionalText(fields, "type", 16);
  if (type === undefined) return undefined;
  if (type !== "public" && type !== "private") throw badRequest('"type" must be "public" or "private".');
  return type;
}

/** A join refusal the client explains by its `type`. */
const joinError = (status: number, type: string, message: string, extra: Record<string, unknown> = {}) =>
  new HttpError(status, type.toUpperCase(), message, {}, { type, ...extra });

// Columns `update_server` may change, with how each field is read.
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
  put("category", optionalText(body, "category", 64)?.trim());
  const tags = optionalTextList(body, "tags", 10, 32);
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
  put("screening_terms", optionalText(body, "screeningTerms", 4000));
  put("verification_level", optionalInteger(body, "verificationLevel", 0, 4));
  put("explicit_content_filter", optionalInteger(body, "explicitContentFilter", 0, 2));
  put("public_summary", optionalText(body, "publicSummary", 300)?.trim());
  return changes.filter(([column, value]) => server[column as keyof ServerRow] !== value);
}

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
    if (changes.length > 0) {
      const columns = changes.map(([column]) => `${column} = ?`).join(", ");
      db.prepare(`UPDATE servers SET ${columns}, updated_at = ? WHERE id = ?`).run(
        ...changes.map(([, value]) => value),
        Date.now(),
        serverId,
      );
    }
    const record = serverRecord(db, findServer(db, serverId)!);
    if (changes.length > 0) publishToMembers(ctx, serverId, "SERVER_UPDATE", { ...record, serverId }, nonce);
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
    db.prepare("DELETE FROM servers WHERE id = ?").run(serverId);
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
    db.transaction(() => {
      db.prepare("DELETE FROM server_members WHERE server_id = ? AND user_id = ?").run(serverId, userId);
      db.prepare("DELETE FROM server_admins WHERE server_id = ? AND user_id = ?").run(serverId, userId);
    })();
    ctx.events.membershipChanged(userId);
    publishToMembers(ctx, serverId, "SERVER_MEMBER_REMOVE", { serverId, userId });
    // The user's other windows drop the server too.
    ctx.events.publish([userId], "SERVER_DELETE", { id: serverId, serverId });
    return { success: true, message: "Successfully left the server" };
  });

  app.post("/join_server_by_invite", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const code = optionalText(body, "invite_code", 64)?.trim();
    const byId = body.join_type === "server_id" || (!code && body.server_id !== undefined);
    const now = Date.now();
    let server: ServerRow | undefined;
    if (byId) {
      server = findServer(db, requiredId(body, "server_id"));
      if (!server) throw joinError(404, "server_not_found", "Server not found.");
    } else {
      if (!code) throw badRequest('"invite_code" is required.');
      server = db.prepare("SELECT * FROM servers WHERE invite_code = ?").get(code) as ServerRow | undefined;
      if (!server) throw joinError(404, "invite_code_not_found", "This invite is invalid or has been deleted.");
    }
    const alreadyMember = isMember(db, server.id, userId);
    if (!alreadyMember) {
      if (isBanned(db, server.id, userId)) throw joinError(403, "user_banned", "You are banned from this server.");
      if (byId && server.type !== "public") {
        throw joinError(403, "server_not_public", "This server is private — you need an invite link to join.");
      }
      if (!byId && server.invite_code_expires !== null && server.invite_code_expires <= now) {
        throw joinError(410, "invite_code_expired", "This invite has expired. Ask for a new one.");
      }
      if (server.lockdown_until !== null && server.lockdown_until > now) {
        throw joinError(403, "server_lockdown", "This server is in raid lockdown. Try again later.", {
          reason: server.lockdown_reason,
        });
      }
      db.prepare("INSERT INTO server_members (server_id, user_id, joined_at) VALUES (?, ?, ?)").run(server.id, userId, now);
      ctx.events.membershipChanged(userId);
      ctx.events.publish(
        memberIds(db, server.id).filter((id) => id !== userId),
        "SERVER_MEMBER_ADD",
        { serverId: server.id, userId },
      );
    }
    const entry = buildServerReady(db, server.id, userId)!;
    if (!alreadyMember) ctx.events.publish([userId], "SERVER_READY", { serverId: server.id, serverEntry: entry });
    return {
      success: true,
      server_id: server.id,
      serverId: server.id,
      server_name: server.name,
      message: alreadyMember ? "You are already a member of this server" : "Joined the server",
      screening_required: server.screening_enabled === 1,
      screening_rules: server.screening_rules,
      screening_terms: server.screening_terms,
      server_ready: entry,
    };
  });

  const inviteLink = (code: string) => `${ctx.config.appUrl}/invite/${code}`;

  app.get("/get_invite_code", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, requiredId(queryOf(request), "server_id", "serverId"), userId);
    access.require("CREATE_INVITE");
    const { invite_code: code, invite_code_expires: expires } = access.server;
    if (!code) return { success: true, has_invite_code: false };
    return {
      success: true,
      has_invite_code: true,
      invite_code: code,
      invite_link: inviteLink(code),
      invite_code_expires: isoTime(expires),
      is_expired: expires !== null && expires <= Date.now(),
    };
  });

  app.post("/refresh_invite_code", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, requiredId(bodyOf(request), "server_id", "serverId"), userId);
    access.require("CREATE_INVITE");
    const { code, expires } = refreshInviteCode(db, access.server.id, Date.now());
    return { success: true, inviteLink: inviteLink(code), inviteCode: code, inviteCodeExpires: isoTime(expires) };
  });

  // One server: the full record for its members, the public card of a public server for others.
  app.get<{ Params: { serverId: string } }>(
    "/discover/server/:serverId",
    { preHandler: requireAuth(ctx, { optional: true }) },
    async (request) => {
      const server = findServer(db, request.params.serverId);
      const me = request.auth?.userId;
      if (server && me && isMember(db, server.id, me)) return serverRecord(db, server);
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
