// Refreshes the access token ahead of its expiry while signed in: at 80 % of
// its remaining life, at least a minute from now (five minutes for a token
// without an expiry). Mounted once by the signed-in shell.
import { useEffect } from 'react';
import { useSnapshot } from 'valtio';
import { logger } from '../logger.ts';
import { authState } from './authState.ts';
import { tokenExpiryMs } from './jwt.ts';
import { refreshAccessToken } from './session.ts';

const log = logger('AuthStore');

export const MIN_PROACTIVE_DELAY_MS = 60_000;
export const NO_EXPIRY_DELAY_MS = 300_000;
/** Longer delays overflow the platform's timers, which then fire at once. */
const MAX_TIMER_MS = 2 ** 31 - 1;

/** How long to wait before refreshing `token`. */
export function proactiveRefreshDelay(token: string | null, now = Date.now()): number {
  const expiry = tokenExpiryMs(token);
  const delay = expiry === null ? NO_EXPIRY_DELAY_MS : Math.max(MIN_PROACTIVE_DELAY_MS, 0.8 * (expiry - now));
  return Math.min(delay, MAX_TIMER_MS);
}

export function useProactiveRefresh(): void {
  const { isAuthenticated } = useSnapshot(authState);

  useEffect(() => {
    if (!isAuthenticated) return;
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const schedule = () => {
      if (cancelled) return;
      const delay = proactiveRefreshDelay(authState.jwt);
      log.debug('Proactive refresh scheduled in', Math.round(delay / 1000), 's');
      timer = setTimeout(async () => {
        if (cancelled) return;
        try {
          const token = await refreshAccessToken();
          if (!token) log.warn('Proactive refresh failed (apiFetch will retry lazily):', 'no token');
        } catch (error) {
          log.warn('Proactive refresh failed (apiFetch will retry lazily):', error);
        }
        schedule();
      }, delay);
    };

    schedule();
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [isAuthenticated]);
}
