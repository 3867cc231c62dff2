// The rules of the sign-in forms: what a field accepts as it is typed and
// what a form accepts when it is sent. Plain functions, so that the pages stay
// thin and the rules are tested without rendering.
import { t } from '@lingui/core/macro';
import { isValidBirthYear } from '../shell/util/birthYear.ts';

/** Something, an "@", something, a dot and something, without whitespace or a second "@". */
export const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const MIN_PASSWORD_LENGTH = 8;
export const USERNAME_MIN = 3;
export const USERNAME_MAX = 20;
export const DISPLAY_NAME_MIN = 2;
export const DISPLAY_NAME_MAX = 20;

// --- sign-in ---------------------------------------------------------------------

const TOTP_CODE = /^\d{6}$/;
const BACKUP_CODE = /^[0-9A-Fa-f]{8}-?[0-9A-Fa-f]{8}$/;

/** A second-step code: six digits, or a backup code of 8 hexadecimal characters, an optional "-" and 8 more. */
export function isSecondStepCode(code: string): boolean {
  const trimmed = code.trim();
  return TOTP_CODE.test(trimmed) || BACKUP_CODE.test(trimmed);
}

/** The authenticator field as it is typed: digits only, at most six. */
export function typeAuthenticatorCode(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

/** The backup-code field as it is typed: upper case, only A-F, 0-9 and "-", at most 17. */
export function typeBackupCode(text: string): string {
  return text
    .toUpperCase()
    .replace(/[^A-F0-9-]/g, '')
    .slice(0, 17);
}

// --- registration ------------------------------------------------------------------

/** The username field as it is typed: lower case, whitespace runs as "_", only a-z, 0-9, "_" and "-". */
export function sanitizeUsername(text: string): string {
  return text
    .toLowerCase()
    .replace(/\s+/g, '_')
    .replace(/[^a-z0-9_-]/g, '');
}

/** The birth-year field as it is typed: digits only, at most four. */
export function typeBirthYear(text: string): string {
  return text.replace(/\D/g, '').slice(0, 4);
}

export type PasswordStrength = { kind: 'empty' } | { kind: 'short'; missing: number } | { kind: 'enough' };

export function passwordStrength(password: string): PasswordStrength {
  if (password.length === 0) return { kind: 'empty' };
  if (password.length < MIN_PASSWORD_LENGTH) return { kind: 'short', missing: MIN_PASSWORD_LENGTH - password.length };
  return { kind: 'enough' };
}

/** A birth year the forms accept: four digits, from 1900 to this year. */
export function isAcceptableBirthYear(text: string, now: Date = new Date()): boolean {
  return /^\d{4}$/.test(text) && isValidBirthYear(Number(text), now);
}

export interface RegistrationChecks {
  usernameTaken: boolean;
  password: string;
  birthYear: string;
  termsAccepted: boolean;
}

/** The first local reason to refuse a registration, in the order the form reports them; null when none. */
export function registrationError(checks: RegistrationChecks, now: Date = new Date()): string | null {
  if (checks.usernameTaken) return t`Please choose a different username.`;
  if (checks.password.length < MIN_PASSWORD_LENGTH) return t`Password must be at least 8 characters.`;
  if (!isAcceptableBirthYear(checks.birthYear, now)) return t`Please enter the year you were born.`;
  if (!checks.termsAccepted) return t`Please agree to the Terms of Service to continue.`;
  return null;
}

// --- e-mail --------------------------------------------------------------------------

export interface EmailVerdict {
  valid: boolean;
  message: string;
}

/** The e-mail address as it is checked and cached: trimmed, lower case. */
export function normalizeEmail(email: string): string {
  return email.trim().toLowerCase();
}

/** The checks of an address that need no request; null when it may be asked about. */
export function localEmailVerdict(email: string): EmailVerdict | null {
  if (!email.trim()) return { valid: false, message: t`Email is required` };
  const normalized = normalizeEmail(email);
  const at = normalized.indexOf('@');
  const local = at === -1 ? normalized : normalized.slice(0, at);
  if (local.includes('+')) return { valid: false, message: t`Email addresses with "+" are not allowed` };
  if (!EMAIL_SHAPE.test(normalized)) return { valid: false, message: t`Please provide a valid email address` };
  return null;
}
