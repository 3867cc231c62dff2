// Users family, as far as the session needs it: a user's profile (the signed-in user's own
// record includes the address; presence as the viewer may see it; a server's member data only to
// members of that server), the username and e-mail availability checks of registration,
// the platform ban status of a batch of users, and the signed-in user's private birth year.
import type { FastifyInstance, FastifyRequest } from "fastify";
import {
  bannedUserIds,
  disableUnderage,
  findUserByEmail,
  findUserById,
  findUserByUsername,
  isoTime,
  setBirthYear,
} from "../domain/accounts.js";
import { isUnderage, readBirthYear, underageError } from "../auth/birth-year.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import { revokeUserSessions } from "../auth/sessions.js";
import type { AppContext } from "../context.js";
import { profileRecord } from "../domain/profiles.js";
import { isMember, memberCard, memberRoleIds } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, isEmailAddress, optionalText, queryOf, requiredText } from "./input.js";

const BAN_STATUS_BATCH = 200;


export function usersRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const optionalAuth = requireAuth(ctx, { optional: true, bodyUserIdIsTarget: true });

  const profile = async (request: FastifyRequest, pathUserId?: string) => {
    const query = queryOf(request);
    const userId = pathUserId ?? optionalText(query, "userId", 64);
    const username = optionalText(query, "username", 64);
    const serverId = optionalText(query, "serverId", 64);
    if (!userId && !username) throw badRequest('Give "userId" or "username".');
    const user = userId ? findUserById(db, userId) : findUserByUsername(db, username!);
    if (!user) throw new HttpError(404, "USER_NOT_FOUND", "No such user.");
    const viewerId = request.auth?.userId ?? null;
    const record = {
      ...profileRecord(ctx, user, viewerId),
      // The personal emoji an account may hold is told to the account itself only.
      ...(viewerId === user.id ? { personalEmojiSlots: ctx.config.expressions.personalEmojiSlots } : {}),
    };
    // A server's member data is shown only to someone in that server too.
    if (!serverId || !viewerId || !isMember(db, serverId, viewerId)) return { success: true, user: record };
    const member = memberCard(db, serverId, user.id);
    return {
      success: true,
      user: record,
      ...(member && {
        serverMember: {
          ...(member.nickname ? { nickname: member.nickname } : {}),
          ...(member.server_avatar_url ? { serverAvatar: member.server_avatar_url } : {}),
          ...(member.tag_id
            ? { serverTagId: member.tag_id, serverTag: member.tag_name, serverTagColor: member.tag_color, serverTagEmoji: member.tag_emoji }
            : {}),
          joinedAt: isoTime(member.joined_at),
          isOwner: member.is_owner === 1,
          roles: memberRoleIds(db, serverId, user.id),
        },
      }),
    };
  };

  app.get("/get_profile", { preHandler: optionalAuth }, async (request) => profile(request));
  app.get<{ Params: { userId: string } }>("/get_profile/:userId", { preHandler: optionalAuth }, async (request) =>
    profile(request, request.params.userId),
  );

  app.get("/check_username", async (request) => {
    const username = requiredText(queryOf(request), "username", 64).trim();
    const user = findUserByUsername(db, username);
    return { success: true, exists: user !== undefined, username: user?.username ?? username };
  });

  app.get("/check_email", async (request) => {
    const email = requiredText(queryOf(request), "email", 320).trim();
    if (!isEmailAddress(email)) return { success: true, valid: false, message: "Please provide a valid email address" };
    if (findUserByEmail(db, email)) {
      return { success: true, valid: false, message: "An account with this email already exists" };
    }
    return { success: true, valid: true, message: "" };
  });

  app.post("/api/users/ban-status", { preHandler: requireAuth(ctx, { bodyUserIdIsTarget: true }) }, async (request) => {
    authOf(request);
    const ids = bodyOf(request).userIds;
    if (!Array.isArray(ids) || ids.some((id) => typeof id !== "string" || id.length > 64)) {
      throw badRequest('"userIds" must be a list of user ids.');
    }
    if (ids.length > BAN_STATUS_BATCH) throw badRequest(`Ask for at most ${BAN_STATUS_BATCH} users at once.`);
    const unique = [...new Set(ids as string[])];
    if (unique.length === 0) return { success: true, banned: [] };
    const banned = bannedUserIds(db, unique);
    return { success: true, banned: unique.filter((id) => banned.has(id)) };
  });

  app.get("/api/users/@me/birth", { preHandler: requireAuth(ctx) }, async (request) => {
    const { user } = authOf(request);
    return { success: true, birthYear: user.birth_year, privateBirthday: null };
  });

  // A year under the minimum age disables the account and signs it out everywhere; the answer
  // (403, type "account_underage") tells this client to sign out too.
  app.put("/api/users/@me/birth-year", { preHandler: requireAuth(ctx) }, async (request) => {
    const { userId } = authOf(request);
    const now = Date.now();
    const birthYear = readBirthYear(bodyOf(request).birthYear, now);
    if (isUnderage(birthYear, now)) {
      db.transaction(() => {
        disableUnderage(db, userId, birthYear, now);
        revokeUserSessions(db, userId, "account_underage", now);
      })();
      ctx.events.checkSessions(userId);
      request.log.info({ userId }, "account disabled: under the minimum age");
      throw underageError();
    }
    setBirthYear(db, userId, birthYear, now);
    return { success: true, birthYear };
  });
}
