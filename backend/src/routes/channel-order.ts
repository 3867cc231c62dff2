// Channel and category ordering: moving one channel (within its category, into another, or out of
// every category) and reordering the categories. Both need MANAGE_CHANNELS on the server; every
// channel whose position or category changed is announced to the members who may view it.
import type { FastifyInstance } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { recordAuditEntry } from "../domain/audit.js";
import { moveChannel, reorderCategories } from "../domain/channelOrder.js";
import { channelRecord } from "../domain/records.js";
import { publishToMembers, snapshotViewers, viewersOf } from "../domain/serverEvents.js";
import { findCategory, findChannel, notFound, serverAccess } from "../domain/servers.js";
import { badRequest, bodyOf } from "./input.js";
import { optionalId, optionalInteger, requiredId } from "./server-input.js";

const POSITION_MAX = 100_000;
const ORDERS_MAX = 100;

type ServerParams = { Params: { serverId: string } };

export function channelOrderRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  app.put<ServerParams>("/api/servers/:serverId/channels/reorder", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_CHANNELS");
    const serverId = access.server.id;
    const channel = findChannel(db, requiredId(body, "channelId"));
    if (!channel || channel.server_id !== serverId || !access.can("VIEW_CHANNELS", channel.id)) {
      throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
    }
    const categoryId = optionalId(body, "newCategoryId") ?? null;
    if (categoryId !== null && findCategory(db, categoryId)?.server_id !== serverId) {
      throw notFound("CATEGORY_NOT_FOUND", "Category not found.");
    }
    const position = optionalInteger(body, "newPosition", 0, POSITION_MAX);
    if (position === undefined) throw badRequest('"newPosition" is required.');
    const changed = db.transaction(() => moveChannel(db, channel, categoryId, position, Date.now()))();
    const viewers = snapshotViewers(db, serverId);
    for (const id of changed) {
      const row = findChannel(db, id);
      if (row) ctx.events.publish(viewersOf(viewers, id), "CHANNEL_REORDER", { ...channelRecord(row), serverId });
    }
    if (changed.length > 0) {
      recordAuditEntry(db, {
        serverId,
        actorId: userId,
        action: "channel_move",
        targetType: "channel",
        targetId: channel.id,
        targetName: channel.name,
        changes: [{ key: "category_id", old_value: channel.category_id, new_value: categoryId }, { key: "position", old_value: channel.position, new_value: position }].filter(
          (change) => change.old_value !== change.new_value,
        ),
      });
    }
    return { success: true, channel: channelRecord(findChannel(db, channel.id)!) };
  });

  app.put<ServerParams>("/api/servers/:serverId/categories/reorder", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_CHANNELS");
    const serverId = access.server.id;
    const list = body.categoryOrders;
    if (!Array.isArray(list) || list.length > ORDERS_MAX) {
      throw badRequest(`"categoryOrders" must be a list of at most ${ORDERS_MAX} entries.`);
    }
    const orders = list.map((item: unknown, index) => {
      if (typeof item !== "object" || item === null) throw badRequest(`Entry ${index + 1} of "categoryOrders" must be an object.`);
      const fields = item as Record<string, unknown>;
      const categoryId = requiredId(fields, "categoryId");
      if (findCategory(db, categoryId)?.server_id !== serverId) throw notFound("CATEGORY_NOT_FOUND", "Category not found.");
      const position = optionalInteger(fields, "position", 0, POSITION_MAX);
      if (position === undefined) throw badRequest(`Entry ${index + 1} of "categoryOrders" needs a "position".`);
      return { categoryId, position };
    });
    const categoryOrders = db.transaction(() => reorderCategories(db, serverId, orders, Date.now()))();
    publishToMembers(ctx, serverId, "CATEGORY_REORDER", { serverId, categoryOrders });
    if (orders.length > 0) {
      recordAuditEntry(db, { serverId, actorId: userId, action: "category_reorder", targetType: "server", targetId: serverId, targetName: access.server.name, details: { moved: orders.length } });
    }
    return { success: true, categoryOrders };
  });
}
