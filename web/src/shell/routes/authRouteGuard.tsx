// Sign-in routes in the web build belong to the separate sign-in page: when
// the main page's router reaches one in place (after a sign-out, say), a real
// page load of the same address lets that page take over. A short-lived
// marker keeps a host that serves no separate sign-in page from reloading
// for ever. Inside the desktop shell the route renders at once.
import { useLayoutEffect, useState, type ReactNode } from 'react';
import { useLocation } from 'react-router';
import { IS_WEB } from '../desktop.ts';
import { safeReturnPath } from '../ui/index.ts';
import { locationActions } from './redirects.tsx';

export const AUTH_HANDOFF_KEY = 'velmor_auth_handoff';
export const HANDOFF_FRESH_MS = 5000;

function freshMarkerFor(path: string): boolean {
  try {
    const marker = JSON.parse(sessionStorage.getItem(AUTH_HANDOFF_KEY) ?? 'null') as { path?: unknown; at?: unknown } | null;
    return !!marker && marker.path === path && typeof marker.at === 'number' && Date.now() - marker.at < HANDOFF_FRESH_MS;
  } catch {
    return false;
  }
}

/** The address to load for a sign-in route, with the accepted return path of the navigation state. */
export function handoffAddress(location: { pathname: string; search: string; hash: string; state?: unknown }): string {
  const query = new URLSearchParams(location.search);
  const state = location.state as { returnUrl?: unknown } | null | undefined;
  if (typeof state?.returnUrl === 'string' && !query.has('return_to')) {
    const accepted = safeReturnPath(state.returnUrl);
    if (accepted) query.set('return_to', accepted);
  }
  const search = query.toString();
  return location.pathname + (search ? `?${search}` : '') + location.hash;
}

function AuthRouteGuard({ children }: { children: ReactNode }) {
  const location = useLocation();
  const [render] = useState(() => !IS_WEB || freshMarkerFor(location.pathname));

  useLayoutEffect(() => {
    if (render) return;
    try {
      sessionStorage.setItem(AUTH_HANDOFF_KEY, JSON.stringify({ path: location.pathname, at: Date.now() }));
    } catch {
      // Without the marker a host that serves no sign-in page may reload once more.
    }
    locationActions.replace(handoffAddress(location));
    // Once, when the route mounts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return render ? <>{children}</> : <div className="route-blank" />;
}

export function authRouteGuard(element: ReactNode): ReactNode {
  return <AuthRouteGuard>{element}</AuthRouteGuard>;
}
