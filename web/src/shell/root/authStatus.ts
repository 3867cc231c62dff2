// The account's status at the back end: e-mail verification, the first-run
// tour, the birth year, and whether the account is blocked.
import { apiFetch, API_ENDPOINTS, ApiError } from '../../core/api/index.ts';

export interface AuthStatus {
  emailVerified?: unknown;
  featureTourPending?: unknown;
  needsBirthYear?: unknown;
}

/** The account is waiting for review, disabled, or still has to finish onboarding. */
export type BlockReason = 'pending_verification' | 'account_disabled' | 'onboarding_incomplete';

const SHARE_MS = 5000;
let shared: { at: number; answer: Promise<AuthStatus> } | null = null;

/** Calls within 5 s of the call that sent a request share its answer. */
export function fetchAuthStatus(): Promise<AuthStatus> {
  const now = Date.now();
  if (shared && now - shared.at < SHARE_MS) return shared.answer;
  const answer = apiFetch<AuthStatus>(API_ENDPOINTS.AUTH_STATUS).then((body) => body ?? {});
  shared = { at: now, answer };
  return answer;
}

/** Tests only: forgets the shared answer. */
export function resetAuthStatusShare(): void {
  shared = null;
}

/** The block of a refused status check, or null when the failure is something else. */
export function blockOf(error: unknown): { reason: BlockReason; underage: boolean } | null {
  if (!(error instanceof ApiError) || error.status !== 403) return null;
  const body = error.body as { type?: unknown; reason?: unknown } | null | undefined;
  if (body?.type !== 'pending_verification' && body?.type !== 'account_disabled' && body?.type !== 'onboarding_incomplete') return null;
  return { reason: body.type, underage: body.reason === 'underage' };
}
