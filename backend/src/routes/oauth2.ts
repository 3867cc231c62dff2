// OAuth2 family: the user's own clients (only their owner sees or changes them; the secret is
// answered only by create and regenerate), the public app directory, the consent flow (the
// authorize address forwards to the client's consent page, which reads the details and posts
// the decision; the app's server exchanges the code once for an access token), and the games an app publishes for the game lounge.
import type { FastifyInstance, FastifyRequest } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import type { AppContext } from "../context.js";
import { findUserById } from "../domain/accounts.js";
import { redirectUriProblem, webAddress } from "../domain/addresses.js";
import { findProfile } from "../domain/profiles.js";
import {
  APP_CATEGORIES,
  clientGames,
  createClient,
  deleteClient,
  deleteGame,
  discoverableApps,
  ACCESS_TOKEN_TTL_MS,
  consumeCode,
  findAccessToken,
  findClient,
  findGame,
  issueAccessToken,
  issueCode,
  jsonList,
  OAUTH2_SCOPES,
  ownerClientPage,
  regenerateSecret,
  saveGame,
  secretMatches,
  setClientReview,
  updateClient,
  verifierMatches,
  type ClientFields,
  type ClientRow,
  type GameFields,
} from "../domain/oauth2.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, isEmailAddress, optionalText, queryOf, requiredText, type Fields } from "./input.js";

const CLIENT_PAGE_MAX = 50;
const DIRECTORY_PAGE_MAX = 50;
const REDIRECT_URIS_MAX = 10;
const URL_MAX = 2048;

const clientNotFound = () => new HttpError(404, "CLIENT_NOT_FOUND", "OAuth2 client not found.");

/** An OAuth2 refusal of the consent flow: the body names it the protocol's way. */
const oauthError = (error: string, description: string, status = 400) =>
  new HttpError(status, error.toUpperCase(), description, {}, { error_description: description, oauth_error: error });

function numberIn(fields: Fields, name: string, fallback: number, min: number, max: number): number {
  const raw = fields[name];
  if (raw === undefined || raw === "") return fallback;
  const value = Number(raw);
  if (!Number.isInteger(value) || value < min || value > max) throw badRequest(`"${name}" must be a whole number from ${min} to ${max}.`);
  return value;
}

function webUrlField(fields: Fields, name: string): string | undefined {
  const text = optionalText(fields, name, URL_MAX)?.trim();
  if (text === undefined || text === "") return text;
  if (!webAddress(text)) throw badRequest(`"${name}" must be an http or https address.`, "INVALID_URL");
  return text;
}

function listField(value: unknown, name: string): string[] | undefined {
  if (value === undefined) return undefined;
  const list = typeof value === "string" ? jsonList(value) : value;
  if (!Array.isArray(list) || list.some((item) => typeof item !== "string")) throw badRequest(`"${name}" must be a list of texts.`);
  return list as string[];
}

