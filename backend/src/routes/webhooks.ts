// Webhooks: listing, creating, renaming or moving and deleting a server's webhooks (MANAGE_WEBHOOKS
// in the webhook's channel, which the caller must also see), and the open link a service posts
// to. A post names the webhook and its secret in the path; the secret is checked in constant time,
// the body is small and each webhook has a budget of posts per minute. The message goes into the
// channel as the webhook's own author, through the same store and events as any message.
import type { FastifyInstance } from "fastify";
import { RateLimiter } from "../auth/rate-limit.js";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { recordAuditEntry, type AuditEntryInput } from "../domain/audit.js";
import { publishCreated } from "../domain/messageEvents.js";
import { notifyChannelMessage } from "../domain/messageNotifications.js";
import { storeChannelMessage } from "../domain/messageWrites.js";
import { messageRecord } from "../domain/messages.js";
import { findChannel, findServer, loadPermissionData, notFound, serverAccess, type ServerAccess } from "../domain/servers.js";
import {
  createWebhook,
  deleteWebhook,
  findWebhook,
  serverWebhooks,
  tokenMatches,
  updateWebhook,
  webhookToken,
  WEBHOOK_CHANNEL_TYPES,
  type WebhookRow,
} from "../domain/webhooks.js";
import { badRequest, bodyOf } from "./input.js";
import { optionalId, optionalName, requiredId } from "./server-input.js";

export const WEBHOOK_NAME_MAX = 80;
/** Posts one webhook may make per minute. */
export const WEBHOOK_POST_BUDGET = { max: 30, windowMs: 60_000 };
const POST_BODY_LIMIT = 64 * 1024;

type ServerParams = { Params: { serverId: string } };
type WebhookParams = { Params: { serverId: string; webhookId: string } };
type PostParams = { Params: { webhookId: string; token: string } };

const webhookNotFound = () => notFound("WEBHOOK_NOT_FOUND", "Webhook not found.");

