// The two account e-mails: a link to confirm an address and a link to choose a new password.
// Links point at the web client's pages, which post the token back.
import { issueAccountToken, type AccountTokenPurpose } from "../domain/accountTokens.js";
import type { UserRow } from "../domain/accounts.js";
import type { AppContext } from "../context.js";
import type { MailKind } from "../mail.js";

function hours(ms: number): string {
  const h = Math.max(1, Math.round(ms / 3_600_000));
  return `${h} hour${h === 1 ? "" : "s"}`;
}

interface LinkMail {
  purpose: AccountTokenPurpose;
  kind: MailKind;
  page: string;
  ttlMs: number;
  subject: string;
  /** The lines around the link: what it does, then what it costs to ignore it. */
  invitation: string;
  footnote: (ttl: string) => string;
}

function sendLinkMail(ctx: AppContext, user: UserRow, now: number, mail: LinkMail): void {
  const token = issueAccountToken(ctx.db, mail.purpose, user, mail.ttlMs, now);
  const link = `${ctx.config.appUrl}/${mail.page}?token=${encodeURIComponent(token)}`;
  ctx.auth.mailer.send({
    to: user.email,
    kind: mail.kind,
    subject: mail.subject,
    text: `Hi ${user.display_name},\n\n${mail.invitation}\n${link}\n\n${mail.footnote(hours(mail.ttlMs))}\n`,
    token,
    link,
  });
}

export function sendVerificationMail(ctx: AppContext, user: UserRow, now: number): void {
  sendLinkMail(ctx, user, now, {
    purpose: "verify_email",
    kind: "verify-email",
    page: "verify-email",
    ttlMs: ctx.config.auth.emailTokenTtlMs,
    subject: "Confirm your Velmor email address",
    invitation: "Open this link to confirm your email address:",
    footnote: (ttl) => `The link works for ${ttl}. If you did not create a Velmor account, ignore this message.`,
  });
}

export function sendPasswordResetMail(ctx: AppContext, user: UserRow, now: number): void {
  sendLinkMail(ctx, user, now, {
    purpose: "reset_password",
    kind: "reset-password",
    page: "reset-password",
    ttlMs: ctx.config.auth.resetTokenTtlMs,
    subject: "Reset your Velmor password",
    invitation: "Open this link to choose a new password:",
    footnote: (ttl) =>
      `The link works for ${ttl} and only once. If you did not ask for it, ignore this message: ` +
      "your password stays as it is.",
  });
}
