// The signed-in session: starting it (after sign-in or from the stored refresh
// token at page load), keeping the short-lived access token fresh with one
// refresh at a time, sharing new tokens and sign-outs with the other windows
// of the origin, and ending it.
//
// Refresh tokens rotate on every refresh, so two windows refreshing at once
// make one lose the race; the back end answers it "REFRESH_TOKEN_RACE", and
// the loser keeps its session and takes the winner's token from the broadcast.
//
// What the features start and clear with a session joins the lifecycle
// registry (core/lifecycle) from each feature's own folder; this module only
// runs its stages.
import { API_ENDPOINTS, apiFetch, setTokenSource } from '../api/index.ts';
import { runSignIn, runSignOut } from '../lifecycle/index.ts';
import { logger } from '../logger.ts';
import { authState, setSignedOut } from './authState.ts';
import { isTokenExpired, userFromToken } from './jwt.ts';
import { clearTokens, getRefreshToken, getSessionId, storeTokens } from './tokenStore.ts';
import type { User } from '../records/index.ts';
import { getUserById } from './userCache.ts';

export { getRefreshToken, getSessionId };

const log = logger('AuthStore');

export const AUTH_CHANNEL = 'velmor-auth';
/** After a refresh, callers within this window reuse its token instead of refreshing again. */
export const REFRESH_REUSE_MS = 5000;
/** A token that another window refreshed this recently is taken as it is. */
export const PEER_TOKEN_MS = 3000;
const IN_FLIGHT_LINGER_MS = 100;
const RACE_RETRY_DELAY_MS = 150;
const MAX_RACE_RETRIES = 3;
/** How long a restore that lost the rotation race waits for the winning window to store its token. */
const RACE_WAIT_MS = 2000;

/** Refusals of the refresh token after which the session cannot continue. */
export const DEFINITIVE_REFRESH_ERRORS: ReadonlySet<string> = new Set([
  'INVALID_REFRESH_TOKEN',
  'REFRESH_TOKEN_EXPIRED',
  'REFRESH_TOKEN_REVOKED',
  'SESSION_REVOKED',
  'USER_NOT_FOUND',
  'ACCOUNT_DELETED',
  'ACCOUNT_DISABLED',
]);

/** An answer of the authentication endpoints, as `postAuthJson` hands it over. */
export interface AuthAnswer {
  success?: boolean;
  error?: unknown;
  message?: unknown;
  accessToken?: unknown;
  refreshToken?: unknown;
  sessionId?: unknown;
  profile?: unknown;
  [field: string]: unknown;
}

export type PeerMessage =
  | { type: 'refreshed'; accessToken: string; refreshToken: string; sessionId: string | null; at: number }
  | { type: 'logged-out'; at: number };

// --- state of this window ---------------------------------------------------

let clientBoot = true;
/** When the last refresh finished, and whether it failed. */
let lastRefreshAt = 0;
let lastRefreshFailed = false;
let peerToken: { token: string; at: number } | null = null;
let inFlight: Promise<string | null> | null = null;
/** Bumped whenever a session starts or ends, so late answers of an older one are dropped. */
let sessionEpoch = 0;

function forgetRefreshState(): void {
  lastRefreshAt = 0;
  lastRefreshFailed = false;
  peerToken = null;
  inFlight = null;
  sessionEpoch += 1;
}

/** Whether starting a session also starts the realtime connection and the call machinery. */
export function setClientBoot(on: boolean): void {
  clientBoot = on;
}

// --- windows of the same origin ---------------------------------------------

let channel: BroadcastChannel | null = null;

function broadcast(message: PeerMessage): void {
  try {
    channel?.postMessage(message);
  } catch (error) {
    log.warn('Could not tell the other windows:', error);
  }
}

function onPeerMessage(data: unknown): void {
  if (typeof data !== 'object' || data === null) return;
  const message = data as Record<string, unknown>;
  if (message.type === 'refreshed') {
    if (typeof message.accessToken !== 'string' || !message.accessToken) return;
    const at = typeof message.at === 'number' && Number.isFinite(message.at) ? message.at : Date.now();
    authState.jwt = message.accessToken;
    peerToken = { token: message.accessToken, at };
    lastRefreshAt = at;
    lastRefreshFailed = false;
    if (typeof message.refreshToken === 'string' && message.refreshToken) {
      storeTokens(message.refreshToken, message.sessionId);
    }
  } else if (message.type === 'logged-out') {
    if (authState.isAuthenticated) forceLocalLogout('peer tab logged out');
  }
}

