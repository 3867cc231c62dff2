// Where the sign-in pages send the user afterwards. Every return path, from
// the query, from the navigation state or handed over to the sign-in page,
// goes through safeReturnPath: browsers drop tabs and newlines from an
// address, so a check on the raw text alone ("/\t/evil") lets "//evil" through.
import { INVITE_PREFIX, SIGN_IN_PATHS } from '../shell/boot/handover.ts';
import { safeReturnPath } from '../shell/util/safeReturnPath.ts';

export { safeReturnPath };

/** The navigation state the sign-in pages pass each other. */
export interface SignInNavigationState {
  returnUrl?: string;
  successMessage?: string;
}

function stateField(state: unknown, field: keyof SignInNavigationState): unknown {
  return typeof state === 'object' && state !== null ? (state as Record<string, unknown>)[field] : undefined;
}

/** The accepted `returnUrl` of a navigation state, else null. */
export function stateReturnPath(state: unknown): string | null {
  const value = stateField(state, 'returnUrl');
  return typeof value === 'string' ? safeReturnPath(value) : null;
}

/** The accepted `return_to` of a query, else null. */
export function queryReturnPath(search: string): string | null {
  return safeReturnPath(new URLSearchParams(search).get('return_to'));
}

/** The sign-in page's return path: the query's, else the navigation state's, else "/". */
export function signInReturnPath(search: string, state: unknown): string {
  return queryReturnPath(search) ?? stateReturnPath(state) ?? '/';
}

/** The success message a page left in the navigation state, if any. */
export function stateSuccessMessage(state: unknown): string | null {
  const value = stateField(state, 'successMessage');
  return typeof value === 'string' && value ? value : null;
}

/** A state that carries a return path on to the next page; none for "/". */
export function carryReturnPath(path: string): SignInNavigationState | undefined {
  const accepted = safeReturnPath(path);
  return accepted && accepted !== '/' ? { returnUrl: accepted } : undefined;
}

/** The address the separate sign-in page shows for its `__p` hand-over query. */
export function handoverPath(search: string): string {
  return safeReturnPath(new URLSearchParams(search).get('__p')) ?? '/';
}

/** Whether a path belongs to the sign-in pages (one trailing "/" allowed, any path under "/invite/"). */
export function isSignInPath(path: string): boolean {
  const trimmed = path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
  return SIGN_IN_PATHS.includes(trimmed) || path.startsWith(INVITE_PREFIX);
}

/**
 * Where the separate sign-in page goes for a path it does not render: a
 * sign-in path it cannot show (such as "/invite/" without a code) leads to
 * "/", anything else to itself, so that the main client serves it.
 */
export function leaveTarget(location: { pathname: string; search: string; hash: string }): string {
  if (isSignInPath(location.pathname)) return '/';
  return safeReturnPath(location.pathname + location.search + location.hash) ?? '/';
}
