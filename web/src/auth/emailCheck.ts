// The registration form's e-mail check: the rules that need no request, then
// the back end's verdict, remembered for the page's lifetime so an address is
// asked about once. A failed request lets the address through uncached: the
// back end checks it again when the account is created.
import { t } from '@lingui/core/macro';
import { apiFetch } from '../core/api/index.ts';
import { API_ENDPOINTS } from '../core/api/index.ts';
import { withQuery } from '../core/api/index.ts';
import { localEmailVerdict, normalizeEmail, type EmailVerdict } from './formRules.ts';

const verdicts = new Map<string, EmailVerdict>();

/** Forgets every remembered verdict (a new page starts without any). */
export function forgetEmailVerdicts(): void {
  verdicts.clear();
}

export async function checkEmail(email: string): Promise<EmailVerdict> {
  const local = localEmailVerdict(email);
  if (local) return local;
  const normalized = normalizeEmail(email);
  const known = verdicts.get(normalized);
  if (known) return known;
  let answer: Record<string, unknown> | undefined;
  try {
    answer = await apiFetch<Record<string, unknown>>(withQuery(API_ENDPOINTS.CHECK_EMAIL, { email: normalized }), { auth: false });
  } catch {
    return { valid: true, message: '' };
  }
  const verdict: EmailVerdict =
    answer?.valid === false
      ? { valid: false, message: (typeof answer.message === 'string' && answer.message) || t`Please use a different email address` }
      : { valid: true, message: '' };
  verdicts.set(normalized, verdict);
  return verdict;
}