function openChannel(): void {
  if (typeof BroadcastChannel === 'undefined') return;
  try {
    channel = new BroadcastChannel(AUTH_CHANNEL);
    channel.onmessage = (event: MessageEvent) => onPeerMessage(event.data);
  } catch (error) {
    log.warn('Windows will not share tokens:', error);
    channel = null;
  }
}

openChannel();

// --- requests ----------------------------------------------------------------

/**
 * POSTs JSON to an authentication endpoint and always answers an object, even
 * for an empty or non-JSON answer; only a network error rejects.
 */
export async function postAuthJson(url: string, body?: unknown, accessToken?: string | null): Promise<AuthAnswer> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (accessToken) headers.Authorization = `Bearer ${accessToken}`;
  const response = await fetch(url, {
    method: 'POST',
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const status = response.status;
  const text = await response.text();
  if (!text) {
    return {
      success: false,
      error: `HTTP ${status}`,
      message: `Empty response from server (status ${status}). The endpoint may not exist or the backend may be unreachable.`,
    };
  }
  let answer: unknown;
  try {
    answer = JSON.parse(text);
  } catch {
    answer = undefined;
  }
  if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) {
    return {
      success: false,
      error: `HTTP ${status}`,
      message: `Non-JSON response from server (status ${status}): ${text.slice(0, 200)}`,
    };
  }
  const result = answer as AuthAnswer;
  if (!response.ok && !('error' in result)) result.error = `HTTP ${status}`;
  return result;
}

/** An answer that carries both tokens. */
export function hasTokens(answer: AuthAnswer): answer is AuthAnswer & { accessToken: string; refreshToken: string } {
  return (
    answer.success === true &&
    typeof answer.accessToken === 'string' &&
    answer.accessToken !== '' &&
    typeof answer.refreshToken === 'string' &&
    answer.refreshToken !== ''
  );
}

export function isDefinitiveRefusal(error: unknown): boolean {
  if (typeof error !== 'string') return false;
  if (DEFINITIVE_REFRESH_ERRORS.has(error)) return true;
  const match = /^HTTP (\d{3})$/.exec(error);
  if (!match) return false;
  const status = Number(match[1]);
  return status >= 400 && status <= 499 && status !== 429;
}

function guarded(label: string, run: () => unknown): void {
  try {
    void Promise.resolve(run()).catch((error: unknown) => log.error(label, error));
  } catch (error) {
    log.error(label, error);
  }
}

// --- starting a session -------------------------------------------------------

/** Starts the session for a user signed in with `accessToken`. */
export async function completeLogin(user: User, accessToken: string): Promise<boolean> {
  try {
    forgetRefreshState();
    if (clientBoot) {
      const info = { userId: user.id, restored: false };
      runSignIn('connection', info);
      runSignIn('features', info);
    }
    authState.user = user;
    authState.isAuthenticated = true;
    authState.isLoading = false;
    authState.jwt = accessToken;
  } catch (error) {
    log.error('Complete login error:', error);
    authState.isLoading = false;
    authState.error = (error instanceof Error && error.message) || 'Failed to complete login';
    return false;
  }

  const userId = user.id;
  const stillSame = () => authState.isAuthenticated && authState.user?.id === userId;
  void getUserById(userId)
    .then((profile) => {
      if (!stillSame() || !authState.user) return;
      if (profile.avatarUrl) authState.user.avatarUrl = profile.avatarUrl;
      if (profile.username) authState.user.username = profile.username;
    })
    .catch(() => {});
  void apiFetch<Record<string, unknown> | undefined>(API_ENDPOINTS.AUTH_STATUS)
    .then((status) => {
      if (!stillSame() || !status) return;
      authState.emailVerified = status.emailVerified !== false;
      authState.featureTourPending = status.featureTourPending === true;
      authState.needsBirthYear = status.needsBirthYear === true;
    })
    .catch(() => {});
  return true;
}

let restoring: Promise<void> | null = null;

/**
 * Waits until the stored refresh token is no longer `presented` (the window
 * that won the rotation has stored its own, which may take a while on a busy
 * machine), at most RACE_WAIT_MS.
 */
