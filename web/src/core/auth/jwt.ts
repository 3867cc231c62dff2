// Reading the access token. The client decodes the token's claims without
// verifying it (the back end does that); it only needs the user and the expiry.
import { logger } from '../logger.ts';
import type { User } from '../records/index.ts';

const log = logger('JWT');

/** A token counts as expired this long before its `exp`. */
export const EXPIRY_MARGIN_MS = 30_000;

export interface AccessTokenClaims {
  uid?: unknown;
  sub?: unknown;
  email?: unknown;
  username?: unknown;
  aal?: unknown;
  exp?: unknown;
  [claim: string]: unknown;
}

function base64UrlDecode(part: string): string {
  const base64 = part.replace(/-/g, '+').replace(/_/g, '/');
  const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}

/** The token's claims; throws when the token cannot be decoded. */
export function decodeClaims(token: string): AccessTokenClaims {
  const parts = token.split('.');
  if (parts.length !== 3 || !parts[1]) throw new Error('Not a JSON Web Token');
  const claims: unknown = JSON.parse(base64UrlDecode(parts[1]));
  if (typeof claims !== 'object' || claims === null || Array.isArray(claims)) throw new Error('Token claims are not an object');
  return claims as AccessTokenClaims;
}

/** The claims, or null when the token cannot be decoded. */
export function tryDecodeClaims(token: string | null | undefined): AccessTokenClaims | null {
  if (!token) return null;
  try {
    return decodeClaims(token);
  } catch {
    return null;
  }
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The user record built from the token's claims; null (logged) without a user id or when undecodable. */
export function userFromToken(token: string): User | null {
  try {
    const claims = decodeClaims(token);
    const id = text(claims.uid) || text(claims.sub);
    if (!id) throw new Error('Token carries no user id');
    const username = text(claims.username);
    return {
      id,
      $id: id,
      email: text(claims.email),
      name: username,
      username,
      avatarUrl: '',
      bannerUrl: '',
      bio: '',
      customStatus: '',
      isOnline: true,
      isBot: false,
      emailVerification: true,
      mfa: claims.aal === 'aal2',
      labels: [],
      prefs: {},
    };
  } catch (error) {
    log.error('Failed to parse JWT:', error);
    return null;
  }
}

/** The token's `exp` in ms, or null when it has none or cannot be decoded. */
export function tokenExpiryMs(token: string | null | undefined): number | null {
  const exp = tryDecodeClaims(token)?.exp;
  return typeof exp === 'number' && Number.isFinite(exp) ? exp * 1000 : null;
}

/** Expired: `exp` within the next 30 s, no `exp`, or undecodable. */
export function isTokenExpired(token: string, now = Date.now()): boolean {
  try {
    const claims = decodeClaims(token);
    if (typeof claims.exp !== 'number' || !Number.isFinite(claims.exp)) return true;
    return claims.exp * 1000 < now + EXPIRY_MARGIN_MS;
  } catch (error) {
    log.error('Error checking token expiration', error);
    return true;
  }
}