export function webhooksRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  const budgets = new RateLimiter();
  const key = () => ctx.auth.keys.secrets;
  const audit = (access: ServerAccess, action: string, webhookId: string, name: string, extra: Pick<AuditEntryInput, "changes" | "details"> = {}) =>
    recordAuditEntry(db, { serverId: access.server.id, actorId: access.userId, action, targetType: "webhook", targetId: webhookId, targetName: name, ...extra });

  const recordOf = (row: WebhookRow) => {
    const token = webhookToken(key(), row);
    const base = ctx.publicUrl().replace(/\/+$/, "");
    return {
      webhookId: row.id,
      id: row.id,
      name: row.name,
      channelId: row.channel_id,
      serverId: row.server_id,
      url: token === null ? "" : `${base}/api/webhooks/${row.id}/${token}`,
      createdAt: new Date(row.created_at).toISOString(),
    };
  };

  const manages = (access: ServerAccess, channelId: string) =>
    access.can("VIEW_CHANNELS", channelId) && access.can("MANAGE_WEBHOOKS", channelId);

  /** A text-like channel of the server the caller sees and manages webhooks in. */
  const targetChannel = (access: ServerAccess, channelId: string) => {
    const channel = findChannel(db, channelId);
    if (!channel || channel.server_id !== access.server.id || !access.can("VIEW_CHANNELS", channel.id)) {
      throw notFound("CHANNEL_NOT_FOUND", "Channel not found.");
    }
    access.require("MANAGE_WEBHOOKS", channel.id);
    if (!WEBHOOK_CHANNEL_TYPES.has(channel.type ?? "")) throw badRequest("Webhooks post only into text channels.");
    return channel;
  };

  /** The server's webhook the caller manages (else 404, or 403 without the right at all). */
  const ownWebhook = (access: ServerAccess, webhookId: string) => {
    access.require("MANAGE_WEBHOOKS");
    const row = findWebhook(db, webhookId);
    if (!row || row.server_id !== access.server.id || !manages(access, row.channel_id)) throw webhookNotFound();
    return row;
  };

  app.get<ServerParams>("/api/servers/:serverId/webhooks", { preHandler: auth }, async (request, reply) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_WEBHOOKS");
    reply.header("Cache-Control", "no-store");
    const rows = serverWebhooks(db, access.server.id).filter((row) => manages(access, row.channel_id));
    return { success: true, webhooks: rows.map(recordOf) };
  });

  app.post<ServerParams>("/api/servers/:serverId/webhooks", { preHandler: auth }, async (request, reply) => {
    const { userId } = authOf(request);
    const body = bodyOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_WEBHOOKS");
    const name = optionalName(body, "name", WEBHOOK_NAME_MAX);
    if (name === undefined) throw badRequest('"name" is required.');
    const channel = targetChannel(access, requiredId(body, "channelId", "channel_id"));
    const row = createWebhook(db, key(), { serverId: access.server.id, channelId: channel.id, name, createdBy: userId }, Date.now());
    audit(access, "webhook_create", row.id, name, { details: { channel_id: channel.id } });
    reply.code(201);
    return { success: true, webhook: recordOf(row) };
  });

  app.patch<WebhookParams>("/api/servers/:serverId/webhooks/:webhookId", { preHandler: auth }, async (request) => {
    const body = bodyOf(request);
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    const row = ownWebhook(access, request.params.webhookId);
    const name = optionalName(body, "name", WEBHOOK_NAME_MAX);
    const channelId = optionalId(body, "channelId") ?? undefined;
    const channel = channelId === undefined ? undefined : targetChannel(access, channelId);
    const updated = updateWebhook(db, row, { name, channelId: channel?.id }, Date.now());
    const changes = [
      ...(name !== undefined && name !== row.name ? [{ key: "name", old_value: row.name, new_value: name }] : []),
      ...(channel && channel.id !== row.channel_id ? [{ key: "channel_id", old_value: row.channel_id, new_value: channel.id }] : []),
    ];
    if (changes.length > 0) audit(access, "webhook_update", row.id, updated.name, { changes });
    return { success: true, webhook: recordOf(updated) };
  });

  app.delete<WebhookParams>("/api/servers/:serverId/webhooks/:webhookId", { preHandler: auth }, async (request) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    const row = ownWebhook(access, request.params.webhookId);
    deleteWebhook(db, row.id);
    audit(access, "webhook_delete", row.id, row.name);
    return { success: true };
  });

  app.post<PostParams>("/api/webhooks/:webhookId/:token", { bodyLimit: POST_BODY_LIMIT }, async (request, reply) => {
    const row = findWebhook(db, request.params.webhookId);
    // An unknown webhook and a wrong secret answer alike.
    if (!row || !tokenMatches(row, request.params.token)) throw webhookNotFound();
    budgets.consume(WEBHOOK_POST_BUDGET, row.id);
    const body = bodyOf(request);
    const raw = body.content;
    if (typeof raw !== "string" || raw.trim() === "") throw badRequest('"content" is required.');
    const maxLength = ctx.config.messages.maxLength;
    if (raw.length > maxLength) throw badRequest(`"content" must be at most ${maxLength} characters.`);
    const channel = findChannel(db, row.channel_id);
    const server = findServer(db, row.server_id);
    if (!channel || !server) throw webhookNotFound();
    const data = loadPermissionData(db, server);
    const now = Date.now();
    // Webhook text mentions nobody: a link shared with a service must not be a way to ping a server.
    const stored = storeChannelMessage(
      db,
      { channelId: channel.id, serverId: server.id, senderId: row.user_id, content: raw },
      new Set(),
      now,
    );
    const record = messageRecord(db, stored);
    publishCreated(ctx, data, stored, record, new Set());
    notifyChannelMessage(ctx, data, channel, stored, record, null);
    reply.code(200);
    return { success: true, messageId: stored.id, channelId: channel.id };
  });
}