async function storedTokenReplaced(presented: string): Promise<void> {
  const until = Date.now() + RACE_WAIT_MS;
  do {
    await new Promise((resolve) => setTimeout(resolve, RACE_RETRY_DELAY_MS));
  } while (getRefreshToken() === presented && Date.now() < until);
}

/**
 * Restores the session from the stored refresh token (at page load). A call
 * made while a restore is under way joins it: its caller reads the session
 * only once the restore has ended.
 */
export function initialize(): Promise<void> {
  if (restoring) return restoring;
  const run = restore().finally(() => {
    if (restoring === run) restoring = null;
  });
  restoring = run;
  return run;
}

async function restore(attempt = 0): Promise<void> {
  if (authState._isInitializing) {
    log.info('Auth store initialization already in progress, skipping...');
    return;
  }
  authState._isInitializing = true;

  const refreshToken = getRefreshToken();
  if (!refreshToken) {
    setSignedOut();
    authState._isInitializing = false;
    return;
  }

  let answer: AuthAnswer;
  try {
    answer = await postAuthJson(API_ENDPOINTS.AUTH_REFRESH, { refreshToken });
  } catch (error) {
    log.error('Initialize network error (keeping refresh token for retry):', error);
    setSignedOut();
    authState._isInitializing = false;
    return;
  }

  if (answer.error === 'REFRESH_TOKEN_RACE') {
    authState._isInitializing = false;
    if (attempt >= MAX_RACE_RETRIES) {
      log.warn('initialize: gave up after 3 RACE retries — leaving token in storage for next reload');
      setSignedOut();
      return;
    }
    log.info(`initialize: lost rotation race (attempt ${attempt + 1}/3) — retrying with fresh token`);
    await storedTokenReplaced(refreshToken);
    return restore(attempt + 1);
  }

  if (!hasTokens(answer)) {
    if (isDefinitiveRefusal(answer.error)) {
      log.warn('initialize: definitive refresh rejection, clearing session:', answer.error);
      clearTokens();
    } else {
      log.warn('initialize: transient refresh failure, keeping token for retry:', answer.error);
    }
    setSignedOut();
    authState._isInitializing = false;
    return;
  }

  const user = userFromToken(answer.accessToken);
  if (!user) {
    clearTokens();
    setSignedOut();
    authState._isInitializing = false;
    return;
  }

  forgetRefreshState();
  storeTokens(answer.refreshToken, answer.sessionId);
  authState.user = user;
  authState.isAuthenticated = true;
  authState.isLoading = false;
  authState.jwt = answer.accessToken;
  authState._isInitializing = false;

  if (clientBoot) {
    const info = { userId: user.id, restored: true };
    guarded('socket connect:', () => runSignIn('connection', info));
    runSignIn('features', info);
  }

  try {
    const profile = await getUserById(user.id);
    if (authState.isAuthenticated && authState.user?.id === user.id) {
      authState.user = { ...authState.user, ...profile, id: user.id, $id: user.id };
    }
  } catch {
    // The token's claims stay the record until the profile can be read.
  }
}

// --- keeping the access token fresh -------------------------------------------

async function doRefresh(): Promise<string | null> {
  if (peerToken && Date.now() - peerToken.at < PEER_TOKEN_MS) {
    authState.jwt = peerToken.token;
    return peerToken.token;
  }
  const refreshToken = getRefreshToken();
  if (!refreshToken) {
    if (authState.isAuthenticated) forceLocalLogout('no refresh token');
    lastRefreshFailed = true;
    return null;
  }

  const epoch = sessionEpoch;
  let answer: AuthAnswer;
  try {
    answer = await postAuthJson(API_ENDPOINTS.AUTH_REFRESH, { refreshToken });
  } catch (error) {
    log.error('Token refresh failed (network error — keeping state):', error);
    lastRefreshFailed = true;
    return null;
  }
  // The session ended or another one started while the request was out: its answer is not ours to apply.
  if (epoch !== sessionEpoch) return null;

  if (answer.error === 'REFRESH_TOKEN_RACE') {
    log.info('doRefresh: token rotated by parallel request — session preserved');
    lastRefreshAt = Date.now();
    lastRefreshFailed = false;
    return authState.jwt;
  }
  if (!hasTokens(answer)) {
    lastRefreshFailed = true;
    if (isDefinitiveRefusal(answer.error)) {
      forceLocalLogout(typeof answer.error === 'string' && answer.error ? answer.error : 'refresh rejected');
    } else {
      log.warn('doRefresh: transient failure, keeping session:', answer.error);
    }
    return null;
  }

  storeTokens(answer.refreshToken, answer.sessionId);
  authState.jwt = answer.accessToken;
  lastRefreshFailed = false;
  broadcast({
    type: 'refreshed',
    accessToken: answer.accessToken,
    refreshToken: answer.refreshToken,
    sessionId: typeof answer.sessionId === 'string' ? answer.sessionId : null,
    at: Date.now(),
  });
  return answer.accessToken;
}

