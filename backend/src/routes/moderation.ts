// Moderation family: removing (kicking) a member, banning and unbanning, and the owner's additional
// admins. The acting user needs the right and must outrank the target; nobody acts on the owner.
import type { FastifyInstance } from "fastify";
import { findUserById } from "../domain/accounts.js";
import { recordAuditEntry } from "../domain/audit.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { serverRecord } from "../domain/records.js";
import { publishPermissionUpdate, publishToMembers, publishViewChanges, snapshotViewers } from "../domain/serverEvents.js";
import { addAdmin, banUser, removeAdmin, removeMember, unbanUser } from "../domain/serverWrites.js";
import { findServer, forbidden, isBanned, notFound, serverAccess, type ServerAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { bodyOf, optionalText, type Fields } from "./input.js";
import { requiredId } from "./server-input.js";

/** The server and the member a moderation body names (`user_id` or `member_id`). */
function target(ctx: AppContext, body: Fields, userId: string, ...idFields: string[]) {
  const access = serverAccess(ctx.db, requiredId(body, "server_id", "serverId"), userId);
  return { access, targetId: requiredId(body, ...idFields) };
}

export function refuseUnlessOutranks(access: ServerAccess, targetId: string, verb: string): void {
  if (targetId === access.userId) throw new HttpError(400, "CANNOT_TARGET_SELF", `You cannot ${verb} yourself.`);
  if (targetId === access.server.owner_id) throw forbidden(`You cannot ${verb} the server's owner.`, "ROLE_HIERARCHY");
  if (!access.outranks(targetId)) throw forbidden(`You can only ${verb} members below you.`, "ROLE_HIERARCHY");
}

/** Tells the removed member (kick or ban notice) and the remaining members. */
function announceRemoval(ctx: AppContext, access: ServerAccess, targetId: string, notice: "SERVER_MEMBER_KICK" | "SERVER_MEMBER_BAN"): void {
  const serverId = access.server.id;
  ctx.events.membershipChanged(targetId);
  ctx.events.publish([targetId], notice, { userId: targetId, serverId, serverName: access.server.name });
  publishToMembers(ctx, serverId, "SERVER_MEMBER_REMOVE", { serverId, userId: targetId });
}

const userName = (ctx: AppContext, id: string) => findUserById(ctx.db, id)?.display_name ?? null;

/** Kicks a member the caller checked (right and rank), tells everyone and writes the audit entry. */
export function kickMember(ctx: AppContext, access: ServerAccess, targetId: string, reason = ""): void {
  removeMember(ctx.db, access.server.id, targetId);
  announceRemoval(ctx, access, targetId, "SERVER_MEMBER_KICK");
  recordAuditEntry(ctx.db, {
    serverId: access.server.id,
    actorId: access.userId,
    action: "member_kick",
    targetType: "user",
    targetId,
    targetName: userName(ctx, targetId),
    reason: reason || null,
  });
}

/** Bans a user the caller checked, removing them when they were a member, with the audit entry. */
export function banMember(ctx: AppContext, access: ServerAccess, targetId: string, reason = ""): void {
  const serverId = access.server.id;
  const wasMember = access.data.memberRoles.has(targetId);
  banUser(ctx.db, serverId, targetId, access.userId, reason, Date.now());
  if (wasMember) announceRemoval(ctx, access, targetId, "SERVER_MEMBER_BAN");
  recordAuditEntry(ctx.db, {
    serverId,
    actorId: access.userId,
    action: "member_ban",
    targetType: "user",
    targetId,
    targetName: userName(ctx, targetId),
    reason: reason || null,
  });
}

export function moderationRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  // These bodies name the member acted on in `user_id`; the actor still comes from the token.
  const auth = requireAuth(ctx, { bodyUserIdIsTarget: true });

  app.post("/remove_member", { preHandler: auth }, async (request) => {
    const { access, targetId } = target(ctx, bodyOf(request), authOf(request).userId, "user_id", "member_id");
    access.require("KICK_MEMBERS");
    if (!access.data.memberRoles.has(targetId)) throw notFound("MEMBER_NOT_FOUND", "That user is not a member of this server.");
    refuseUnlessOutranks(access, targetId, "remove");
    kickMember(ctx, access, targetId, optionalText(bodyOf(request), "reason", 512)?.trim() ?? "");
    return { success: true, message: "Member removed successfully" };
  });

  app.post("/ban_member", { preHandler: auth }, async (request) => {
    const body = bodyOf(request);
    const { access, targetId } = target(ctx, body, authOf(request).userId, "user_id", "member_id");
    access.require("BAN_MEMBERS");
    const reason = optionalText(body, "reason", 512)?.trim() ?? "";
    if (!findUserById(db, targetId)) throw notFound("USER_NOT_FOUND", "No such user.");
    // Someone who is not (or no longer) a member may be banned too; members only from below.
    if (access.data.memberRoles.has(targetId) || targetId === access.userId) refuseUnlessOutranks(access, targetId, "ban");
    banMember(ctx, access, targetId, reason);
    return { success: true, message: "User banned successfully" };
  });

  app.post("/unban_member", { preHandler: auth }, async (request) => {
    const { access, targetId } = target(ctx, bodyOf(request), authOf(request).userId, "user_id", "member_id");
    access.require("BAN_MEMBERS");
    if (!isBanned(db, access.server.id, targetId)) throw notFound("BAN_NOT_FOUND", "That user is not banned from this server.");
    unbanUser(db, access.server.id, targetId);
    recordAuditEntry(db, {
      serverId: access.server.id,
      actorId: access.userId,
      action: "member_unban",
      targetType: "user",
      targetId,
      targetName: userName(ctx, targetId),
    });
    return { success: true, message: "User unbanned successfully" };
  });

  /** Additional admins changed: new seeds for everyone, channels for whoever's view changed. */
  const announceAdmins = (serverId: string, before: ReturnType<typeof snapshotViewers>) => {
    publishPermissionUpdate(ctx, serverId, { type: "admins", reason: "admins_updated", seed: true });
    publishViewChanges(ctx, serverId, before);
    publishToMembers(ctx, serverId, "SERVER_UPDATE", { ...serverRecord(db, findServer(db, serverId)!), serverId });
  };

  app.post("/make_admin", { preHandler: auth }, async (request) => {
    const { access, targetId } = target(ctx, bodyOf(request), authOf(request).userId, "member_id", "user_id");
    if (!access.isOwner) throw forbidden("Only the server's owner can add admins.", "NOT_SERVER_OWNER");
    if (!access.data.memberRoles.has(targetId)) throw notFound("MEMBER_NOT_FOUND", "That user is not a member of this server.");
    if (targetId === access.server.owner_id) throw new HttpError(409, "ALREADY_OWNER", "User is already the server owner");
    if (access.data.additionalAdmins.includes(targetId)) {
      throw new HttpError(409, "ALREADY_ADMIN", "User is already an admin");
    }
    const before = snapshotViewers(db, access.server.id);
    addAdmin(db, access.server.id, targetId, Date.now());
    announceAdmins(access.server.id, before);
    recordAuditEntry(db, { serverId: access.server.id, actorId: access.userId, action: "admin_add", targetType: "user", targetId, targetName: userName(ctx, targetId) });
    return { success: true, message: "Admin added" };
  });

  app.post("/remove_admin", { preHandler: auth }, async (request) => {
    const { access, targetId } = target(ctx, bodyOf(request), authOf(request).userId, "admin_id", "member_id", "user_id");
    if (!access.isOwner) throw forbidden("Only the server's owner can remove admins.", "NOT_SERVER_OWNER");
    if (!access.data.additionalAdmins.includes(targetId)) throw notFound("ADMIN_NOT_FOUND", "That user is not an admin of this server.");
    const before = snapshotViewers(db, access.server.id);
    removeAdmin(db, access.server.id, targetId);
    announceAdmins(access.server.id, before);
    recordAuditEntry(db, { serverId: access.server.id, actorId: access.userId, action: "admin_remove", targetType: "user", targetId, targetName: userName(ctx, targetId) });
    return { success: true, message: "Admin removed" };
  });
}
