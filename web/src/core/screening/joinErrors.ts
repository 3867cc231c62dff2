// The text shown when joining a server fails, keyed by the refusal's type in
// the back end's answer. Used by the invite page and the server actions.
import { t } from '@lingui/core/macro';
import { ApiError } from '../api/index.ts';

function bodyText(body: Record<string, unknown>, field: string): string {
  const value = body[field];
  return typeof value === 'string' ? value.trim() : '';
}

export function formatJoinError(error: unknown, fallback?: string): string {
  const otherwise = fallback ?? t`Failed to join server`;
  if (!(error instanceof ApiError)) {
    return (error instanceof Error && error.message) || otherwise;
  }
  const body = typeof error.body === 'object' && error.body !== null ? (error.body as Record<string, unknown>) : {};
  const message = bodyText(body, 'message');
  switch (body.type) {
    case 'server_lockdown': {
      const reason = bodyText(body, 'reason');
      return reason
        ? t`This server is in raid lockdown (${reason}). Try again later.`
        : t`This server is in raid lockdown. Try again later.`;
    }
    case 'verification_email_required':
      return t`This server requires a verified email. Verify your email and try again.`;
    case 'verification_account_age':
      return message || t`This server requires older accounts than yours.`;
    case 'verification_check_failed':
      return message || t`Could not verify your account state. Try again in a moment.`;
    case 'user_banned':
      return t`You are banned from this server.`;
    case 'invite_code_not_found':
      return t`This invite is invalid or has been deleted.`;
    case 'invite_code_expired':
      return t`This invite has expired. Ask for a new one.`;
    case 'server_not_public':
      return t`This server is private — you need an invite link to join.`;
    case 'server_join_limit':
      return message || t`You've joined too many servers today. Try again tomorrow.`;
    case 'server_not_found':
      return t`Server not found.`;
    default:
      return message || otherwise;
  }
}
