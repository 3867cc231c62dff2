// Channels and categories family: creating, changing and deleting channels and categories, and the
// permission overwrites of channels and categories. Channel events reach only the members who may
// view the channel; a change to who may view it makes it appear or vanish for exactly those
// members whose view changed.
import type { FastifyInstance, FastifyRequest } from "fastify";
import { findUserById } from "../domain/accounts.js";
import { recordAuditEntry, type AuditEntryInput } from "../domain/audit.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { EVERYONE_ROLE_ID, missingPermissions, PERMISSIONS, toSet } from "../domain/permissions.js";
import { categoryRecord, channelRecord, overwriteRecord, parseJsonList, serverRecord } from "../domain/records.js";
import {
  channelEventPayload,
  publishPermissionUpdate,
  publishToMembers,
  publishViewChanges,
  snapshotViewers,
  viewersOf,
} from "../domain/serverEvents.js";
import {
  canonicalOverwrites,
  categoryCount,
  channelCount,
  deleteCategory,
  deleteChannel,
  insertCategory,
  insertChannel,
  isSynced,
  markChannelPrivate,
  patchOverwrite,
  repairDefaultChannel,
  replaceCategoryOverwrites,
  replaceChannelOverwrites,
  sameOverwrites,
  updateCategory,
  updateChannel,
} from "../domain/serverWrites.js";
import {
  categoryOverwriteRows,
  channelAccess,
  channelOverwriteRows,
  findCategory,
  findChannel,
  findRole,
  findServer,
  forbidden,
  notFound,
  serverAccess,
  serverCategories,
  serverChannels,
  type ChannelRow,
  type OverwriteRow,
  type ServerAccess,
} from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf, type Fields } from "./input.js";
import {
  nonceOf,
  optionalBoolean,
  optionalColor,
  optionalId,
  optionalInteger,
  optionalName,
  optionalTextList,
  permissionSetOf,
  requiredId,
} from "./server-input.js";

export const CHANNEL_TYPES = ["text", "announcement", "voice", "video", "threads", "tasks", "calendar", "game"];
const CHANNEL_NAME_MAX = 100;
const CATEGORY_NAME_MAX = 50;
const TERMS_MAX = 4000;
const MAX_CHANNELS_PER_SERVER = 500;
const MAX_CATEGORIES_PER_SERVER = 100;
const MAX_OVERWRITES = 200;
const MAX_SLOW_MODE_SECONDS = 6 * 60 * 60;

/** The overwrite list of a request body, with every target checked against the server. */
function overwriteList(ctx: AppContext, serverId: string, body: Fields): OverwriteRow[] {
  const list = body.permission_overrides ?? body.permissionOverrides;
  if (!Array.isArray(list) || list.length > MAX_OVERWRITES) {
    throw badRequest(`"permission_overrides" must be a list of at most ${MAX_OVERWRITES} overwrites.`);
  }
  return canonicalOverwrites(
    list.map((item: unknown, index) => {
      if (typeof item !== "object" || item === null) throw badRequest(`Overwrite ${index + 1} must be an object.`);
      const entry = item as Fields;
      const type = entry.target_type ?? entry.type;
      const targetId = entry.target_id ?? entry.targetId;
      if (type !== "role" && type !== "user" && type !== "member") {
        throw badRequest(`Overwrite ${index + 1}: "target_type" must be "role" or "user".`);
      }
      if (typeof targetId !== "string" || targetId === "" || targetId.length > 64) {
        throw badRequest(`Overwrite ${index + 1}: "target_id" must be an id.`);
      }
      return overwriteEntry(ctx, serverId, type === "member" ? "user" : type, targetId, entry.allow ?? 0, entry.deny ?? 0);
    }),
  );
}

