// Where the session keeps what outlives the page: the refresh token and the
// session id in local storage, and the "signed in" marker cookie (value 1, no
// token inside). The refresh token stays in local storage because the back end
// takes it in the request body, and that storage belongs to the app's origin.
import { buildSettings } from '../buildSettings.ts';
import { logger, setLoggedSecret } from '../logger.ts';

const log = logger('AuthTokens');

export const REFRESH_TOKEN_KEY = 'velmor_refresh_token';
export const SESSION_ID_KEY = 'velmor_session_id';
export const SIGNED_IN_COOKIE = 'velmor_jwt';
const COOKIE_MAX_AGE_S = 720 * 3600;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

function read(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function getRefreshToken(): string | null {
  const token = read(REFRESH_TOKEN_KEY);
  setLoggedSecret('refreshToken', token);
  return token;
}

export function getSessionId(): string | null {
  return read(SESSION_ID_KEY);
}

/** The Domain attribute, when the page's host lies under the configured parent domain. */
function cookieDomainAttribute(): string {
  const domain = buildSettings.cookieDomain;
  if (!domain || typeof location === 'undefined') return '';
  const host = location.hostname.toLowerCase();
  return host === domain || host.endsWith(`.${domain}`) ? `; Domain=${domain}` : '';
}

function writeCookie(maxAgeSeconds: number): void {
  try {
    const secure = typeof location !== 'undefined' && location.protocol === 'https:' ? '; Secure' : '';
    document.cookie = `${SIGNED_IN_COOKIE}=${maxAgeSeconds > 0 ? '1' : ''}; Path=/; SameSite=Lax; Max-Age=${maxAgeSeconds}${secure}${cookieDomainAttribute()}`;
  } catch {
    // Pages without cookies (some custom schemes) simply have no marker.
  }
}

/** Stores a new refresh token (and the session id when the back end gave one) and sets the marker cookie. */
export function storeTokens(refreshToken: string, sessionId?: unknown): void {
  setLoggedSecret('refreshToken', refreshToken);
  try {
    const store = storage();
    if (!store) throw new Error('local storage is unavailable');
    store.setItem(REFRESH_TOKEN_KEY, refreshToken);
    if (typeof sessionId === 'string' && sessionId) store.setItem(SESSION_ID_KEY, sessionId);
  } catch (error) {
    log.error('Failed to persist refresh token:', error);
  }
  writeCookie(COOKIE_MAX_AGE_S);
}

/** Forgets the refresh token and the session id and removes the marker cookie. */
export function clearTokens(): void {
  setLoggedSecret('refreshToken', null);
  try {
    storage()?.removeItem(REFRESH_TOKEN_KEY);
    storage()?.removeItem(SESSION_ID_KEY);
  } catch {
    // Nothing more to do: the back end refuses a token it has revoked anyway.
  }
  writeCookie(0);
}
