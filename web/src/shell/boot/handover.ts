// Sign-in handover of the boot page. The web build serves the sign-in pages as a
// page of their own ("auth.html"); this script runs first in the boot page's head
// and sends those paths there before anything else loads. Inside the desktop
// shell the client's own routes render the sign-in pages, so it stays quiet.
//
// Inlined into index.html as a classic script: no imports allowed here.

/** Sign-in paths that belong to the separate sign-in page (each may carry one trailing "/"). */
export const SIGN_IN_PATHS: readonly string[] = [
  '/login',
  '/register',
  '/forgot-password',
  '/reset-password',
  '/verify-email',
  '/oauth2/authorize',
  '/oauth2/callback',
];

export const INVITE_PREFIX = '/invite/';

export const SIGN_IN_PAGE = '/auth.html';

export interface AddressParts {
  pathname: string;
  search: string;
  hash: string;
}

/** The sign-in page's address for this address, or null when the path is not a sign-in path. */
export function signInHandoverAddress(address: AddressParts): string | null {
  const path = address.pathname;
  const withoutSlash = path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
  if (!SIGN_IN_PATHS.includes(withoutSlash) && !path.startsWith(INVITE_PREFIX)) return null;
  return `${SIGN_IN_PAGE}?__p=${encodeURIComponent(path + address.search + address.hash)}`;
}

interface HandoverWindow {
  __VELMOR__?: unknown;
  location: AddressParts & { replace(url: string): void };
}

export function runSignInHandover(win: HandoverWindow): void {
  try {
    if (win.__VELMOR__ != null) return;
    const target = signInHandoverAddress(win.location);
    if (target) win.location.replace(target);
  } catch {
    // The client's routes still render the sign-in pages.
  }
}
