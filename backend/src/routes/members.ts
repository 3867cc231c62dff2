// Member pages of a server (the paged, searchable member list the member views read over REST):
// every member, or with `userType` the administrators ("admins") or the banned users ("banned",
// for those who may ban). Rows carry presence as the caller may see it.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { memberEntries, serverMemberRecord } from "../domain/members.js";
import { userSummaries } from "../domain/profiles.js";
import { serverAccess, serverBans } from "../domain/servers.js";
import { badRequest, optionalText, queryOf } from "./input.js";
import { optionalInteger } from "./server-input.js";

type ServerParams = { Params: { serverId: string } };

const paged = <T>(rows: T[], page: number, limit: number) => {
  const total = rows.length;
  const totalPages = Math.max(1, Math.ceil(total / limit));
  return {
    members: rows.slice((page - 1) * limit, page * limit),
    pagination: { page, limit, total, totalPages, hasNext: page * limit < total },
  };
};

export function membersRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.get<ServerParams>("/api/servers/:serverId/members", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    const query = queryOf(request);
    const page = optionalInteger(query, "page", 1, 100_000) ?? 1;
    const limit = optionalInteger(query, "limit", 1, 100) ?? 10;
    const search = (optionalText(query, "search", 100) ?? "").trim().toLowerCase();
    const userType = optionalText(query, "userType", 20) ?? "";
    const matches = (...texts: string[]) => search === "" || texts.some((text) => text.toLowerCase().includes(search));
    reply.header("Cache-Control", "no-store");

    if (userType === "banned") {
      access.require("BAN_MEMBERS");
      const bans = serverBans(db, access.server.id);
      const people = userSummaries(db, bans.map((ban) => ban.user_id));
      const rows = bans
        .map((ban) => ({ ban, person: people.get(ban.user_id) }))
        .filter(({ person }) => person && matches(person.name, person.username))
        .map(({ ban, person }) => ({
          ...person!,
          userId: ban.user_id,
          reason: ban.reason,
          bannedAt: new Date(ban.created_at).toISOString(),
        }));
      return { success: true, message: "OK", data: paged(rows, page, limit) };
    }
    if (userType !== "" && userType !== "admins" && userType !== "all") throw badRequest('"userType" must be "banned" or "admins".');

    const entries = memberEntries(ctx, access.server, userId).filter(
      (entry) => (userType !== "admins" || entry.isOwner || entry.isAdmin) && matches(entry.shownName, entry.displayName, entry.username),
    );
    return { success: true, message: "OK", data: paged(entries.map(serverMemberRecord), page, limit) };
  });
}
