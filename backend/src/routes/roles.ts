// Roles family: the role list (with the built-in owner and admin rows), creating, changing,
// reordering and deleting roles, a member's roles, and the member pages of a server and of a role.
// Role management follows the hierarchy: a user manages only roles below their most senior one
// (the owner and additional admins stand above all) and grants only permissions they hold.
import type { FastifyInstance } from "fastify";
import { recordAuditEntry, type AuditEntryInput } from "../domain/audit.js";
import { isoTime } from "../domain/accounts.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { ALL_PERMISSIONS, EVERYONE_ROLE_ID, missingPermissions, setToWire, toSet } from "../domain/permissions.js";
import { roleRecord } from "../domain/records.js";
import {
  deleteRole,
  insertRole,
  memberPageRows,
  moveRoles,
  roleMemberCounts,
  setMemberRoles,
  updateRole,
  type MemberPageRow,
} from "../domain/roleWrites.js";
import { publishPermissionUpdate, publishViewChanges, snapshotViewers } from "../domain/serverEvents.js";
import { findRole, forbidden, notFound, serverAccess, serverRoles, type RoleRow, type ServerAccess } from "../domain/servers.js";
import { newId } from "../db/ids.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, queryOf } from "./input.js";
import { optionalBoolean, optionalColor, optionalInteger, optionalName, optionalPermissionSet } from "./server-input.js";

const ROLE_NAME_MAX = 100;
const MAX_ROLES_PER_SERVER = 250;
const MAX_POSITION = 100_000;
const OWNER_ROW = "server_owner";
const ADMIN_ROW = "additional_admin";
const SYSTEM_ROWS = new Set([OWNER_ROW, ADMIN_ROW]);

type ServerParams = { Params: { serverId: string } };
type RoleParams = { Params: { serverId: string; roleId: string } };

const PAGE_MAX = 200;
const OFFSET_MAX = 1_000_000;

function pageOf(query: Record<string, unknown>, defaultLimit: number) {
  // Paging numbers are whole numbers in range, read like every other page of the API.
  const limit = optionalInteger(query, "limit", 1, PAGE_MAX) ?? defaultLimit;
  const offset = optionalInteger(query, "offset", 0, OFFSET_MAX) ?? 0;
  const search = typeof query.search === "string" ? query.search.trim().slice(0, 100) : "";
  return { limit, offset, search };
}

function refuseGrant(access: ServerAccess, added: bigint): void {
  const missing = missingPermissions(access.permissions(), added);
  if (missing.length > 0) throw forbidden(`You can't grant permissions you don't have: ${missing.join(", ")}.`);
}

