// What the sign-in pages and the account settings do with an account: sign in
// (with its second step), register, delete and restore. Each talks to the back
// end through postAuthJson and hands new tokens to the session.
import { API_ENDPOINTS } from '../api/index.ts';
import { logger } from '../logger.ts';
import { authState } from './authState.ts';
import { getDeviceFingerprint } from './fingerprint.ts';
import { userFromToken } from './jwt.ts';
import {
  completeLogin,
  disconnect,
  endSessionLocally,
  getJWT,
  hasTokens,
  postAuthJson,
  tearDownCall,
  type AuthAnswer,
} from './session.ts';
import { storeTokens } from './tokenStore.ts';
import type { User } from '../records/index.ts';

const log = logger('AuthActions');

export const DEFAULT_GRACE_DAYS = 14;

export type LoginResult =
  | true
  | false
  | { requires2FA: true; email: string; password: string; userId: unknown; error: string }
  | { emailNotVerified: true; email: string; message: string }
  | { accountPendingDeletion: true; email: string; restoreToken: string; hardDeleteAt: string; message: string }
  | { loginFailed: true; errorCode: string; message: string };

export type PendingDeletion = Extract<LoginResult, { accountPendingDeletion: true }>;

export type RegisterResult =
  | { success: false; error: string }
  | { success: true; autoLoggedIn: true }
  | { success: true; autoLoggedIn: false; message: string };

/** An account action that failed; `code` is the back end's error code when it sent one. */
export class AccountActionError extends Error {
  code?: string;
  servers?: unknown[];

