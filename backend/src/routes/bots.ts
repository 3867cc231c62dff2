// Bots family: discovery of approved public bots, a server's bots (list, add by id or with a
// development token, remove: MANAGE_SERVER, granting only bits the inviter holds), the bot's own
// development token, its profile and its review request. The account-to-bot conversion and
// the API key ride on /update_profile (profiles.ts) through `botProfileChange` below.
import type { FastifyInstance, FastifyRequest } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { findUserById } from "../domain/accounts.js";
import { webAddress } from "../domain/addresses.js";
import { recordAuditEntry } from "../domain/audit.js";
import {
  addServerBot,
  BOT_CATEGORIES,
  botFields,
  convertToBot,
  createDevToken,
  devTokenByValue,
  devTokenSlots,
  discoverableBots,
  findBot,
  findDevToken,
  isServerBot,
  memberServers,
  openSealed,
  parseCategories,
  regenerateApiKey,
  removeServerBot,
  revokeDevToken,
  serverBotPage,
  setReviewState,
  updateBotProfile,
  type BotRow,
  type DevTokenRow,
} from "../domain/bots.js";
import { missingPermissions } from "../domain/permissions.js";
import { findProfile } from "../domain/profiles.js";
import { friendIds } from "../domain/relationships.js";
import { forbidden, notFound, serverAccess } from "../domain/servers.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, optionalText, queryOf, requiredText, type Fields } from "./input.js";
import { permissionSetOf } from "./server-input.js";

const SERVER_PAGE_MAX = 50;
const DISCOVERY_PAGE_MAX = 50;
const INVITE_CODE = /^[A-Za-z0-9_-]{1,64}$/;

type ServerParams = { Params: { serverId: string } };

const botNotFound = () => notFound("BOT_NOT_FOUND", "Bot not found.");

function pageOf(fields: Fields, fallbackLimit: number, maxLimit: number): { page: number; limit: number } {
  const number = (name: string, fallback: number, max: number) => {
    const raw = fields[name];
    if (raw === undefined || raw === "") return fallback;
    const value = Number(raw);
    if (!Number.isInteger(value) || value < 1 || value > max) throw badRequest(`"${name}" must be a whole number from 1 to ${max}.`);
    return value;
  };
  return { page: number("page", 1, 100_000), limit: number("limit", fallbackLimit, maxLimit) };
}

/** An http(s) address or empty; anything else is refused. */
function webAddressField(fields: Fields, name: string): string | undefined {
  const text = optionalText(fields, name, 2048)?.trim();
  if (text === undefined || text === "") return text;
  if (!webAddress(text)) throw badRequest(`"${name}" must be an http or https address.`, "INVALID_URL");
  return text;
}