function overwriteEntry(ctx: AppContext, serverId: string, type: "role" | "user", targetId: string, allowValue: unknown, denyValue: unknown) {
  if (type === "role" && targetId !== EVERYONE_ROLE_ID && !findRole(ctx.db, serverId, targetId)) {
    throw badRequest(`There is no role ${targetId} in this server.`, "UNKNOWN_ROLE");
  }
  if (type === "user" && !findUserById(ctx.db, targetId)) throw badRequest(`There is no user ${targetId}.`, "UNKNOWN_USER");
  const allow = permissionSetOf(allowValue, "allow");
  const deny = permissionSetOf(denyValue, "deny");
  if ((allow & deny) !== 0n) throw badRequest("A permission cannot be both allowed and denied for the same target.");
  return { type, targetId, allow: allow.toString(), deny: deny.toString() };
}

/** Refuses a change of overwrites that touches permissions the user does not hold there. */
function checkOverwriteChange(access: ServerAccess, channelId: string | null, before: OverwriteRow[], after: OverwriteRow[]): void {
  const key = (row: OverwriteRow) => `${row.target_type}:${row.target_id}`;
  const old = new Map(before.map((row) => [key(row), row]));
  const next = new Map(after.map((row) => [key(row), row]));
  let changed = 0n;
  for (const k of new Set([...old.keys(), ...next.keys()])) {
    const a = old.get(k);
    const b = next.get(k);
    changed |= (toSet(a?.allow) ^ toSet(b?.allow)) | (toSet(a?.deny) ^ toSet(b?.deny));
  }
  const missing = missingPermissions(access.permissions(channelId), changed);
  if (missing.length > 0) {
    throw forbidden(`You can't change permissions you don't have here: ${missing.join(", ")}.`);
  }
}

/** The channel named by a body, refusing one of another server than the body says. */
function bodyChannel(ctx: AppContext, body: Fields, userId: string) {
  const found = channelAccess(ctx.db, requiredId(body, "channelId", "channel_id"), userId);
  const serverId = optionalId(body, "serverId") ?? optionalId(body, "server_id");
  if (serverId && serverId !== found.channel.server_id) throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
  return found;
}

function channelType(body: Fields): string {
  const type = optionalText(body, "type", 32)?.trim().toLowerCase() ?? "text";
  if (!CHANNEL_TYPES.includes(type)) throw badRequest(`"type" must be one of ${CHANNEL_TYPES.join(", ")}.`);
  return type;
}