/** The client fields of a create (all required ones present) or an update (only those given). */
function clientFields(fields: Fields, creating: boolean): Partial<ClientFields> {
  const name = optionalText(fields, "name", 100)?.trim();
  if (creating || name !== undefined) {
    if (!name) throw badRequest('"name" is required.');
  }
  const redirects = listField(fields.redirect_uris, "redirect_uris")?.map((uri) => uri.trim()).filter((uri) => uri !== "");
  if (creating || redirects !== undefined) {
    if (!redirects || redirects.length === 0) throw badRequest("At least one redirect URI is required.", "REDIRECT_URI_REQUIRED");
    if (redirects.length > REDIRECT_URIS_MAX) throw badRequest(`At most ${REDIRECT_URIS_MAX} redirect URIs.`);
    for (const uri of redirects) {
      const problem = uri.length > URL_MAX ? "is too long" : redirectUriProblem(uri);
      if (problem) throw badRequest(`Redirect URI "${uri.slice(0, 100)}" ${problem}.`, "INVALID_REDIRECT_URI");
    }
  }
  const scopes = listField(fields.allowed_scopes, "allowed_scopes");
  if (scopes?.some((scope) => !Object.hasOwn(OAUTH2_SCOPES, scope))) throw badRequest('"allowed_scopes" holds an unknown scope.');
  const type = optionalText(fields, "client_type", 16);
  if (type !== undefined && type !== "confidential" && type !== "public") throw badRequest('"client_type" must be "confidential" or "public".');
  const categories = listField(fields.categories, "categories");
  const allowedCategories = new Set<string>(APP_CATEGORIES.map((c) => c.value));
  if (categories?.some((c) => !allowedCategories.has(c))) throw badRequest('"categories" holds an unknown category.');
  const email = (name: string) => {
    const text = optionalText(fields, name, 254)?.trim();
    if (text && !isEmailAddress(text)) throw badRequest(`"${name}" must be an e-mail address.`);
    return text;
  };
  const isPublic = fields.public;
  if (isPublic !== undefined && typeof isPublic !== "boolean") throw badRequest('"public" must be true or false.');
  const out: Partial<ClientFields> = {
    name,
    description: optionalText(fields, "description", 500)?.trim(),
    redirect_uris: redirects === undefined ? undefined : JSON.stringify(redirects),
    allowed_scopes: scopes === undefined ? (creating ? JSON.stringify(["openid"]) : undefined) : JSON.stringify([...new Set(scopes)]),
    client_type: type as ClientFields["client_type"] | undefined,
    website_url: webUrlField(fields, "website_url"),
    privacy_policy_url: webUrlField(fields, "privacy_policy_url"),
    terms_of_service_url: webUrlField(fields, "terms_of_service_url"),
    logo_url: webUrlField(fields, "logo_url"),
    support_email: email("support_email"),
    categories: categories === undefined ? undefined : JSON.stringify([...new Set(categories)]),
    permissions_description: optionalText(fields, "permissions_description", 1000)?.trim(),
    developer_email: email("developer_email"),
    developer_website: webUrlField(fields, "developer_website"),
    public: isPublic === undefined ? undefined : isPublic ? 1 : 0,
  };
  if (creating) {
    const defaults: ClientFields = {
      name: "", description: "", redirect_uris: "[]", allowed_scopes: '["openid"]', client_type: "confidential", website_url: "",
      privacy_policy_url: "", terms_of_service_url: "", logo_url: "", support_email: "", categories: "[]",
      permissions_description: "", developer_email: "", developer_website: "", public: 0,
    };
    for (const key of Object.keys(defaults) as (keyof ClientFields)[]) {
      if (out[key] === undefined) (out as Record<string, unknown>)[key] = defaults[key];
    }
  }
  return out;
}

/** A client as its owner sees it: never its secret. */
export function clientRecord(row: ClientRow) {
  return {
    id: row.id,
    client_id: row.id,
    name: row.name,
    description: row.description,
    redirect_uris: jsonList(row.redirect_uris),
    allowed_scopes: jsonList(row.allowed_scopes),
    client_type: row.client_type,
    website_url: row.website_url,
    privacy_policy_url: row.privacy_policy_url,
    terms_of_service_url: row.terms_of_service_url,
    logo_url: row.logo_url,
    support_email: row.support_email,
    categories: jsonList(row.categories),
    permissions_description: row.permissions_description,
    developer_email: row.developer_email,
    developer_website: row.developer_website,
    public: row.public === 1,
    active: row.active === 1,
    review_state: row.review_state,
    verified: row.verified === 1,
    rejection_reason: row.rejection_reason,
    grant_types: ["authorization_code", "refresh_token"],
    response_types: ["code"],
    created_at: new Date(row.created_at).toISOString(),
    updated_at: new Date(row.updated_at).toISOString(),
  };
}

interface ConsentRequest {
  client: ClientRow;
  redirectUri: string;
  scopes: string[];
}