export function botsRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);
  const key = () => ctx.auth.keys.secrets;

  const avatarOf = (userId: string) => findProfile(db, userId)?.avatar_url ?? "";
  const nameOf = (bot: BotRow) => bot.bot_name || findUserById(db, bot.user_id)?.display_name || "Bot";

  const ownBot = (request: FastifyRequest) => {
    const bot = findBot(db, authOf(request).userId);
    if (!bot) throw new HttpError(403, "NOT_A_BOT", "This account is not a bot account.");
    return bot;
  };

  const tokenRecord = (token: DevTokenRow | undefined, reveal: boolean) => {
    if (!token) return { token: null, createdAt: null, expiresAt: null, expired: false, usedSlots: 0, maxServers: ctx.config.bots.devTokenMaxServers };
    return {
      token: reveal ? openSealed(key(), token.token_sealed) : null,
      createdAt: new Date(token.created_at).toISOString(),
      expiresAt: new Date(token.expires_at).toISOString(),
      expired: token.expires_at <= Date.now(),
      usedSlots: devTokenSlots(db, token.bot_id),
      maxServers: ctx.config.bots.devTokenMaxServers,
    };
  };

  /** The bot behind a development token that can still add it somewhere, else a 400 naming why. */
  const usableToken = (text: string) => {
    const row = devTokenByValue(db, text.trim());
    const bot = row ? findBot(db, row.bot_id) : undefined;
    if (!row || !bot) throw badRequest("That development token is not valid.", "INVALID_DEV_TOKEN");
    if (bot.review_state === "approved") throw badRequest("This bot is approved: add it from the bot browser.", "DEV_TOKEN_RETIRED");
    if (row.expires_at <= Date.now()) throw badRequest("That development token has expired.", "DEV_TOKEN_EXPIRED");
    return { row, bot };
  };

  /** Adds the bot to the server with `granted`, never beyond what the inviter holds. */
  const invite = (request: FastifyRequest<ServerParams>, bot: BotRow, grantedRaw: unknown, viaDevToken: boolean) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_SERVER");
    const granted = grantedRaw === undefined ? 0n : permissionSetOf(grantedRaw, "grantedPermissions");
    const beyond = missingPermissions(access.permissions(), granted);
    if (beyond.length > 0) throw forbidden(`You cannot grant permissions you do not have: ${beyond.join(", ")}.`);
    if (viaDevToken && !isServerBot(db, access.server.id, bot.user_id) && devTokenSlots(db, bot.user_id) >= ctx.config.bots.devTokenMaxServers) {
      throw new HttpError(409, "DEV_TOKEN_FULL", "This development token has been used for as many servers as it may.");
    }
    const now = Date.now();
    addServerBot(db, { serverId: access.server.id, botId: bot.user_id, granted, addedBy: userId, viaDevToken }, now);
    recordAuditEntry(db, {
      serverId: access.server.id,
      actorId: userId,
      action: "bot_add",
      targetType: "bot",
      targetId: bot.user_id,
      targetName: nameOf(bot),
      details: { grantedPermissions: granted.toString(), viaDevToken },
    }, now);
    return { success: true, botId: bot.user_id, name: nameOf(bot), grantedPermissions: Number(granted) };
  };

  app.get("/v1/bots/categories", async () => ({ success: true, categories: BOT_CATEGORIES }));

  app.get("/v1/bots/discover", async (request) => {
    const query = queryOf(request);
    const { page, limit } = pageOf(query, 20, DISCOVERY_PAGE_MAX);
    const kindText = optionalText(query, "kind", 16);
    if (kindText !== undefined && kindText !== "official" && kindText !== "community") throw badRequest('"kind" must be "official" or "community".');
    const search = optionalText(query, "search", 100)?.trim() || null;
    const { rows, total } = discoverableBots(db, { search, kind: kindText ?? null, offset: (page - 1) * limit, limit });
    const origin = ctx.config.appUrl;
    return {
      success: true,
      total,
      bots: rows.map((bot) => ({
        id: bot.user_id,
        name: nameOf(bot),
        avatar: avatarOf(bot.user_id),
        official: bot.official === 1,
        serverCount: bot.server_count,
        stats: { rating: 0, ratingCount: 0 },
        description: bot.bot_description,
        tags: parseCategories(bot.bot_categories),
        website: bot.bot_website,
        supportServer: bot.bot_support_server ? `${origin}/invite/${encodeURIComponent(bot.bot_support_server)}` : "",
        requestedPermissions: Number(BigInt(bot.requested_permissions)),
      })),
    };
  });

  app.post("/v1/bots/dev-token/preview", { preHandler: auth }, async (request) => {
    const { bot } = usableToken(requiredText(bodyOf(request), "token", 200));
    return {
      success: true,
      botId: bot.user_id,
      name: nameOf(bot),
      avatar: avatarOf(bot.user_id),
      requestedPermissions: Number(BigInt(bot.requested_permissions)),
    };
  });

  app.get("/v1/bots/me/dev-token", { preHandler: auth }, async (request, reply) => {
    reply.header("Cache-Control", "no-store");
    const bot = ownBot(request);
    return { success: true, ...tokenRecord(findDevToken(db, bot.user_id), true) };
  });

  app.post("/v1/bots/me/dev-token", { preHandler: auth }, async (request, reply) => {
    const bot = ownBot(request);
    if (bot.review_state === "approved") throw new HttpError(409, "BOT_APPROVED", "Approved bots are added from the bot browser.");
    createDevToken(db, key(), bot.user_id, ctx.config.bots.devTokenTtlMs, Date.now());
    reply.header("Cache-Control", "no-store");
    return { success: true, ...tokenRecord(findDevToken(db, bot.user_id), true) };
  });

  app.delete("/v1/bots/me/dev-token", { preHandler: auth }, async (request) => {
    revokeDevToken(db, ownBot(request).user_id);
    return { success: true };
  });

  app.post("/v1/bots/me/resubmit", { preHandler: auth }, async (request) => {
    const bot = ownBot(request);
    if (bot.review_state === "approved") throw new HttpError(409, "BOT_APPROVED", "This bot is already approved.");
    setReviewState(db, bot.user_id, "pending", null, Date.now());
    return { success: true, botReviewState: "pending" };
  });

  app.put("/v1/bots/profile", { preHandler: auth }, async (request) => {
    const bot = ownBot(request);
    const fields = bodyOf(request);
    const support = optionalText(fields, "botSupportServer", 64)?.trim();
    if (support && !INVITE_CODE.test(support)) throw badRequest('"botSupportServer" must be an invite code.');
    const categoriesRaw = fields.botCategories;
    let categories: string | undefined;
    if (categoriesRaw !== undefined) {
      const allowed = new Set<string>(BOT_CATEGORIES.map((c) => c.value));
      const list = typeof categoriesRaw === "string" ? parseCategories(categoriesRaw) : categoriesRaw;
      if (!Array.isArray(list) || list.some((item) => typeof item !== "string" || !allowed.has(item))) {
        throw badRequest('"botCategories" must be a list of bot categories.');
      }
      categories = JSON.stringify([...new Set(list as string[])]);
    }
    const isPublic = fields.botPublic;
    if (isPublic !== undefined && typeof isPublic !== "boolean") throw badRequest('"botPublic" must be true or false.');
    const updated = updateBotProfile(db, bot.user_id, {
      bot_name: optionalText(fields, "botName", 64)?.trim(),
      bot_description: optionalText(fields, "botDescription", 500)?.trim(),
      bot_version: optionalText(fields, "botVersion", 32)?.trim(),
      bot_website: webAddressField(fields, "botWebsite"),
      bot_support_server: support,
      bot_dashboard_url: webAddressField(fields, "botDashboardUrl"),
      bot_categories: categories,
      bot_public: isPublic === undefined ? undefined : isPublic ? 1 : 0,
      bot_developer: optionalText(fields, "botDeveloper", 64)?.trim(),
      requested_permissions:
        fields.botRequestedPermissions === undefined ? undefined : permissionSetOf(fields.botRequestedPermissions, "botRequestedPermissions").toString(),
    }, Date.now());
    return { success: true, bot: botFields(ctx, updated, true) };
  });

  app.get<ServerParams>("/v1/bots/:serverId/bots", { preHandler: auth }, async (request, reply) => {
    const access = serverAccess(db, request.params.serverId, authOf(request).userId);
    access.require("MANAGE_SERVER");
    const { page, limit } = pageOf(queryOf(request), 6, SERVER_PAGE_MAX);
    const { rows, total } = serverBotPage(db, access.server.id, (page - 1) * limit, limit);
    reply.header("Cache-Control", "no-store");
    return {
      success: true,
      total,
      hasMore: page * limit < total,
      bots: rows.map((bot) => ({
        id: bot.user_id,
        name: nameOf(bot),
        avatar: avatarOf(bot.user_id),
        isOnline: false,
        description: bot.bot_description,
        dashboard_url: bot.bot_dashboard_url,
        grantedPermissions: Number(BigInt(bot.granted_permissions)),
      })),
    };
  });

  app.post<ServerParams & { Params: { botId: string } }>("/v1/bots/:serverId/bots/:botId/remove", { preHandler: auth }, async (request) => {
    const { userId } = authOf(request);
    const access = serverAccess(db, request.params.serverId, userId);
    access.require("MANAGE_SERVER");
    const bot = findBot(db, request.params.botId);
    if (!bot || !removeServerBot(db, access.server.id, bot.user_id)) throw botNotFound();
    recordAuditEntry(db, { serverId: access.server.id, actorId: userId, action: "bot_remove", targetType: "bot", targetId: bot.user_id, targetName: nameOf(bot) });
    return { success: true };
  });

  app.post<ServerParams>("/v1/bots/:serverId/invite", { preHandler: auth }, async (request) => {
    const body = bodyOf(request);
    const bot = findBot(db, requiredText(body, "botUserId", 64));
    // Only approved bots are added by id; the rest need their developer's token.
    if (!bot || bot.review_state !== "approved") {
      serverAccess(db, request.params.serverId, authOf(request).userId).require("MANAGE_SERVER");
      throw botNotFound();
    }
    return invite(request, bot, body.grantedPermissions, false);
  });

  app.post<ServerParams>("/v1/bots/:serverId/invite/token", { preHandler: auth }, async (request) => {
    const body = bodyOf(request);
    serverAccess(db, request.params.serverId, authOf(request).userId).require("MANAGE_SERVER");
    if (body.acknowledgeRisk !== true) throw badRequest('"acknowledgeRisk" must be true to add an unreviewed bot.');
    const { bot } = usableToken(requiredText(body, "token", 200));
    return invite(request, bot, body.grantedPermissions, true);
  });
}

