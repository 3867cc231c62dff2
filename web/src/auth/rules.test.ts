import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../settings/i18n.ts';
import { installFetch, json } from '../core/testing/fakes.ts';
import { checkEmail, forgetEmailVerdicts } from './emailCheck.ts';
import {
  isSecondStepCode,
  passwordStrength,
  registrationError,
  sanitizeUsername,
  typeAuthenticatorCode,
  typeBackupCode,
  typeBirthYear,
} from './formRules.ts';
import { carryReturnPath, handoverPath, leaveTarget, signInReturnPath } from './returnPath.ts';

beforeAll(() => activateBaseLocale());

describe('return paths', () => {
  const state = (returnUrl: unknown) => ({ returnUrl });

  it.each([
    ['the query first', '?return_to=%2Finvite%2Fab', state('/dashboard'), '/invite/ab'],
    ['then the state', '', state('/invite/ab?x=1#y'), '/invite/ab?x=1#y'],
    ['else "/"', '', null, '/'],
    ['a refused query falls back to the state', '?return_to=%2F%2Fevil.test', state('/servers/1'), '/servers/1'],
    ['"//" in the query', '?return_to=%2F%2Fevil.test', null, '/'],
    ['a tab the browser would drop', '?return_to=%2F%09%2Fevil.test', null, '/'],
    ['"/\\" in the state', '', state('/\\evil.test'), '/'],
    ['a tab in the state', '', state('/\t/evil.test'), '/'],
    ['a newline in the state', '', state('/\n/evil.test'), '/'],
    ['an absolute address in the state', '', state('https://evil.test/'), '/'],
    ['a state path that is not text', '', state(['/x']), '/'],
  ])('%s', (_, search, navigationState, expected) => {
    expect(signInReturnPath(search, navigationState)).toBe(expected);
  });

  it.each([
    ['?__p=%2Flogin', '/login'],
    [`?__p=${encodeURIComponent('/invite/AbC?src=mail#join')}`, '/invite/AbC?src=mail#join'],
    ['?__p=%2F%2Fevil.test', '/'],
    ['?__p=%2F%5Cevil.test', '/'],
    ['?__p=%2F%09%2Fevil.test', '/'],
    ['?__p=https%3A%2F%2Fevil.test', '/'],
    ['', '/'],
  ])('the hand-over %j shows %j', (search, expected) => {
    expect(handoverPath(search)).toBe(expected);
  });

  it.each([
    ['/settings', '?tab=x', '#y', '/settings?tab=x#y'],
    ['/invite/', '', '', '/'],
    ['/login/extra', '', '', '/login/extra'],
    ['/oauth2/callback/', '', '', '/'],
  ])('the sign-in page leaves %s%s%s for %s', (pathname, search, hash, expected) => {
    expect(leaveTarget({ pathname, search, hash })).toBe(expected);
  });

  it('carries a return path on, except "/"', () => {
    expect(carryReturnPath('/invite/ab')).toEqual({ returnUrl: '/invite/ab' });
    expect(carryReturnPath('/')).toBeUndefined();
    expect(carryReturnPath('//evil.test')).toBeUndefined();
  });
});

describe('typing', () => {
  it.each([
    ['Two Words', 'two_words'],
    ['  lots   of\tspace ', '_lots_of_space_'],
    ['Crème Brûlée', 'crme_brle'],
    ['ÅÄÖ', ''],
    ['dash-and_under.score!', 'dash-and_underscore'],
    ['UPPER123', 'upper123'],
  ])('the username %j becomes %j', (typed, expected) => {
    expect(sanitizeUsername(typed)).toBe(expected);
  });

  it('keeps digits only in codes and years', () => {
    expect(typeAuthenticatorCode('12a34 5678')).toBe('123456');
    expect(typeBirthYear('19x9-05')).toBe('1990');
  });

  it.each([
    ['abcdef12-34567890', 'ABCDEF12-34567890', true],
    ['abcdef1234567890', 'ABCDEF1234567890', true],
    // Letters beyond F are dropped, so the code comes out too short.
    ['abcdeg12-34567890', 'ABCDE12-34567890', false],
    ['zzzz', '', false],
  ])('the backup code %j is typed as %j (accepted: %s)', (typed, shown, accepted) => {
    expect(typeBackupCode(typed)).toBe(shown);
    expect(isSecondStepCode(shown)).toBe(accepted);
  });

  it.each([
    ['123456', true],
    [' 123456 ', true],
    ['12345', false],
    ['1234567', false],
    ['ABCDEF12-3456789', false],
  ])('the second-step code %j is accepted: %s', (code, accepted) => {
    expect(isSecondStepCode(code)).toBe(accepted);
  });

  it('counts the missing password characters', () => {
    expect(passwordStrength('')).toEqual({ kind: 'empty' });
    expect(passwordStrength('abcdefg')).toEqual({ kind: 'short', missing: 1 });
    expect(passwordStrength('abcdefgh')).toEqual({ kind: 'enough' });
  });
});

describe('registration refusals', () => {
  const now = new Date('2025-06-15T12:00:00Z');
  const good = { usernameTaken: false, password: 'long enough', birthYear: '1990', termsAccepted: true };

  it.each([
    [{ ...good, usernameTaken: true, password: 'x' }, 'Please choose a different username.'],
    [{ ...good, password: 'short', birthYear: '1' }, 'Password must be at least 8 characters.'],
    [{ ...good, birthYear: '1899' }, 'Please enter the year you were born.'],
    [{ ...good, birthYear: '2026' }, 'Please enter the year you were born.'],
    [{ ...good, birthYear: '199' }, 'Please enter the year you were born.'],
    [{ ...good, termsAccepted: false }, 'Please agree to the Terms of Service to continue.'],
    [{ ...good, birthYear: '2025' }, null],
  ])('%j: %j', (checks, expected) => {
    expect(registrationError(checks, now)).toBe(expected);
  });
});

describe('e-mail check', () => {
  afterEach(() => {
    forgetEmailVerdicts();
    vi.unstubAllGlobals();
  });

  it.each([
    ['', 'Email is required'],
    ['ada+news@example.test', 'Email addresses with "+" are not allowed'],
    ['ada@example', 'Please provide a valid email address'],
    ['a da@example.test', 'Please provide a valid email address'],
  ])('refuses %j without a request', async (email, message) => {
    const requests = installFetch(() => json({ success: true, valid: true }));
    expect(await checkEmail(email)).toEqual({ valid: false, message });
    expect(requests).toHaveLength(0);
  });

  it('asks once per normalised address and keeps the answer', async () => {
    const requests = installFetch(() => json({ success: true, valid: false, message: '' }));
    expect(await checkEmail(' Ada@Example.test ')).toEqual({ valid: false, message: 'Please use a different email address' });
    expect(await checkEmail('ada@example.test')).toEqual({ valid: false, message: 'Please use a different email address' });
    expect(requests).toHaveLength(1);
    expect(new URL(requests[0].url).searchParams.get('email')).toBe('ada@example.test');
    expect(requests[0].headers.has('Authorization')).toBe(false);
  });

  it('lets an address through uncached when the request fails', async () => {
    const requests = installFetch(() => Promise.reject(new TypeError('offline')));
    expect(await checkEmail('ada@example.test')).toEqual({ valid: true, message: '' });
    expect(await checkEmail('ada@example.test')).toEqual({ valid: true, message: '' });
    expect(requests).toHaveLength(2);
  });
});
