// Invites family: what an invite code leads to (the landing page's preview), joining by code (or
// by id for a public server), and the server's one invite code. A join is refused, with a `type`
// the client turns into its text, when the code is unknown or expired, the user is banned, the
// server is locked down, the account does not meet the server's verification level, or the user
// has joined too many servers lately.
import type { FastifyInstance } from "fastify";
import { isoTime, type UserRow } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { startScreening, screeningStatus } from "../domain/screening.js";
import { buildServerReady } from "../domain/sessionBundle.js";
import { recordAuditEntry } from "../domain/audit.js";
import { addMember, recentJoinTimes, recordJoin, refreshInviteCode } from "../domain/serverWrites.js";
import { findServer, findServerByInviteCode, isBanned, isMember, memberIds, serverAccess, type ServerRow } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf, requiredText } from "./input.js";
import { requiredId } from "./server-input.js";

const INVITE_CODE_MAX = 64;
const MINUTE_MS = 60_000;
const DAY_MS = 24 * 60 * MINUTE_MS;

/** A join refusal the client explains by its `type`. */
const joinError = (status: number, type: string, message: string, extra: Record<string, unknown> = {}, headers = {}) =>
  new HttpError(status, type.toUpperCase(), message, headers, { type, ...extra });

const isExpired = (server: ServerRow, now: number) => server.invite_code_expires !== null && server.invite_code_expires <= now;

/**
 * What the server's verification level asks of an account that joins: 1 a confirmed address,
 * 2 also an account older than 5 minutes, 3 and above older than 5 days. (Level 3's "member for
 * 30 minutes" is about speaking, not joining.)
 */
function verificationRefusal(server: ServerRow, user: UserRow, now: number): HttpError | null {
  const level = server.verification_level;
  if (level >= 1 && user.email_verified !== 1) {
    return joinError(403, "verification_email_required", "This server requires a verified email. Verify your email and try again.");
  }
  const minimumAge = level >= 3 ? 5 * DAY_MS : level === 2 ? 5 * MINUTE_MS : 0;
  if (now - user.created_at < minimumAge) {
    const needed = level >= 3 ? "5 days" : "5 minutes";
    return joinError(403, "verification_account_age", `This server only accepts accounts older than ${needed}.`, {
      requiredAgeSeconds: minimumAge / 1000,
    });
  }
  return null;
}

/** Refuses the join when the user used up the join budget; otherwise records it. */
function countJoin(ctx: AppContext, userId: string, serverId: string, now: number): void {
  const { db } = ctx;
  const limit = ctx.config.servers.joinLimit;
  if (limit === null) return;
  const since = now - limit.windowMs;
  const recent = recentJoinTimes(db, userId, since);
  if (recent.length >= limit.max) {
    const retryAfter = Math.max(1, Math.ceil((recent[recent.length - limit.max]! + limit.windowMs - now) / 1000));
    throw joinError(429, "server_join_limit", "You've joined too many servers today. Try again tomorrow.", { retryAfter }, {
      "Retry-After": String(retryAfter),
    });
  }
  recordJoin(db, userId, serverId, now);
}

/**
 * Makes the user a member of the server unless already one, with every refusal of a join (by id:
 * public servers only) and the events of a new member. Answers whether the user was a member.
 */
export function joinAsMember(ctx: AppContext, user: UserRow, serverId: string, byId: boolean): boolean {
  const { db } = ctx;
  const userId = user.id;
  const now = Date.now();
  const alreadyMember = isMember(db, serverId, userId);
  if (!alreadyMember) {
    // Checked and written in one transaction, so two joins at once cannot both pass the budget.
    db.transaction(() => {
      const server = findServer(db, serverId)!;
      if (isBanned(db, serverId, userId)) throw joinError(403, "user_banned", "You are banned from this server.");
      if (byId && server.type !== "public") {
        throw joinError(403, "server_not_public", "This server is private — you need an invite link to join.");
      }
      if (!byId && isExpired(server, now)) throw joinError(410, "invite_code_expired", "This invite has expired. Ask for a new one.");
      if (server.lockdown_until !== null && server.lockdown_until > now) {
        const reason = server.lockdown_reason.trim();
        throw joinError(
          403,
          "server_lockdown",
          reason ? `This server is in raid lockdown (${reason}). Try again later.` : "This server is in raid lockdown. Try again later.",
          { reason, lockdownUntil: isoTime(server.lockdown_until) },
        );
      }
      const refusal = verificationRefusal(server, user, now);
      if (refusal) throw refusal;
      countJoin(ctx, userId, serverId, now);
      addMember(db, serverId, userId, now);
      startScreening(db, server, userId, now);
    }).immediate();
    ctx.events.membershipChanged(userId);
    ctx.events.publish(
      memberIds(db, serverId).filter((id) => id !== userId),
      "SERVER_MEMBER_ADD",
      { serverId, userId },
    );
  }
  return alreadyMember;
}