  constructor(message: string, code?: unknown) {
    super(message);
    this.name = 'AccountActionError';
    if (typeof code === 'string') this.code = code;
  }
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The answer's message, else its error code, else the fallback. */
function answerMessage(answer: AuthAnswer, fallback: string): string {
  return text(answer.message) || text(answer.error) || fallback;
}

function errorMessage(error: unknown): string {
  return error instanceof Error ? error.message : '';
}

function pendingDeletion(answer: AuthAnswer, email: string): PendingDeletion | null {
  if (answer.error !== 'ACCOUNT_PENDING_DELETION' || typeof answer.restoreToken !== 'string' || !answer.restoreToken) {
    return null;
  }
  return {
    accountPendingDeletion: true,
    email,
    restoreToken: answer.restoreToken,
    hardDeleteAt: text(answer.hardDeleteAt),
    message: text(answer.message) || 'This account is scheduled for deletion.',
  };
}

/** The user of a token answer with its profile merged in, tokens stored; null when the token is unreadable. */
function adoptTokens(answer: AuthAnswer & { accessToken: string; refreshToken: string }): User | null {
  const user = userFromToken(answer.accessToken);
  if (!user) return null;
  const profile = typeof answer.profile === 'object' && answer.profile !== null ? answer.profile : {};
  const merged = { ...user, ...profile, id: user.id, $id: user.id } as User;
  storeTokens(answer.refreshToken, answer.sessionId);
  return merged;
}

/** Signs in with a password. Failures come back as results, never as exceptions. */
export async function login(email: string, password: string, captchaToken?: string): Promise<LoginResult> {
  authState.isLoading = true;
  authState.error = null;
  try {
    const fingerprint = await getDeviceFingerprint();
    const answer = await postAuthJson(API_ENDPOINTS.AUTH_LOGIN, { email, password, captchaToken, fingerprint });

    if (answer.requires2FA) {
      authState.isLoading = false;
      return { requires2FA: true, email, password, userId: answer.userId, error: '2FA verification required' };
    }
    if (answer.error === 'EMAIL_NOT_VERIFIED') {
      authState.isLoading = false;
      authState.error = null;
      return {
        emailNotVerified: true,
        email,
        message: text(answer.message) || 'Please verify your email address before signing in.',
      };
    }
    const pending = pendingDeletion(answer, email);
    if (pending) {
      authState.isLoading = false;
      authState.error = null;
      return pending;
    }
    if (!hasTokens(answer)) {
      const message = answerMessage(answer, 'Login failed');
      authState.isLoading = false;
      authState.error = message;
      return { loginFailed: true, errorCode: text(answer.error), message };
    }

    const user = adoptTokens(answer);
    if (!user) {
      authState.isLoading = false;
      authState.error = 'Invalid token received';
      return false;
    }
    return await completeLogin(user, answer.accessToken);
  } catch (error) {
    log.error('Login error:', error);
    authState.isLoading = false;
    authState.error = errorMessage(error) || 'Login failed';
    return false;
  }
}

/**
 * The second step of a sign-in: the same request with the authenticator or
 * backup code. True when the session started, the pending-deletion result
 * when the account awaits deletion; throws otherwise.
 */
export async function completeMFALogin(
  email: string,
  password: string,
  _unused: unknown,
  code: string,
  captchaToken?: string,
): Promise<true | PendingDeletion> {
  try {
    const fingerprint = await getDeviceFingerprint();
    const answer = await postAuthJson(API_ENDPOINTS.AUTH_LOGIN, {
      email,
      password,
      totpCode: code,
      captchaToken,
      fingerprint,
    });
    const pending = pendingDeletion(answer, email);
    if (pending) return pending;
    if (!hasTokens(answer)) throw new AccountActionError(answerMessage(answer, '2FA verification failed'), answer.error);
    const user = adoptTokens(answer);
    if (!user) throw new AccountActionError('Invalid token');
    if (!(await completeLogin(user, answer.accessToken))) {
      throw new AccountActionError(authState.error ?? 'Failed to complete login');
    }
    return true;
  } catch (error) {
    log.error('MFA login error:', error);
    throw error;
  }
}

const USERNAME = /^[A-Za-z0-9_-]+$/;
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function refuseLocally(message: string): RegisterResult {
  authState.error = message;
  authState.isLoading = false;
  return { success: false, error: message };
}

/** Creates an account, signing in at once when the back end hands out tokens. */
export async function register(
  email: string,
  password: string,
  name: string,
  username: string,
  captchaToken: string | null | undefined,
  birthYear: number | null | undefined,
): Promise<RegisterResult> {
  if (Array.from(password).length < 8) return refuseLocally('Password must be at least 8 characters long');
  if (!USERNAME.test(username)) return refuseLocally('Username can only contain letters, numbers, underscores, and hyphens');
  if (!EMAIL.test(email)) return refuseLocally('Please enter a valid email address');

  try {
    const fingerprint = await getDeviceFingerprint();
    const answer = await postAuthJson(API_ENDPOINTS.AUTH_REGISTER, {
      name,
      username,
      email,
      password,
      captchaToken,
      fingerprint,
      birthYear,
    });
    if (!answer.success) {
      const message = answerMessage(answer, 'Registration failed');
      authState.error = message;
      authState.isLoading = false;
      return { success: false, error: message };
    }
    const accountCreated = text(answer.message) || 'Account created successfully! Please login.';
    const user = hasTokens(answer) ? adoptTokens(answer) : null;
    if (user && hasTokens(answer) && (await completeLogin(user, answer.accessToken))) {
      authState.emailVerified = answer.emailVerified !== false;
      return { success: true, autoLoggedIn: true };
    }
    // The account exists; the user signs in on the sign-in page.
    authState.isLoading = false;
    authState.error = null;
    return { success: true, autoLoggedIn: false, message: accountCreated };
  } catch (error) {
    const message = errorMessage(error) || 'Registration failed';
    return { success: false, error: message };
  }
}

/** Schedules the account's deletion and signs out everywhere; throws on failure. */
export async function deleteAccount(
  currentPassword: string,
  reason?: string,
): Promise<{ hardDeleteAt: string; graceDays: number }> {
  const token = authState.jwt ? await getJWT() : null;
  if (!token) throw new AccountActionError('Not signed in');
  const trimmedReason = reason?.trim();
  const answer = await postAuthJson(
    API_ENDPOINTS.AUTH_DELETE_ACCOUNT,
    { currentPassword, reason: trimmedReason || undefined },
    token,
  );
  if (!answer.success) {
    const error = new AccountActionError(answerMessage(answer, 'Failed to delete account'), answer.error);
    if (answer.error === 'OWNS_SERVERS' && Array.isArray(answer.servers)) error.servers = answer.servers;
    throw error;
  }
  await tearDownCall();
  disconnect();
  endSessionLocally({ resetQueue: true });
  return {
    hardDeleteAt: text(answer.hardDeleteAt),
    graceDays: typeof answer.graceDays === 'number' ? answer.graceDays : DEFAULT_GRACE_DAYS,
  };
}

/** Cancels a pending deletion with the token the sign-in answered; true when the session started. */
export async function restoreAccount(restoreToken: string): Promise<boolean> {
  const answer = await postAuthJson(API_ENDPOINTS.AUTH_RESTORE_ACCOUNT, { restoreToken });
  if (!answer.success) throw new AccountActionError(answerMessage(answer, 'Failed to restore account'), answer.error);
  if (!hasTokens(answer)) return false;
  const user = adoptTokens(answer);
  if (!user) throw new AccountActionError('Invalid token received after restore');
  return completeLogin(user, answer.accessToken);
}

/** Clears the error the sign-in forms show. */
export function resetError(): void {
  authState.error = null;
}

/** @deprecated The second step goes through completeMFALogin. */
export async function verify2FAChallenge(..._args: unknown[]): Promise<false> {
  log.warn('verify2FAChallenge is deprecated — use completeMFALogin with email/password/totpCode');
  return false;
}

/** The back end needs no challenge object for the second step; this answers a stand-in. */
export async function create2FAChallenge(_factor = 'totp'): Promise<{ $id: string }> {
  return { $id: 'native-no-challenge-needed' };
}

/** Which second factors the signed-in session used. */
export async function get2FAFactors(): Promise<{ totp: boolean }> {
  return { totp: authState.user?.mfa === true };
}