export function rolesRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  const roleCounts = (serverId: string) => roleMemberCounts(db, serverId);

  const roleList = (access: ServerAccess) => {
    const serverId = access.server.id;
    const counts = roleCounts(serverId);
    const members = access.data.memberRoles.size;
    const system = (id: string, name: string, position: number, count: number) => ({
      id,
      name,
      color: "",
      position,
      permissions: setToWire(ALL_PERMISSIONS),
      hoist: false,
      mentionable: false,
      is_default: false,
      is_system: true,
      member_count: count,
      memberCount: count,
    });
    return [
      system(OWNER_ROW, "Server Owner", MAX_POSITION + 2, 1),
      system(ADMIN_ROW, "Server Admin", MAX_POSITION + 1, access.data.additionalAdmins.length),
      ...serverRoles(db, serverId).map((row) => roleRecord(row, row.id === EVERYONE_ROLE_ID ? members : counts.get(row.id) ?? 0)),
    ];
  };

  /** Roles changed: every member gets the new seed; members whose view changed get the channels. */
  const announceRoles = (serverId: string, reason: string, before: ReturnType<typeof snapshotViewers>) => {
    publishPermissionUpdate(ctx, serverId, { type: "roles", reason, seed: true });
    publishViewChanges(ctx, serverId, before);
  };

  const audit = (
    access: ServerAccess,
    action: string,
    roleId: string | null,
    roleName: string | null,
    extra: Pick<AuditEntryInput, "changes" | "details"> = {},
  ) => recordAuditEntry(db, { serverId: access.server.id, actorId: access.userId, action, targetType: "role", targetId: roleId, targetName: roleName, ...extra });

  const editableRole = (access: ServerAccess, roleId: string): RoleRow => {
    if (SYSTEM_ROWS.has(roleId)) throw new HttpError(400, "SYSTEM_ROLE", "System roles cannot be edited.");
    const role = findRole(db, access.server.id, roleId);
    if (!role) throw notFound("ROLE_NOT_FOUND", "Role not found.");
    access.require("MANAGE_ROLES");
    if (!access.canManageRole(role)) throw forbidden("You can only manage roles below your highest role.", "ROLE_HIERARCHY");
    return role;
  };

  app.get<ServerParams>("/servers/:serverId/roles", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    return { success: true, roles: roleList(access) };
  });

  app.post<ServerParams>("/servers/:serverId/roles", { preHandler: auth }, async (request, reply) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_ROLES");
    const body = bodyOf(request);
    const name = optionalName(body, "name", ROLE_NAME_MAX) ?? "new role";
    const color = optionalColor(body, "color") ?? "";
    const permissions = optionalPermissionSet(body, "permissions") ?? 0n;
    const hoist = optionalBoolean(body, "hoist") ?? false;
    const mentionable = optionalBoolean(body, "mentionable") ?? false;
    refuseGrant(access, permissions);
    const serverId = access.server.id;
    if (serverRoles(db, serverId).length >= MAX_ROLES_PER_SERVER) {
      throw new HttpError(400, "TOO_MANY_ROLES", `A server can have at most ${MAX_ROLES_PER_SERVER} roles.`);
    }
    const id = newId();
    const now = Date.now();
    // New roles start at the bottom, just above "@everyone".
    insertRole(db, { serverId, id, name, color, permissions, hoist, mentionable, now });
    publishPermissionUpdate(ctx, serverId, { type: "roles", reason: "role_created", seed: true });
    audit(access, "role_create", id, name, { details: { name, color, permissions: permissions.toString(), hoist, mentionable } });
    reply.status(201);
    return { success: true, role: roleRecord(findRole(db, serverId, id)!, 0) };
  });

  // Registered before "/roles/:roleId" so "positions" is never taken for a role id.
  app.put<ServerParams>("/servers/:serverId/roles/positions", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_ROLES");
    const list = bodyOf(request).positions;
    if (!Array.isArray(list) || list.length === 0 || list.length > MAX_ROLES_PER_SERVER) {
      throw badRequest('"positions" must be a non-empty list of { roleId, position }.');
    }
    const moves = list.map((item: unknown) => {
      const entry = (typeof item === "object" && item !== null ? item : {}) as Record<string, unknown>;
      if (typeof entry.roleId !== "string") throw badRequest('Every entry of "positions" needs a "roleId".');
      const position = optionalInteger(entry, "position", 1, MAX_POSITION);
      if (position === undefined) throw badRequest('Every entry of "positions" needs a "position".');
      const role = editableRole(access, entry.roleId);
      if (role.is_default === 1) throw new HttpError(400, "DEFAULT_ROLE", "The @everyone role has no position to change.");
      if (position >= access.topPosition) throw forbidden("A role cannot be moved to or above your highest role.", "ROLE_HIERARCHY");
      return { id: role.id, position };
    });
    const serverId = access.server.id;
    const before = snapshotViewers(db, serverId);
    moveRoles(db, serverId, moves, Date.now());
    announceRoles(serverId, "roles_reordered", before);
    audit(access, "role_positions_update", null, null, { details: { moved: moves.length } });
    return { success: true, roles: roleList(serverAccess(db, serverId, access.userId)) };
  });

  app.put<RoleParams>("/servers/:serverId/roles/:roleId", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    const role = editableRole(access, request.params.roleId);
    const body = bodyOf(request);
    const isDefault = role.is_default === 1;
    const changes: [string, unknown][] = [];
    const put = (column: string, value: unknown) => value !== undefined && changes.push([column, value]);
    const permissions = optionalPermissionSet(body, "permissions");
    if (permissions !== undefined) {
      refuseGrant(access, permissions & ~toSet(role.permissions));
      changes.push(["permissions", permissions.toString()]);
    }
    // The base role keeps its name and place; only its permissions change.
    if (!isDefault) {
      put("name", optionalName(body, "name", ROLE_NAME_MAX));
      put("color", optionalColor(body, "color"));
      for (const name of ["hoist", "mentionable"] as const) {
        const value = optionalBoolean(body, name);
        if (value !== undefined) changes.push([name, value ? 1 : 0]);
      }
      const position = optionalInteger(body, "position", 1, MAX_POSITION);
      if (position !== undefined && position !== role.position) {
        if (position >= access.topPosition) throw forbidden("A role cannot be moved to or above your highest role.", "ROLE_HIERARCHY");
        changes.push(["position", position]);
      }
    }
    const serverId = access.server.id;
    if (changes.length > 0) {
      const before = snapshotViewers(db, serverId);
      updateRole(db, serverId, role.id, changes, Date.now());
      announceRoles(serverId, "role_updated", before);
      const old = role as unknown as Record<string, unknown>;
      audit(access, "role_update", role.id, role.name, {
        changes: changes.map(([key, value]) => ({ key, old_value: old[key], new_value: value })),
      });
    }
    const count = isDefault ? access.data.memberRoles.size : roleCounts(serverId).get(role.id) ?? 0;
    return { success: true, role: roleRecord(findRole(db, serverId, role.id)!, count) };
  });

  app.delete<RoleParams>("/servers/:serverId/roles/:roleId", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    const role = editableRole(access, request.params.roleId);
    if (role.is_default === 1) throw new HttpError(400, "DEFAULT_ROLE", "The @everyone role cannot be deleted.");
    const serverId = access.server.id;
    const before = snapshotViewers(db, serverId);
    deleteRole(db, serverId, role.id);
    announceRoles(serverId, "role_deleted", before);
    audit(access, "role_delete", role.id, role.name);
    return { success: true };
  });

  app.put<{ Params: { serverId: string; userId: string } }>(
    "/servers/:serverId/members/:userId/roles",
    { preHandler: auth },
    async (request) => {
      const access = serverAccess(db, request.params.serverId, authOf(request).userId);
      access.require("MANAGE_ROLES");
      const targetId = request.params.userId;
      const current = access.data.memberRoles.get(targetId);
      if (!current) throw notFound("MEMBER_NOT_FOUND", "That user is not a member of this server.");
      if (targetId !== access.userId && !access.outranks(targetId)) {
        throw forbidden("You can only change the roles of members below you.", "ROLE_HIERARCHY");
      }
      const list = bodyOf(request).roles;
      if (!Array.isArray(list) || list.length > MAX_ROLES_PER_SERVER || list.some((id) => typeof id !== "string")) {
        throw badRequest('"roles" must be a list of role ids.');
      }
      const serverId = access.server.id;
      // "@everyone" and the built-in rows are not held through this list.
      const wanted = [...new Set(list as string[])].filter((id) => id !== EVERYONE_ROLE_ID && !SYSTEM_ROWS.has(id));
      for (const id of wanted) if (!findRole(db, serverId, id)) throw badRequest(`There is no role ${id} in this server.`, "UNKNOWN_ROLE");
      const changed = [...wanted.filter((id) => !current.includes(id)), ...current.filter((id) => !wanted.includes(id))];
      for (const id of changed) {
        if (!access.canManageRole(findRole(db, serverId, id)!)) {
          throw forbidden("You can only give or take roles below your highest role.", "ROLE_HIERARCHY");
        }
      }
      if (changed.length > 0) {
        const before = snapshotViewers(db, serverId);
        setMemberRoles(db, serverId, targetId, wanted);
        publishPermissionUpdate(ctx, serverId, { type: "member_roles", reason: "member_roles_updated", affectedUserId: targetId });
        publishViewChanges(ctx, serverId, before);
        recordAuditEntry(db, {
          serverId,
          actorId: access.userId,
          action: "member_roles_update",
          targetType: "user",
          targetId,
          changes: [{ key: "roles", old_value: [...current].sort(), new_value: [...wanted].sort() }],
        });
      }
      return { success: true, roles: wanted.sort() };
    },
  );

  const memberRecord = (access: ServerAccess, row: MemberPageRow) => {
    const roles = access.data.memberRoles.get(row.user_id) ?? [];
    return {
      id: row.user_id,
      userId: row.user_id,
      name: row.display_name,
      username: row.username,
      nickname: row.nickname ?? "",
      avatarUrl: row.server_avatar_url || row.avatar_url || "",
      serverAvatar: row.server_avatar_url || null,
      registered: isoTime(row.created_at),
      joinedAt: isoTime(row.joined_at),
      isOwner: row.user_id === access.server.owner_id,
      isAdmin: access.data.additionalAdmins.includes(row.user_id),
      isBot: false,
      roles,
      customRoleIds: roles,
      customRoles: roles,
    };
  };

  /** A page of the server's members, optionally only those in `only`, matching the search. */
  const memberPage = (access: ServerAccess, query: Record<string, unknown>, defaultLimit: number, only?: string[]) => {
    const { total, rows } = memberPageRows(db, access.server.id, pageOf(query, defaultLimit), only);
    return { success: true, total, members: rows.map((row) => memberRecord(access, row)) };
  };

  app.get<ServerParams>("/servers/:serverId/members", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    return memberPage(access, queryOf(request), 100);
  });

  app.get<RoleParams>("/servers/:serverId/roles/:roleId/members", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    const roleId = request.params.roleId;
    const query = queryOf(request);
    if (roleId === "everyone" || roleId === EVERYONE_ROLE_ID) return memberPage(access, query, 50);
    if (roleId === OWNER_ROW) return memberPage(access, query, 50, [access.server.owner_id]);
    if (roleId === ADMIN_ROW) return memberPage(access, query, 50, access.data.additionalAdmins);
    if (!findRole(db, access.server.id, roleId)) throw notFound("ROLE_NOT_FOUND", "Role not found.");
    const holders = [...access.data.memberRoles].filter(([, roles]) => roles.includes(roleId)).map(([userId]) => userId);
    return memberPage(access, query, 50, holders);
  });

  // Member roles are kept consistent by the schema, so there is never anything to repair.
  app.post<ServerParams>("/servers/:serverId/fix-member-roles", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_ROLES");
    return { success: true, fixed: true, repaired: 0 };
  });

}