export function invitesRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  const inviteLink = (code: string) => `${ctx.config.appUrl}/invite/${code}`;

  // The landing page's preview. Anyone holding the code may see it; signed in, the answer also
  // says whether the visitor is a member or banned there.
  app.get("/get_server_by_invite", { preHandler: requireAuth(ctx, { optional: true }) }, async (request) => {
    const code = requiredText(queryOf(request), "invite_code", INVITE_CODE_MAX).trim();
    const server = findServerByInviteCode(db, code);
    if (!server) throw joinError(404, "invite_code_not_found", "This invite is invalid or has been deleted.");
    const me = request.auth?.userId;
    const members = memberIds(db, server.id);
    const online = ctx.realtime ? members.filter((id) => ctx.realtime!.isOnline(id)).length : 0;
    const icon = server.icon_url || null;
    return {
      success: true,
      server: {
        server_id: server.id,
        id: server.id,
        name: server.name,
        description: server.description,
        icon,
        iconUrl: icon,
        banner: server.banner_url,
        type: server.type,
        member_count: members.length,
        memberCount: members.length,
        online_count: online,
        onlineCount: online,
        is_member: me !== undefined && members.includes(me),
        is_banned: me !== undefined && isBanned(db, server.id, me),
        is_expired: isExpired(server, Date.now()),
        invite_code_expires: isoTime(server.invite_code_expires),
      },
    };
  });

  app.post("/join_server_by_invite", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const code = optionalText(body, "invite_code", INVITE_CODE_MAX)?.trim();
    const byId = body.join_type === "server_id" || (!code && body.server_id !== undefined);
    if (!byId && !code) throw badRequest('"invite_code" is required.');
    const found = byId ? findServer(db, requiredId(body, "server_id")) : findServerByInviteCode(db, code!);
    if (!found) {
      throw byId
        ? joinError(404, "server_not_found", "Server not found.")
        : joinError(404, "invite_code_not_found", "This invite is invalid or has been deleted.");
    }
    const serverId = found.id;
    const alreadyMember = joinAsMember(ctx, authOf(request).user, serverId, byId);
    const server = findServer(db, serverId)!;
    const entry = buildServerReady(db, serverId, userId)!;
    if (!alreadyMember) ctx.events.publish([userId], "SERVER_READY", { serverId, serverEntry: entry });
    return {
      success: true,
      server_id: serverId,
      serverId,
      server_name: server.name,
      message: alreadyMember ? "You are already a member of this server" : "Joined the server",
      screening_required: screeningStatus(db, server, userId) !== "accepted",
      screening_rules: server.screening_rules,
      screening_terms: server.screening_terms,
      server_ready: entry,
    };
  });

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

  // Those who manage the server get a new code, which replaces the old one at once. Those who may
  // only invite get a code only while the server has no working one; otherwise the current one,
  // so inviting never voids the link others already hold.
  app.post("/refresh_invite_code", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, requiredId(bodyOf(request), "server_id", "serverId"), userId);
    access.require("CREATE_INVITE");
    const server = access.server;
    const now = Date.now();
    const replaces = access.can("MANAGE_SERVER");
    if (!replaces && server.invite_code && !isExpired(server, now)) {
      return {
        success: true,
        inviteLink: inviteLink(server.invite_code),
        inviteCode: server.invite_code,
        inviteCodeExpires: isoTime(server.invite_code_expires),
      };
    }
    const { code, expires } = db.transaction(() => {
      const fresh = refreshInviteCode(db, server.id, now, ctx.config.servers.inviteTtlMs);
      recordAuditEntry(db, {
        serverId: server.id,
        actorId: userId,
        action: server.invite_code ? "invite_regenerate" : "invite_create",
        targetType: "invite",
        targetId: fresh.code,
        changes: [
          { key: "invite_code", old_value: server.invite_code ?? null, new_value: fresh.code },
          { key: "invite_code_expires", old_value: isoTime(server.invite_code_expires), new_value: isoTime(fresh.expires) },
        ],
      });
      return fresh;
    })();
    return { success: true, inviteLink: inviteLink(code), inviteCode: code, inviteCodeExpires: isoTime(expires) };
  });
}