export function channelsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  const now = () => Date.now();

  /** The audit entry of a change the route just made. */
  const audit = (
    access: ServerAccess,
    action: string,
    targetType: "channel" | "category",
    targetId: string,
    targetName: string,
    extra: Pick<AuditEntryInput, "changes" | "details"> = {},
  ) => recordAuditEntry(db, { serverId: access.server.id, actorId: access.userId, action, targetType, targetId, targetName, ...extra });

  /** Overwrites of one channel changed: tell viewers the new lists, and who gained or lost it. */
  const announceOverwrites = (serverId: string, channelIds: string[], before: ReturnType<typeof snapshotViewers>) => {
    publishPermissionUpdate(ctx, serverId, { type: "channel_overwrites", reason: "channel_permissions_updated", channelIds });
    publishViewChanges(ctx, serverId, before);
  };

  app.post("/create_channel", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const access = serverAccess(db, requiredId(body, "serverId", "server_id"), userId);
    access.require("MANAGE_CHANNELS");
    const serverId = access.server.id;
    const name = optionalName(body, "name", CHANNEL_NAME_MAX);
    if (name === undefined) throw badRequest('"name" is required.');
    const type = channelType(body);
    const description = optionalText(body, "description", 1024)?.trim() ?? "";
    const topic = optionalText(body, "topic", 1024)?.trim();
    const isNsfw = optionalBoolean(body, "isNsfw") ?? false;
    const termsRequired = optionalBoolean(body, "termsRequired") ?? false;
    const termsText = optionalText(body, "termsText", TERMS_MAX) ?? "";
    const isPrivate = optionalBoolean(body, "isPrivate") ?? false;
    const allowedUsers = optionalTextList(body, "allowedUsers", 200, 64) ?? [];
    const categoryId = optionalId(body, "categoryId") ?? null;
    const nonce = nonceOf(body);
    if (categoryId && findCategory(db, categoryId)?.server_id !== serverId) {
      throw badRequest('"categoryId" is not a category of this server.');
    }
    for (const id of allowedUsers) if (!findUserById(db, id)) throw badRequest(`There is no user ${id}.`, "UNKNOWN_USER");
    if (channelCount(db, serverId) >= MAX_CHANNELS_PER_SERVER) {
      throw new HttpError(400, "TOO_MANY_CHANNELS", `A server can have at most ${MAX_CHANNELS_PER_SERVER} channels.`);
    }

    const channelId = db
      .transaction(() => {
        const id = insertChannel(db, { serverId, name, type, description, topic, categoryId, isNsfw, termsText, termsRequired, now: now() });
        // A channel made inside a category starts with the category's overwrites.
        const rows = categoryId ? categoryOverwriteRows(db, categoryId) : [];
        if (isPrivate) {
          patchOverwrite(rows, "role", EVERYONE_ROLE_ID, { deny: PERMISSIONS.VIEW_CHANNELS });
          // Whoever makes a private channel keeps seeing it.
          for (const id2 of new Set([userId, ...allowedUsers])) patchOverwrite(rows, "user", id2, { allow: PERMISSIONS.VIEW_CHANNELS });
          markChannelPrivate(db, id, allowedUsers);
        }
        replaceChannelOverwrites(db, id, rows);
        return id;
      })
      .immediate();
    const payload = channelEventPayload(db, channelId)!;
    ctx.events.publish(viewersOf(snapshotViewers(db, serverId), channelId), "CHANNEL_CREATE", {
      ...payload,
      ...(nonce === undefined ? {} : { nonce }),
    });
    audit(access, "channel_create", "channel", channelId, name, { details: { type, private: isPrivate } });
    return { success: true, channel: channelRecord(findChannel(db, channelId)!) };
  });

  app.post("/update_channel", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { channel, access } = bodyChannel(ctx, body, userId);
    access.require("MANAGE_CHANNELS", channel.id);
    const changes: [string, unknown][] = [];
    const put = (column: string, value: unknown) => value !== undefined && changes.push([column, value]);
    put("name", optionalName(body, "name", CHANNEL_NAME_MAX));
    put("description", optionalText(body, "description", 1024)?.trim());
    put("topic", optionalText(body, "topic", 1024)?.trim());
    put("terms_text", optionalText(body, "termsText", TERMS_MAX));
    put("slow_mode_seconds", optionalInteger(body, "slowModeSeconds", 0, MAX_SLOW_MODE_SECONDS));
    put("user_limit", optionalInteger(body, "userLimit", 0, 99));
    put("bitrate", optionalInteger(body, "bitrate", 8000, 384000));
    for (const [column, name] of [
      ["is_nsfw", "isNsfw"],
      ["terms_required", "termsRequired"],
      ["is_locked", "isLocked"],
    ] as const) {
      const value = optionalBoolean(body, name);
      if (value !== undefined) changes.push([column, value ? 1 : 0]);
    }
    const isPrivate = optionalBoolean(body, "isPrivate");
    const allowedUsers = optionalTextList(body, "allowedUsers", 200, 64);
    for (const id of allowedUsers ?? []) if (!findUserById(db, id)) throw badRequest(`There is no user ${id}.`, "UNKNOWN_USER");
    const nonce = nonceOf(body);

    // Privacy is kept as overwrites, the one thing every permission check reads.
    const oldRows = channelOverwriteRows(db, channel.id);
    const rows = oldRows.map((row) => ({ ...row }));
    if (isPrivate !== undefined) {
      patchOverwrite(rows, "role", EVERYONE_ROLE_ID, isPrivate ? { deny: PERMISSIONS.VIEW_CHANNELS } : { clear: PERMISSIONS.VIEW_CHANNELS });
      changes.push(["is_private", isPrivate ? 1 : 0]);
    }
    if (allowedUsers !== undefined) {
      const previous = parseJsonList(channel.allowed_users);
      for (const id of previous) if (!allowedUsers.includes(id)) patchOverwrite(rows, "user", id, { clear: PERMISSIONS.VIEW_CHANNELS });
      for (const id of allowedUsers) patchOverwrite(rows, "user", id, { allow: PERMISSIONS.VIEW_CHANNELS });
      changes.push(["allowed_users", JSON.stringify(allowedUsers)]);
    }
    const overwritesChanged = !sameOverwrites(oldRows, rows);
    if (overwritesChanged) checkOverwriteChange(access, channel.id, oldRows, rows);

    const serverId = channel.server_id;
    const before = snapshotViewers(db, serverId);
    db.transaction(() => {
      if (changes.length > 0) {
        updateChannel(db, channel.id, changes, now());
      }
      if (overwritesChanged) replaceChannelOverwrites(db, channel.id, rows);
    })();
    const record = channelRecord(findChannel(db, channel.id)!);
    const after = snapshotViewers(db, serverId);
    const stayed = viewersOf(after, channel.id).filter((id) => before.viewers.get(id)?.has(channel.id));
    if (changes.length > 0 || overwritesChanged) {
      ctx.events.publish(stayed, "CHANNEL_UPDATE", { ...record, ...(nonce === undefined ? {} : { nonce }) });
    }
    if (overwritesChanged) announceOverwrites(serverId, [channel.id], before);
    if (changes.length > 0) {
      const old = channel as unknown as Record<string, unknown>;
      audit(access, "channel_update", "channel", channel.id, record.name ?? channel.name, {
        changes: changes.map(([key, value]) => ({ key, old_value: old[key], new_value: value })),
      });
    } else if (overwritesChanged) {
      audit(access, "channel_overwrites_update", "channel", channel.id, channel.name);
    }
    return { success: true, channel: record };
  });

  app.post("/delete_channel", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { channel, access } = bodyChannel(ctx, body, userId);
    access.require("MANAGE_CHANNELS", channel.id);
    const nonce = nonceOf(body);
    const serverId = channel.server_id;
    const viewers = viewersOf(snapshotViewers(db, serverId), channel.id);
    const defaultMoved = db
      .transaction(() => {
        deleteChannel(db, channel.id);
        return repairDefaultChannel(db, serverId);
      })
      .immediate();
    ctx.events.publish(viewers, "CHANNEL_DELETE", {
      id: channel.id,
      channelId: channel.id,
      serverId,
      ...(nonce === undefined ? {} : { nonce }),
    });
    if (defaultMoved) publishToMembers(ctx, serverId, "SERVER_UPDATE", { ...serverRecord(db, findServer(db, serverId)!), serverId });
    audit(access, "channel_delete", "channel", channel.id, channel.name);
    return { success: true };
  });

  // ---- categories ----

  type CategoryParams = { Params: { serverId: string; categoryId: string } };

  app.get<{ Params: { serverId: string } }>("/api/servers/:serverId/categories", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    const withChannels = queryOf(request).includeChannels !== "false";
    const visible = withChannels
      ? serverChannels(db, access.server.id).filter((channel) => access.can("VIEW_CHANNELS", channel.id))
      : [];
    const categories = serverCategories(db, access.server.id).map((row) => ({
      ...categoryRecord(row),
      ...(withChannels ? { channels: visible.filter((c) => c.category_id === row.id).map(channelRecord) } : {}),
    }));
    return { success: true, data: { categories } };
  });

  app.post<{ Params: { serverId: string } }>("/api/servers/:serverId/categories", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_CHANNELS");
    const name = optionalName(body, "name", CATEGORY_NAME_MAX);
    if (name === undefined) throw badRequest('"name" is required.');
    const emoji = optionalText(body, "emoji", 64)?.trim() ?? "";
    const color = optionalColor(body, "color") ?? "";
    const position = optionalInteger(body, "position", 0, 100_000) ?? 0;
    const nonce = nonceOf(body);
    const serverId = access.server.id;
    if (categoryCount(db, serverId) >= MAX_CATEGORIES_PER_SERVER) {
      throw new HttpError(400, "TOO_MANY_CATEGORIES", `A server can have at most ${MAX_CATEGORIES_PER_SERVER} categories.`);
    }
    const id = insertCategory(db, { serverId, name, emoji, color, position, now: now() });
    const category = categoryRecord(findCategory(db, id)!);
    publishToMembers(ctx, serverId, "CATEGORY_CREATE", category, nonce);
    audit(access, "category_create", "category", id, name);
    reply.status(201);
    return { success: true, category };
  });

  /** The category of a path, refusing ids of other servers. */
  const pathCategory = (serverId: string, categoryId: string, userId: string) => {
    const access = serverAccess(db, serverId, userId);
    const category = findCategory(db, categoryId);
    if (!category || category.server_id !== access.server.id) throw notFound("CATEGORY_NOT_FOUND", "Category not found.");
    return { access, category };
  };

  app.put<CategoryParams>("/api/servers/:serverId/categories/:categoryId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { access, category } = pathCategory(request.params.serverId, request.params.categoryId, userId);
    access.require("MANAGE_CHANNELS");
    const changes: [string, unknown][] = [];
    const put = (column: string, value: unknown) => value !== undefined && changes.push([column, value]);
    put("name", optionalName(body, "name", CATEGORY_NAME_MAX));
    put("emoji", optionalText(body, "emoji", 64)?.trim());
    put("color", optionalColor(body, "color"));
    put("position", optionalInteger(body, "position", 0, 100_000));
    const collapsed = optionalBoolean(body, "isCollapsed");
    if (collapsed !== undefined) changes.push(["is_collapsed", collapsed ? 1 : 0]);
    const nonce = nonceOf(body);
    if (changes.length > 0) {
      updateCategory(db, category.id, changes, now());
    }
    const record = categoryRecord(findCategory(db, category.id)!);
    if (changes.length > 0) {
      publishToMembers(ctx, category.server_id, "CATEGORY_UPDATE", record, nonce);
      const old = category as unknown as Record<string, unknown>;
      audit(access, "category_update", "category", category.id, category.name, {
        changes: changes.map(([key, value]) => ({ key, old_value: old[key], new_value: value })),
      });
    }
    return { success: true, category: record };
  });

  app.delete<CategoryParams>("/api/servers/:serverId/categories/:categoryId", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { access, category } = pathCategory(request.params.serverId, request.params.categoryId, userId);
    access.require("MANAGE_CHANNELS");
    const nonce = nonceOf(body);
    // Its channels become uncategorised.
    deleteCategory(db, category.id);
    publishToMembers(ctx, category.server_id, "CATEGORY_DELETE", { id: category.id, serverId: category.server_id }, nonce);
    audit(access, "category_delete", "category", category.id, category.name);
    return { success: true };
  });

  app.get<CategoryParams>("/api/servers/:serverId/categories/:categoryId/permissions", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const { category } = pathCategory(request.params.serverId, request.params.categoryId, userId);
    return { success: true, permission_overrides: categoryOverwriteRows(db, category.id).map(overwriteRecord) };
  });

  app.put<CategoryParams>("/api/servers/:serverId/categories/:categoryId/permissions", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const { access, category } = pathCategory(request.params.serverId, request.params.categoryId, userId);
    access.require("MANAGE_CHANNELS");
    const rows = overwriteList(ctx, category.server_id, body);
    const oldRows = categoryOverwriteRows(db, category.id);
    checkOverwriteChange(access, null, oldRows, rows);
    const serverId = category.server_id;
    // Channels that follow the category take the new list with it.
    const followers = serverChannels(db, serverId).filter((c) => c.category_id === category.id && isSynced(db, c.id, category.id));
    const before = snapshotViewers(db, serverId);
    db.transaction(() => {
      replaceCategoryOverwrites(db, category.id, rows);
      for (const channel of followers) replaceChannelOverwrites(db, channel.id, rows);
    })();
    if (followers.length > 0) announceOverwrites(serverId, followers.map((c) => c.id), before);
    if (!sameOverwrites(oldRows, rows)) audit(access, "category_overwrites_update", "category", category.id, category.name);
    return { success: true, permission_overrides: categoryOverwriteRows(db, category.id).map(overwriteRecord) };
  });

  // ---- channel overwrites ----

  type ChannelParams = { Params: { channelId: string } };

  const overwritesAnswer = (channel: ChannelRow) => {
    const category = channel.category_id ? findCategory(db, channel.category_id) : undefined;
    return {
      success: true,
      permission_overrides: channelOverwriteRows(db, channel.id).map(overwriteRecord),
      category_id: category?.id ?? null,
      category_name: category?.name ?? "",
      synced: category ? isSynced(db, channel.id, category.id) : false,
    };
  };

  /** Replaces a channel's overwrites after the checks, and announces the change. */
  const saveOverwrites = (access: ServerAccess, channel: ChannelRow, rows: OverwriteRow[]) => {
    const oldRows = channelOverwriteRows(db, channel.id);
    if (sameOverwrites(oldRows, rows)) return;
    checkOverwriteChange(access, channel.id, oldRows, rows);
    const before = snapshotViewers(db, channel.server_id);
    db.transaction(() => replaceChannelOverwrites(db, channel.id, rows))();
    announceOverwrites(channel.server_id, [channel.id], before);
    audit(access, "channel_overwrites_update", "channel", channel.id, channel.name);
  };

  app.get<ChannelParams>("/channels/:channelId/permissions", { preHandler: auth }, async (request) => {
    const { channel } = channelAccess(db, request.params.channelId, authOf(request).userId);
    return overwritesAnswer(channel);
  });

  app.post<ChannelParams>("/channels/:channelId/permissions", { preHandler: auth }, async (request) => {
    const { channel, access } = channelAccess(db, request.params.channelId, authOf(request).userId);
    access.require("MANAGE_CHANNELS", channel.id);
    saveOverwrites(access, channel, overwriteList(ctx, channel.server_id, bodyOf(request)));
    return overwritesAnswer(channel);
  });

  app.post<ChannelParams>("/channels/:channelId/permissions/sync", { preHandler: auth }, async (request) => {
    const { channel, access } = channelAccess(db, request.params.channelId, authOf(request).userId);
    access.require("MANAGE_CHANNELS", channel.id);
    if (!channel.category_id) throw new HttpError(400, "NO_CATEGORY", "This channel is not in a category.");
    saveOverwrites(access, channel, categoryOverwriteRows(db, channel.category_id));
    return overwritesAnswer(channel);
  });

  type TargetParams = { Params: { channelId: string; targetId: string } };
  const putOne = (type: "role" | "user") => async (request: FastifyRequest<TargetParams>) => {
    const { channel, access } = channelAccess(db, request.params.channelId, authOf(request).userId);
    access.require("MANAGE_CHANNELS", channel.id);
    const body = bodyOf(request);
    const entry = overwriteEntry(ctx, channel.server_id, type, request.params.targetId, body.allow ?? 0, body.deny ?? 0);
    const rows = channelOverwriteRows(db, channel.id).filter((r) => !(r.target_type === type && r.target_id === entry.targetId));
    rows.push({ target_type: type, target_id: entry.targetId, allow: entry.allow, deny: entry.deny });
    saveOverwrites(access, channel, rows);
    return overwritesAnswer(channel);
  };
  app.put<TargetParams>(
    "/channels/:channelId/permissions/user/:targetId",
    { preHandler: requireAuth(ctx, { bodyUserIdIsTarget: true }) },
    putOne("user"),
  );
  app.put<TargetParams>(
    "/channels/:channelId/permissions/role/:targetId",
    { preHandler: auth },
    putOne("role"),
  );
}