/**
 * A fresh access token, refreshing at most once at a time. Right after a
 * refresh its token is reused; after a failed one, only while it is still
 * valid (an expired token is never handed out again).
 */
export function refreshAccessToken(): Promise<string | null> {
  const now = Date.now();
  const jwt = authState.jwt;
  if (jwt && now - lastRefreshAt < REFRESH_REUSE_MS) {
    if (!lastRefreshFailed || !isTokenExpired(jwt, now)) return Promise.resolve(jwt);
    return Promise.resolve(null);
  }
  if (peerToken && now - peerToken.at < PEER_TOKEN_MS) {
    authState.jwt = peerToken.token;
    return Promise.resolve(peerToken.token);
  }
  if (inFlight) return inFlight;

  const epoch = sessionEpoch;
  const run = doRefresh().finally(() => {
    if (epoch === sessionEpoch) lastRefreshAt = Date.now();
    setTimeout(() => {
      if (inFlight === run) inFlight = null;
    }, IN_FLIGHT_LINGER_MS);
  });
  inFlight = run;
  return run;
}

/** The current access token when valid for at least 30 s more, else a refreshed one; null when none. */
export async function getJWT(): Promise<string | null> {
  try {
    const token = authState.jwt;
    if (token && !isTokenExpired(token)) return token;
    return await refreshAccessToken();
  } catch (error) {
    log.error('Error refreshing JWT:', error);
    return null;
  }
}

// --- ending a session -----------------------------------------------------------

/** Tears down the current call (best effort). */
export async function tearDownCall(): Promise<void> {
  await runSignOut('call');
}

/** Closes the realtime connection. */
export function disconnect(): void {
  void runSignOut('connection');
}

/** Clears the stores of the session (after the outbox, when that goes too). */
function clearSessionStores(options: { resetQueue: boolean }): void {
  if (options.resetQueue) void runSignOut('outbox');
  // The signed-out user's messages and pending acknowledgements go with the session.
  void runSignOut('stores');
}

/** Local part of every sign-out: tokens, state, the stores of the session, the other windows. */
export function endSessionLocally(options: { resetQueue: boolean }): void {
  forgetRefreshState();
  clearTokens();
  setSignedOut();
  clearSessionStores(options);
  authState.needsBirthYear = false;
  broadcast({ type: 'logged-out', at: Date.now() });
}

/** Signs out with the back end and locally. Never fails for the user. */
export async function logout(): Promise<void> {
  // The back end takes a sign-out with a token that expired while the client slept.
  const token = authState.jwt;
  const sessionId = getSessionId();
  authState.isLoading = true;
  try {
    if (token) {
      await runSignOut('account');
      try {
        await postAuthJson(API_ENDPOINTS.AUTH_LOGOUT, { sessionId }, token);
      } catch {
        // The local sign-out below is what matters to the user.
      }
    }
    await tearDownCall();
    disconnect();
  } catch (error) {
    log.error('Sign-out error:', error);
  } finally {
    endSessionLocally({ resetQueue: true });
  }
}

/** Ends the session in this window without asking the back end. */
export function forceLocalLogout(reason: string): void {
  log.warn(`Forcing local logout — ${reason}`);
  forgetRefreshState();
  clearTokens();
  setSignedOut();
  authState.error = null;
  disconnect();
  clearSessionStores({ resetQueue: false });
  authState.needsBirthYear = false;
  broadcast({ type: 'logged-out', at: Date.now() });
}

setTokenSource(getJWT, refreshAccessToken);