/**
 * The bot parts of a profile change: `isBot` true converts the account (refused while it has
 * servers or friends), `generateBotApiKey` makes a new key. Null when the change has neither.
 */
export function botProfileChange(ctx: AppContext, userId: string, fields: Fields): Record<string, unknown> | null {
  const { db } = ctx;
  const now = Date.now();
  if (fields.isBot !== undefined && fields.isBot !== true) throw badRequest('A bot account cannot become a user account again.', "BOT_CONVERSION_FINAL");
  if (fields.isBot === true) {
    if (findBot(db, userId)) throw new HttpError(409, "ALREADY_A_BOT", "This account is already a bot account.");
    const dashboard = webAddressField(fields, "botDashboardUrl") ?? "";
    const servers = memberServers(db, userId);
    const friendCount = friendIds(db, userId).length;
    if (servers.length > 0 || friendCount > 0) {
      throw new HttpError(409, "BOT_CONVERSION_BLOCKED", "Leave every server and remove every friend before converting to a bot.", {}, {
        type: "bot_conversion_blocked",
        serverCount: servers.length,
        servers: servers.slice(0, 10).map((s) => ({ id: s.id, name: s.name, owned: s.owner_id === userId })),
        friendCount,
      });
    }
    const user = findUserById(db, userId)!;
    db.transaction(() => {
      convertToBot(db, userId, dashboard, user.display_name, now);
      regenerateApiKey(db, ctx.auth.keys.secrets, userId, now);
    })();
    return { success: true, ...botFields(ctx, findBot(db, userId), true) };
  }
  if (fields.generateBotApiKey === true) {
    if (!findBot(db, userId)) throw new HttpError(403, "NOT_A_BOT", "This account is not a bot account.");
    const botApiKey = regenerateApiKey(db, ctx.auth.keys.secrets, userId, now);
    return { success: true, botApiKey };
  }
  return null;
}
