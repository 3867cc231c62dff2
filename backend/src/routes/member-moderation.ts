// Member moderation from the profile card: server nicknames, time-outs, one's own server tag, the
// tags a server defines, what a user calls a friend, and reports of users to the platform. Every
// route checks the acting user's rights and rank itself; the target comes from the path.
import type { FastifyInstance } from "fastify";
import { findUserById } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import {
  activeTimeoutUntil,
  logModeration,
  saveFriendNickname,
  serverTagRows,
  setMemberNickname,
  setMemberTagId,
  setTimeoutUntil,
  storePlatformReport,
} from "../domain/memberModeration.js";
import { friendship } from "../domain/relationships.js";
import { forbidden, notFound, serverAccess, type ServerAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { memberRowChanged } from "../realtime/people.js";
import { badRequest, bodyOf, optionalText, type Fields } from "./input.js";
import { requiredId } from "./server-input.js";

export const NICKNAME_MAX = 32;
export const TIMEOUT_MIN_SECONDS = 60;
export const TIMEOUT_MAX_SECONDS = 7 * 24 * 60 * 60;
export const TIMEOUT_REASON_MAX = 512;
export const REPORT_DESCRIPTION_MAX = 500;
export const REPORT_CATEGORIES = new Set([
  "harassment",
  "spam",
  "inappropriate_profile",
  "underage",
  "impersonation",
  "threats",
  "nsfw_abuse",
  "other",
]);

type MemberParams = { Params: { serverId: string; userId: string } };
type ServerParams = { Params: { serverId: string } };
type UserParams = { Params: { userId: string } };

const iso = (ms: number | null) => (ms === null ? null : new Date(ms).toISOString());

/** The access of the caller and the member the path names (404 when they are not a member). */
function memberTarget(ctx: AppContext, serverId: string, callerId: string, targetId: string): ServerAccess {
  const access = serverAccess(ctx.db, serverId, callerId);
  if (!access.data.memberRoles.has(targetId)) throw notFound("MEMBER_NOT_FOUND", "Member not found.");
  return access;
}

/** Nobody times out themselves, the owner or an additional admin, and only members below them. */
function refuseTimeoutOf(access: ServerAccess, targetId: string): void {
  access.require("MODERATE_MEMBERS");
  if (targetId === access.userId) throw new HttpError(400, "CANNOT_TARGET_SELF", "You cannot time yourself out.");
  if (targetId === access.server.owner_id) throw forbidden("You cannot time out the server's owner.", "ROLE_HIERARCHY");
  if (access.data.additionalAdmins.includes(targetId)) throw forbidden("You cannot time out an admin of this server.", "ROLE_HIERARCHY");
  if (!access.outranks(targetId)) throw forbidden("You can only time out members below you.", "ROLE_HIERARCHY");
}

function nicknameOf(fields: Fields): string {
  const value = fields.nickname;
  if (value === undefined || value === null) return "";
  if (typeof value !== "string") throw badRequest('"nickname" must be text.');
  const nickname = value.trim();
  if ([...nickname].length > NICKNAME_MAX) throw badRequest(`Nicknames can be at most ${NICKNAME_MAX} characters long.`);
  return nickname;
}

export function memberModerationRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  // --- nicknames ------------------------------------------------------------------------------

  app.patch<MemberParams>("/api/servers/:serverId/members/:userId/nickname", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const targetId = request.params.userId;
    const access = memberTarget(ctx, request.params.serverId, userId, targetId);
    if (targetId === userId) access.require("CHANGE_NICKNAME");
    else {
      access.require("MANAGE_NICKNAMES");
      if (!access.outranks(targetId)) throw forbidden("You can only change members below you.", "ROLE_HIERARCHY");
    }
    const nickname = nicknameOf(bodyOf(request));
    const serverId = access.server.id;
    setMemberNickname(db, serverId, targetId, nickname);
    ctx.events.publishToServer(serverId, "SERVER_MEMBER_NICKNAME_UPDATE", { serverId, userId: targetId, nickname: nickname || null });
    memberRowChanged(ctx, targetId);
    return { success: true, nickname: nickname || null };
  });

  // --- time-outs --------------------------------------------------------------------------------

  app.get<MemberParams>("/api/servers/:serverId/members/:userId/timeout", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const targetId = request.params.userId;
    const access = memberTarget(ctx, request.params.serverId, userId, targetId);
    if (targetId !== userId) access.require("MODERATE_MEMBERS");
    return { timeoutUntil: iso(activeTimeoutUntil(db, access.server.id, targetId)) };
  });

  app.put<MemberParams>("/api/servers/:serverId/members/:userId/timeout", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const targetId = request.params.userId;
    const access = memberTarget(ctx, request.params.serverId, userId, targetId);
    refuseTimeoutOf(access, targetId);
    const fields = bodyOf(request);
    const seconds = fields.durationSeconds;
    if (typeof seconds !== "number" || !Number.isInteger(seconds) || seconds < TIMEOUT_MIN_SECONDS || seconds > TIMEOUT_MAX_SECONDS) {
      throw badRequest(`"durationSeconds" must be a whole number from ${TIMEOUT_MIN_SECONDS} to ${TIMEOUT_MAX_SECONDS}.`);
    }
    const reason = (optionalText(fields, "reason", TIMEOUT_REASON_MAX) ?? "").trim();
    const now = Date.now();
    const until = now + seconds * 1000;
    const serverId = access.server.id;
    db.transaction(() => {
      setTimeoutUntil(db, serverId, targetId, until);
      logModeration(db, { serverId, actorId: userId, targetId, action: "timeout_added", reason, details: { durationSeconds: seconds } }, now);
    })();
    ctx.events.publishToServer(serverId, "SERVER_MEMBER_UPDATE", { serverId, userId: targetId, event: "timeout_added", timeoutUntil: iso(until) });
    return { success: true, timeoutUntil: iso(until) };
  });

  app.delete<MemberParams>("/api/servers/:serverId/members/:userId/timeout", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const targetId = request.params.userId;
    const access = memberTarget(ctx, request.params.serverId, userId, targetId);
    refuseTimeoutOf(access, targetId);
    const serverId = access.server.id;
    const now = Date.now();
    db.transaction(() => {
      setTimeoutUntil(db, serverId, targetId, null);
      logModeration(db, { serverId, actorId: userId, targetId, action: "timeout_cleared" }, now);
    })();
    ctx.events.publishToServer(serverId, "SERVER_MEMBER_UPDATE", { serverId, userId: targetId, event: "timeout_cleared", timeoutUntil: null });
    return { success: true, timeoutUntil: null };
  });

  // --- tags ------------------------------------------------------------------------------------------

  app.get<ServerParams>("/api/servers/:serverId/tags", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    return {
      tags: serverTagRows(db, access.server.id).map((row) => ({
        tagId: row.id,
        name: row.name,
        color: row.color || null,
        emoji: row.emoji || null,
        iconUrl: row.icon_url || null,
        position: row.position,
      })),
    };
  });

  /** Only the caller's own tag: the path must name the caller. */
  const ownTagAccess = (serverId: string, callerId: string, targetId: string) => {
    const access = memberTarget(ctx, serverId, callerId, targetId);
    if (targetId !== callerId) throw forbidden("You can only choose your own tag.");
    return access;
  };

  const announceTag = (serverId: string, userId: string, tag: { id: string; name: string; color: string; emoji: string } | null) => {
    ctx.events.publishToServer(serverId, "SERVER_MEMBER_SERVER_TAG_UPDATE", {
      serverId,
      userId,
      serverTagId: tag?.id ?? null,
      serverTag: tag?.name ?? null,
      serverTagColor: tag?.color || null,
      serverTagEmoji: tag?.emoji || null,
    });
    memberRowChanged(ctx, userId);
  };

  app.put<MemberParams>("/api/servers/:serverId/members/:userId/tag", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = ownTagAccess(request.params.serverId, userId, request.params.userId);
    const tagId = requiredId(bodyOf(request), "tagId", "tag_id");
    const tag = serverTagRows(db, access.server.id).find((row) => row.id === tagId);
    if (!tag) throw notFound("TAG_NOT_FOUND", "This server has no such tag.");
    setMemberTagId(db, access.server.id, userId, tag.id);
    announceTag(access.server.id, userId, tag);
    return { success: true, serverTagId: tag.id };
  });

  app.delete<MemberParams>("/api/servers/:serverId/members/:userId/tag", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = ownTagAccess(request.params.serverId, userId, request.params.userId);
    setMemberTagId(db, access.server.id, userId, null);
    announceTag(access.server.id, userId, null);
    return { success: true, serverTagId: null };
  });

  // --- friend nicknames ------------------------------------------------------------------------------

  app.patch<UserParams>("/friends/:userId/nickname", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const friendId = request.params.userId;
    if (friendId === userId || !friendship(db, userId, friendId)) throw notFound("FRIEND_NOT_FOUND", "That user is not your friend.");
    const nickname = nicknameOf(bodyOf(request));
    saveFriendNickname(db, userId, friendId, nickname, Date.now());
    return { success: true, nickname: nickname || null };
  });

  // --- platform reports ------------------------------------------------------------------------------

  app.post("/api/reports/user", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const fields = bodyOf(request);
    const targetId = requiredId(fields, "targetUserId");
    if (targetId === userId) throw new HttpError(400, "CANNOT_TARGET_SELF", "You cannot report yourself.");
    const target = findUserById(db, targetId);
    if (!target || target.account_state === "deleted") throw notFound("USER_NOT_FOUND", "No such user.");
    const category = fields.category;
    if (typeof category !== "string" || !REPORT_CATEGORIES.has(category)) throw badRequest('"category" must be one of the listed categories.');
    const description = (optionalText(fields, "description", REPORT_DESCRIPTION_MAX) ?? "").trim();
    storePlatformReport(db, { reporterId: userId, targetId, category, description }, Date.now());
    return { success: true, message: "Report submitted. Our team will take a look." };
  });
}
