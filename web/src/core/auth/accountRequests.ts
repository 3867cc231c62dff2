// The account requests of the sign-in pages and the signed-in prompts: mails
// for a forgotten password and for verification, the reset and verification
// links, the birth year, the captcha configuration, and whether the account
// may use the app yet (a verified, approved account may list the servers it
// can discover).
import { API_ENDPOINTS, apiFetch } from '../api/index.ts';

/** Mails a password-reset link; no token is sent. */
export function requestPasswordReset(email: string): Promise<unknown> {
  return apiFetch(API_ENDPOINTS.AUTH_FORGOT_PASSWORD, { method: 'POST', body: { email }, auth: false });
}

/**
 * Mails a new verification link to `email`. Signed out (the sign-in pages) no
 * token is sent; signed in (the composer's banner) the request carries it.
 */
export function requestVerificationMail(email: string, options: { signedIn?: boolean } = {}): Promise<unknown> {
  return apiFetch(API_ENDPOINTS.AUTH_RESEND_VERIFICATION, {
    method: 'POST',
    body: { email },
    ...(options.signedIn ? {} : { auth: false }),
  });
}

/** Sets a new password with the token of a reset link. */
export function resetPassword(token: string, password: string): Promise<unknown> {
  return apiFetch(API_ENDPOINTS.AUTH_RESET_PASSWORD, { method: 'POST', body: { token, password }, auth: false });
}

/** Confirms an e-mail address with the token of a verification link. */
export function verifyEmail(token: string): Promise<unknown> {
  return apiFetch(API_ENDPOINTS.AUTH_VERIFY_EMAIL, { method: 'POST', body: { token }, auth: false });
}

/** Stores the signed-in user's birth year. */
export function saveBirthYear(birthYear: number): Promise<unknown> {
  return apiFetch(API_ENDPOINTS.USER_BIRTH_YEAR, { method: 'PUT', body: { birthYear } });
}

/** The captcha configuration's raw answer (sent without cookies); rejects when the request fails. */
export function requestCaptchaConfig(): Promise<Response> {
  return fetch(API_ENDPOINTS.AUTH_CAPTCHA_CONFIG, { credentials: 'omit' });
}

/** Whether the account is approved: its server discovery answers. */
export async function isAccountApproved(): Promise<boolean> {
  try {
    await apiFetch(API_ENDPOINTS.DISCOVER_SERVERS);
    return true;
  } catch {
    return false;
  }
}
