// The one gate of every signed-in route. Identity comes from the bearer access token alone: its
// signature and expiry are checked, its session must still be live and its account usable. A
// route never takes the acting user from the request body; as a guard, a body `userId` (or
// `user_id`) naming anyone else is refused unless the route declares that field to name the
// *target* of the action (`bodyUserIdIsTarget`).
//
//   app.post("/x", { preHandler: requireAuth(ctx) }, async (request) => { const me = authOf(request); })
import type { FastifyReply, FastifyRequest, preHandlerAsyncHookHandler } from "fastify";
import type { AppContext } from "../context.js";
import { HttpError } from "../errors.js";
import { findUserById, type UserRow } from "../domain/accounts.js";
import { findSession } from "../domain/sessions.js";
import type { AuthIdentity } from "./identity.js";
import { verifyAccessToken } from "./tokens.js";

export type { AuthIdentity } from "./identity.js";

declare module "fastify" {
  interface FastifyRequest {
    auth?: AuthIdentity;
  }
}

export interface RequireAuthOptions {
  /** No Authorization header = anonymous request (a header that fails its checks is still 401). */
  optional?: boolean;
  /** Let accounts under review or disabled through (sign-out, session list). */
  allowRestricted?: boolean;
  /** Accept a correctly signed token that expired up to this long ago (sign-out only). */
  expiredGraceMs?: number;
  /** The body's `userId` names someone the action is about, not the actor. */
  bodyUserIdIsTarget?: boolean;
}

const unauthorized = (code: string, message: string) => new HttpError(401, code, message);

/** The 403 a restricted account gets; its body carries what the waiting page reads. */
export function restrictionError(user: UserRow): HttpError | null {
  if (user.account_state === "pending_review") {
    return new HttpError(403, "ACCOUNT_PENDING_REVIEW", "This account is waiting for review.", {}, {
      type: "pending_verification",
    });
  }
  if (user.account_state === "disabled") {
    return new HttpError(403, "ACCOUNT_DISABLED", "This account has been disabled.", {}, {
      type: "account_disabled",
      ...(user.disabled_reason ? { reason: user.disabled_reason } : {}),
    });
  }
  return null;
}

function bearerToken(request: FastifyRequest): string | null | undefined {
  const header = request.headers.authorization;
  if (header === undefined) return undefined;
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return match ? match[1]! : null;
}

function claimedUserIds(body: unknown): unknown[] {
  if (typeof body !== "object" || body === null || Array.isArray(body)) return [];
  const record = body as Record<string, unknown>;
  return ["userId", "user_id"].map((key) => record[key]).filter((id) => id !== undefined && id !== null);
}

/**
 * The identity behind an access token, or the refusal to answer: the token's signature, expiry and
 * session, and the account's state. Shared by the REST gate below and the realtime handshake.
 */
export async function authenticateAccessToken(
  ctx: AppContext,
  token: string,
  options: Pick<RequireAuthOptions, "allowRestricted" | "expiredGraceMs"> = {},
): Promise<AuthIdentity> {
  const check = await verifyAccessToken(ctx.auth.keys.jwt, token, options.expiredGraceMs ?? 0);
  if (!check.ok) {
    throw check.reason === "expired"
      ? unauthorized("TOKEN_EXPIRED", "The access token has expired.")
      : unauthorized("INVALID_TOKEN", "The access token is not valid.");
  }
  const { uid, sid, aal } = check.claims;
  const session = findSession(ctx.db, sid);
  if (!session || session.user_id !== uid || session.revoked_at !== null) {
    throw unauthorized("SESSION_REVOKED", "This session has been signed out.");
  }
  const user = findUserById(ctx.db, uid);
  if (!user || user.account_state === "deleted") throw unauthorized("USER_NOT_FOUND", "The account no longer exists.");
  if (!options.allowRestricted) {
    const restricted = restrictionError(user);
    if (restricted) throw restricted;
  }
  return { userId: uid, sessionId: sid, aal, user };
}

export function requireAuth(ctx: AppContext, options: RequireAuthOptions = {}): preHandlerAsyncHookHandler {
  return async function checkAuth(request: FastifyRequest, _reply: FastifyReply) {
    const token = bearerToken(request);
    if (token === undefined && options.optional) return;
    if (!token) throw unauthorized("UNAUTHORIZED", "Sign in to continue: a bearer access token is required.");
    const identity = await authenticateAccessToken(ctx, token, options);
    if (!options.bodyUserIdIsTarget && claimedUserIds(request.body).some((id) => id !== identity.userId)) {
      throw new HttpError(403, "USER_MISMATCH", "The request names another user than the one signed in.");
    }
    request.auth = identity;
  };
}

/** The identity `requireAuth` established; a route without the hook is a programming error. */
export function authOf(request: FastifyRequest): AuthIdentity {
  if (!request.auth) throw new Error(`${request.method} ${request.routeOptions.url} has no requireAuth hook`);
  return request.auth;
}
