// Authentication family, two-step sign-in: status, enrolment of an authenticator app (the secret
// is held as pending until a first code confirms it), turning it off, and new recovery codes.
// Every code check spends the caller's sign-in budget, so codes cannot be guessed in bulk.
import type { FastifyInstance, FastifyRequest } from "fastify";
import { authOf, requireAuth } from "../auth/require-auth.js";
import { checkSecondFactor, hasTotp, recoveryCodesLeft, replaceRecoveryCodes } from "../auth/second-factor.js";
import { base32Encode, newTotpSecret, otpauthUri, sealSecret } from "../auth/totp.js";
import type { AppContext } from "../context.js";
import { confirmTotp, disableTotp, setPendingTotpSecret } from "../domain/accounts.js";
import { HttpError } from "../errors.js";
import { badRequest, bodyOf, requiredText } from "./input.js";

const invalidCode = () => new HttpError(400, "INVALID_2FA_CODE", "That code is invalid.");
const notEnabled = () => new HttpError(400, "TOTP_NOT_ENABLED", "Two-factor authentication is not enabled.");

export function totpRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;
  const auth = requireAuth(ctx);

  /** The code of the request, after spending one attempt of the user's budget. */
  const codeOf = (request: FastifyRequest) => {
    ctx.auth.limiter.consume(ctx.config.auth.rateLimits.login, `totp:${authOf(request).userId}`);
    return requiredText(bodyOf(request), "code", 64);
  };

  app.get("/api/auth/totp/status", { preHandler: auth }, async (request) => {
    const { user } = authOf(request);
    const enabled = hasTotp(user);
    return {
      success: true,
      enabled,
      totpEnabled: enabled,
      recoveryCodesRemaining: enabled ? recoveryCodesLeft(ctx, user.id) : 0,
    };
  });

  app.post("/api/auth/totp/enroll", { preHandler: auth }, async (request) => {
    const { user } = authOf(request);
    if (hasTotp(user)) {
      throw new HttpError(409, "TOTP_ALREADY_ENABLED", "Two-factor authentication is already enabled.");
    }
    const secret = newTotpSecret();
    setPendingTotpSecret(db, user.id, sealSecret(ctx.auth.keys.secrets, secret), Date.now());
    const secretText = base32Encode(secret);
    return { success: true, secret: secretText, uri: otpauthUri(secretText, user.email) };
  });

  app.post("/api/auth/totp/confirm", { preHandler: auth }, async (request) => {
    const { user } = authOf(request);
    const code = codeOf(request);
    if (hasTotp(user)) {
      throw new HttpError(409, "TOTP_ALREADY_ENABLED", "Two-factor authentication is already enabled.");
    }
    if (user.totp_pending_secret === null) {
      throw badRequest("Start the set-up first: no authenticator is being enrolled.", "TOTP_NOT_ENROLLING");
    }
    const now = Date.now();
    if (!checkSecondFactor(ctx, user, code, now, { pending: true })) throw invalidCode();
    confirmTotp(db, user.id, now);
    return { success: true, recoveryCodes: replaceRecoveryCodes(ctx, user.id, now) };
  });

  /** For changes of an enabled second factor: the user, once the request's code checked out. */
  const provenBySecondFactor = (request: FastifyRequest) => {
    const { user } = authOf(request);
    const code = codeOf(request);
    if (!hasTotp(user)) throw notEnabled();
    const now = Date.now();
    if (!checkSecondFactor(ctx, user, code, now)) throw invalidCode();
    return { user, now };
  };

  app.post("/api/auth/totp/disable", { preHandler: auth }, async (request) => {
    const { user, now } = provenBySecondFactor(request);
    disableTotp(db, user.id, now);
    return { success: true };
  });

  app.post("/api/auth/totp/recovery/regenerate", { preHandler: auth }, async (request) => {
    const { user, now } = provenBySecondFactor(request);
    return { success: true, recoveryCodes: replaceRecoveryCodes(ctx, user.id, now) };
  });
}
