// The two account e-mails: a link to confirm an address and a link to choose a new password.
// Links point at the web client's pages, which post the token back.
import { issueAccountToken } from "../auth/account-tokens.js";
import type { UserRow } from "../auth/accounts.js";
import type { AppContext } from "../context.js";

function hours(ms: number): string {
  const h = Math.max(1, Math.round(ms / 3_600_000));
  return `${h} hour${h === 1 ? "" : "s"}`;
}

export function sendVerificationMail(ctx: AppContext, user: UserRow, now: number): void {
  const ttl = ctx.config.auth.emailTokenTtlMs;
  const token = issueAccountToken(ctx.db, "verify_email", user, ttl, now);
  const link = `${ctx.config.appUrl}/verify-email?token=${encodeURIComponent(token)}`;
  ctx.auth.mailer.send({
    to: user.email,
    kind: "verify-email",
    subject: "Confirm your Velmor email address",
    text:
      `Hi ${user.display_name},\n\nOpen this link to confirm your email address:\n${link}\n\n` +
      `The link works for ${hours(ttl)}. If you did not create a Velmor account, ignore this message.\n`,
    token,
    link,
  });
}

export function sendPasswordResetMail(ctx: AppContext, user: UserRow, now: number): void {
  const ttl = ctx.config.auth.resetTokenTtlMs;
  const token = issueAccountToken(ctx.db, "reset_password", user, ttl, now);
  const link = `${ctx.config.appUrl}/reset-password?token=${encodeURIComponent(token)}`;
  ctx.auth.mailer.send({
    to: user.email,
    kind: "reset-password",
    subject: "Reset your Velmor password",
    text:
      `Hi ${user.display_name},\n\nOpen this link to choose a new password:\n${link}\n\n` +
      `The link works for ${hours(ttl)} and only once. If you did not ask for it, ignore this message: ` +
      "your password stays as it is.\n",
    token,
    link,
  });
}