export function oauth2Routes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  /** The caller's own client; another user's answers as if it did not exist. */
  const ownClient = (request: FastifyRequest, id: string | undefined) => {
    const client = id ? findClient(db, id) : undefined;
    if (!client || client.owner_id !== authOf(request).userId) throw clientNotFound();
    return client;
  };

  /** Checks a consent request: an active client, "code", a registered redirect and allowed scopes. */
  const consentRequest = (fields: Fields): ConsentRequest => {
    const text = (name: string) => {
      const value = fields[name];
      return typeof value === "string" ? value : "";
    };
    const client = text("client_id") ? findClient(db, text("client_id")) : undefined;
    if (!client || client.active !== 1) throw oauthError("invalid_client", "This app doesn't exist or has been switched off.");
    const redirectUri = text("redirect_uri");
    if (!jsonList(client.redirect_uris).includes(redirectUri)) {
      throw oauthError("invalid_request", "The redirect address isn't one this app registered.");
    }
    if (text("response_type") !== "code") throw oauthError("unsupported_response_type", 'Only the "code" response type is supported.');
    const requested = [...new Set(text("scope").split(" ").filter((scope) => scope !== ""))];
    const allowed = new Set(jsonList(client.allowed_scopes));
    const outside = requested.filter((scope) => !allowed.has(scope));
    if (outside.length > 0) throw oauthError("invalid_scope", `This app may not ask for: ${outside.join(", ")}.`);
    const method = text("code_challenge_method");
    if (method && method !== "S256" && method !== "plain") throw oauthError("invalid_request", 'The code challenge method must be "S256" or "plain".');
    return { client, redirectUri, scopes: requested.length > 0 ? requested : ["openid"] };
  };

  app.get("/oauth2/clients", { preHandler: auth }, async (request, reply) => {
    const query = queryOf(request);
    const page = numberIn(query, "page", 1, 1, 100_000);
    const limit = numberIn(query, "limit", 4, 1, CLIENT_PAGE_MAX);
    const { rows, total } = ownerClientPage(db, authOf(request).userId, (page - 1) * limit, limit);
    reply.header("Cache-Control", "no-store");
    return { success: true, documents: rows.map(clientRecord), total, page, hasMore: page * limit < total };
  });

  app.post("/oauth2/clients", { preHandler: auth }, async (request, reply) => {
    const fields = clientFields(bodyOf(request), true) as ClientFields;
    const { row, secret } = createClient(db, authOf(request).userId, fields, Date.now());
    reply.code(201).header("Cache-Control", "no-store");
    return { ...clientRecord(row), client_secret: secret };
  });

  app.put("/oauth2/clients", { preHandler: auth }, async (request) => {
    const client = ownClient(request, optionalText(queryOf(request), "client_id", 64));
    return clientRecord(updateClient(db, client.id, clientFields(bodyOf(request), false), Date.now()));
  });

  app.delete("/oauth2/clients", { preHandler: auth }, async (request) => {
    const client = ownClient(request, optionalText(queryOf(request), "client_id", 64));
    deleteClient(db, client.id);
    return { success: true };
  });

  app.post<{ Params: { clientId: string } }>("/oauth2/clients/:clientId/regenerate-secret", { preHandler: auth }, async (request, reply) => {
    const client = ownClient(request, request.params.clientId);
    reply.header("Cache-Control", "no-store");
    return { success: true, client_secret: regenerateSecret(db, client.id, Date.now()) };
  });

  app.post<{ Params: { clientId: string } }>("/oauth2/clients/:clientId/resubmit", { preHandler: auth }, async (request) => {
    const client = ownClient(request, request.params.clientId);
    if (client.review_state === "approved") throw new HttpError(409, "CLIENT_APPROVED", "This app is already approved.");
    setClientReview(db, client.id, "pending", null, Date.now());
    return { success: true, review_state: "pending" };
  });

  app.get("/oauth2/apps/categories", async () => ({ success: true, categories: APP_CATEGORIES }));

  app.get("/oauth2/apps/discover", async (request) => {
    const query = queryOf(request);
    const page = numberIn(query, "page", 1, 1, 100_000);
    const limit = numberIn(query, "limit", 20, 1, DIRECTORY_PAGE_MAX);
    const category = optionalText(query, "category", 64)?.trim() || null;
    const { rows, total } = discoverableApps(db, {
      search: optionalText(query, "search", 100)?.trim() || null,
      category,
      verifiedOnly: query.verified === "true",
      offset: (page - 1) * limit,
      limit,
    });
    return {
      success: true,
      apps: rows.map((row) => ({
        id: row.id,
        name: row.name,
        logo_url: row.logo_url,
        // The address the directory's "Authorize" sends users back to: the app's first redirect.
        website: jsonList(row.redirect_uris)[0] ?? "",
        homepage: row.website_url,
        verified: row.verified === 1,
        developer: { name: row.developer_name },
        description: row.description,
        stats: { userCount: row.user_count, rating: 0 },
        categories: jsonList(row.categories),
        permissions: { scopes: jsonList(row.allowed_scopes) },
      })),
      pagination: { page, limit, total, totalPages: Math.max(1, Math.ceil(total / limit)) },
    };
  });

  // Outside apps send users here; the consent page of the client takes the same query.
  app.get("/oauth2/authorize", async (request, reply) => {
    const search = new URL(request.url, "http://local").search;
    return reply.redirect(`${ctx.config.appUrl}/oauth2/authorize${search}`, 302);
  });

  app.get("/oauth2/authorize/details", { preHandler: auth }, async (request, reply) => {
    const { client, redirectUri, scopes } = consentRequest(queryOf(request));
    reply.header("Cache-Control", "no-store");
    // Registered redirect URIs are absolute, so they parse; a custom scheme may have no host.
    const redirectHost = new URL(redirectUri).host;
    return {
      success: true,
      client: {
        name: client.name,
        logoUrl: client.logo_url,
        verified: client.verified === 1,
        description: client.description,
        privacyUrl: client.privacy_policy_url,
        termsUrl: client.terms_of_service_url,
      },
      scopes: scopes.map((scope) => ({ scope, description: OAUTH2_SCOPES[scope] ?? scope })),
      redirectHost,
    };
  });

  app.post("/oauth2/authorize", { preHandler: auth }, async (request, reply) => {
    const fields = bodyOf(request);
    const { client, redirectUri, scopes } = consentRequest(fields);
    if (typeof fields.approved !== "boolean") throw badRequest('"approved" must be true or false.');
    const state = optionalText(fields, "state", 1024);
    const target = new URL(redirectUri);
    if (fields.approved) {
      const challenge = optionalText(fields, "code_challenge", 256) || null;
      const method = challenge ? optionalText(fields, "code_challenge_method", 16) || "plain" : null;
      const code = issueCode(db, { clientId: client.id, userId: authOf(request).userId, redirectUri, scopes, codeChallenge: challenge, codeChallengeMethod: method }, Date.now());
      target.searchParams.set("code", code);
    } else {
      target.searchParams.set("error", "access_denied");
    }
    if (state) target.searchParams.set("state", state);
    reply.header("Cache-Control", "no-store");
    return { success: true, redirect_url: target.toString() };
  });

  // The application's server exchanges a code once, within its lifetime, for an access token.
  app.post("/oauth2/token", async (request, reply) => {
    const fields = bodyOf(request);
    const text = (name: string) => (typeof fields[name] === "string" ? (fields[name] as string) : "");
    reply.header("Cache-Control", "no-store");
    if (text("grant_type") !== "authorization_code") throw oauthError("unsupported_grant_type", 'Only the "authorization_code" grant is supported.');
    const client = text("client_id") ? findClient(db, text("client_id")) : undefined;
    if (!client || client.active !== 1) throw oauthError("invalid_client", "Unknown client.", 401);
    if (client.client_type === "confidential" && !secretMatches(client, text("client_secret"))) {
      throw oauthError("invalid_client", "The client secret does not match.", 401);
    }
    const now = Date.now();
    const code = text("code") ? consumeCode(db, text("code"), now) : null;
    if (!code || code.client_id !== client.id || code.redirect_uri !== text("redirect_uri")) {
      throw oauthError("invalid_grant", "The code is unknown, used, expired or was issued for another client or redirect.");
    }
    if (!verifierMatches(code, text("code_verifier"))) throw oauthError("invalid_grant", "The code verifier does not match the challenge.");
    const token = issueAccessToken(db, { clientId: client.id, userId: code.user_id, scopes: code.scopes }, now);
    return { access_token: token, token_type: "Bearer", expires_in: ACCESS_TOKEN_TTL_MS / 1000, scope: code.scopes };
  });

  // What an access token of the code exchange may read about its user, by its scopes.
  app.get("/oauth2/userinfo", async (request, reply) => {
    const header = request.headers.authorization ?? "";
    const grant = header.startsWith("Bearer ") ? findAccessToken(db, header.slice(7).trim(), Date.now()) : undefined;
    const user = grant ? findUserById(db, grant.user_id) : undefined;
    if (!grant || !user) throw oauthError("invalid_token", "The access token is unknown or expired.", 401);
    reply.header("Cache-Control", "no-store");
    const scopes = new Set(grant.scopes.split(" "));
    return {
      sub: user.id,
      ...(scopes.has("profile") || scopes.has("games") ? { name: user.display_name, preferred_username: user.username, picture: findProfile(db, user.id)?.avatar_url ?? "" } : {}),
      ...(scopes.has("email") ? { email: user.email } : {}),
    };
  });

  // Games an app publishes (the "games" scope); only the client's owner manages them.
  const gameFields = (fields: Fields): GameFields => {
    const https = (name: string, required: boolean) => {
      const text = optionalText(fields, name, URL_MAX)?.trim() ?? "";
      if (text === "") {
        if (required) throw badRequest(`"${name}" is required.`);
        return "";
      }
      if (webAddress(text)?.protocol !== "https:") throw badRequest(`"${name}" must be an https address.`, "INVALID_URL");
      return text;
    };
    const players = (name: string) => {
      const value = fields[name] ?? 2;
      if (typeof value !== "number" || !Number.isInteger(value) || value < 1 || value > 16) throw badRequest(`"${name}" must be a whole number from 1 to 16.`);
      return value;
    };
    const min = players("minPlayers");
    const max = players("maxPlayers");
    if (min > max) throw badRequest("Min players can't be more than max players.");
    return {
      name: requiredText(fields, "name", 64).trim(),
      category: optionalText(fields, "category", 32)?.trim() ?? "",
      short_description: optionalText(fields, "shortDescription", 280)?.trim() ?? "",
      embed_url: https("embedUrl", true),
      icon_url: https("iconUrl", false),
      cover_url: https("coverUrl", false),
      min_players: min,
      max_players: max,
      supports_spectators: fields.supportsSpectators === true ? 1 : 0,
    };
  };
  const gameRecord = (row: ReturnType<typeof clientGames>[number]) => ({
    id: row.id,
    clientId: row.client_id,
    name: row.name,
    category: row.category,
    shortDescription: row.short_description,
    embedUrl: row.embed_url,
    iconUrl: row.icon_url,
    coverUrl: row.cover_url,
    minPlayers: row.min_players,
    maxPlayers: row.max_players,
    supportsSpectators: row.supports_spectators === 1,
  });
  const ownGame = (request: FastifyRequest, id: string) => {
    const game = findGame(db, id);
    const client = game ? findClient(db, game.client_id) : undefined;
    if (!game || !client || client.owner_id !== authOf(request).userId) throw new HttpError(404, "GAME_NOT_FOUND", "Game not found.");
    return game;
  };

  app.get("/games/apps", { preHandler: auth }, async (request) => {
    const client = ownClient(request, optionalText(queryOf(request), "client_id", 64));
    return { success: true, games: clientGames(db, client.id).map(gameRecord) };
  });

  app.post("/games/apps", { preHandler: auth }, async (request, reply) => {
    const fields = bodyOf(request);
    const client = ownClient(request, optionalText(fields, "clientId", 64));
    reply.code(201);
    return { success: true, game: gameRecord(saveGame(db, client.id, null, gameFields(fields), Date.now())) };
  });

  app.put<{ Params: { gameId: string } }>("/games/apps/:gameId", { preHandler: auth }, async (request) => {
    const game = ownGame(request, request.params.gameId);
    return { success: true, game: gameRecord(saveGame(db, game.client_id, game.id, gameFields(bodyOf(request)), Date.now())) };
  });

  app.delete<{ Params: { gameId: string } }>("/games/apps/:gameId", { preHandler: auth }, async (request) => {
    deleteGame(db, ownGame(request, request.params.gameId).id);
    return { success: true };
  });
}
