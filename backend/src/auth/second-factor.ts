// Checking and changing a user's second factor: authenticator codes (never accepted twice) and
// single-use recovery codes.
import type { AppContext } from "../context.js";
import type { UserRow } from "../domain/accounts.js";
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
      ctx.db.prepare("UPDATE users SET totp_last_step = ? WHERE id = ?").run(step, user.id);
      return true;
    }
    // Conditional on the stored step, so two requests with the same code cannot both pass.
    const result = ctx.db
      .prepare(
        "UPDATE users SET totp_last_step = ? WHERE id = ? AND (totp_last_step IS NULL OR totp_last_step < ?)",
      )
      .run(step, user.id, step);
    return result.changes > 0;
  }
  const recovery = normaliseRecoveryCode(code);
  if (recovery === null || options.allowRecovery === false || options.pending) return false;
  const result = ctx.db
    .prepare("DELETE FROM recovery_codes WHERE user_id = ? AND code_hash = ?")
    .run(user.id, recoveryCodeDigest(recovery));
  return result.changes > 0;
}

/** Replaces the user's recovery codes; answers the new ones (the only time they are seen). */
export function replaceRecoveryCodes(ctx: AppContext, userId: string, now: number): string[] {
  const codes = newRecoveryCodes();
  ctx.db.transaction(() => {
    ctx.db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").run(userId);
    const insert = ctx.db.prepare("INSERT INTO recovery_codes (user_id, code_hash, created_at) VALUES (?, ?, ?)");
    for (const code of codes) insert.run(userId, recoveryCodeDigest(normaliseRecoveryCode(code)!), now);
  })();
  return codes;
}

export function recoveryCodesLeft(ctx: AppContext, userId: string): number {
  return (ctx.db.prepare("SELECT COUNT(*) AS n FROM recovery_codes WHERE user_id = ?").get(userId) as { n: number }).n;
}
