// Checking and changing a user's second factor: authenticator codes (never accepted twice) and
// single-use recovery codes.
import type { AppContext } from "../context.js";
import {
  advanceTotpStep,
  recoveryCodeCount,
  setTotpStep,
  spendRecoveryCode,
  storeRecoveryCodes,
  type UserRow,
} from "../domain/accounts.js";
import {
  matchTotp,
  newRecoveryCodes,
  normaliseRecoveryCode,
  openSecret,
  recoveryCodeDigest,
} from "./totp.js";

export function hasTotp(user: UserRow): boolean {
  return user.totp_secret !== null;
}

/**
 * True when `code` is a current authenticator code of the enabled secret (or, with `pending`, of
 * the secret being enrolled), or an unused recovery code (spent by this call).
 */
export function checkSecondFactor(
  ctx: AppContext,
  user: UserRow,
  input: string,
  now: number,
  options: { pending?: boolean; allowRecovery?: boolean } = {},
): boolean {
  const code = input.replace(/\s+/g, "");
  const sealed = options.pending ? user.totp_pending_secret : user.totp_secret;
  if (/^\d{6}$/.test(code)) {
    if (sealed === null) return false;
    const secret = openSecret(ctx.auth.keys.secrets, sealed);
    const step = matchTotp(secret, code, now, options.pending ? null : user.totp_last_step);
    if (step === null) return false;
    if (options.pending) {
      // Enrolment happens only while no secret is enabled, so the step belongs to this secret.
      setTotpStep(ctx.db, user.id, step);
      return true;
    }
    // Conditional on the stored step, so two requests with the same code cannot both pass.
    return advanceTotpStep(ctx.db, user.id, step);
  }
  const recovery = normaliseRecoveryCode(code);
  if (recovery === null || options.allowRecovery === false || options.pending) return false;
  return spendRecoveryCode(ctx.db, user.id, recoveryCodeDigest(recovery));
}

/** Replaces the user's recovery codes; answers the new ones (the only time they are seen). */
export function replaceRecoveryCodes(ctx: AppContext, userId: string, now: number): string[] {
  const codes = newRecoveryCodes();
  storeRecoveryCodes(
    ctx.db,
    userId,
    codes.map((code) => recoveryCodeDigest(normaliseRecoveryCode(code)!)),
    now,
  );
  return codes;
}

export function recoveryCodesLeft(ctx: AppContext, userId: string): number {
  return recoveryCodeCount(ctx.db, userId);
}
