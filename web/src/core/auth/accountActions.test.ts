import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBroadcastHub, installFetch, json, makeToken } from '../testing/fakes.ts';

vi.mock('./fingerprint.ts', () => ({ getDeviceFingerprint: async () => 'fp-1' }));

async function load() {
  vi.resetModules();
  const [actions, cache, { authState }] = await Promise.all([
    import('./accountActions.ts'),
    import('./userCache.ts'),
    import('./authState.ts'),
  ]);
  return { ...actions, ...cache, authState };
}

beforeEach(() => {
  localStorage.clear();
  installBroadcastHub();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('login', () => {
  it.each([
    [
      'a second step',
      { requires2FA: true, userId: 'u1' },
      { requires2FA: true, email: 'ada@x.test', password: 'hunter22', userId: 'u1', error: '2FA verification required' },
      null,
    ],
    [
      'an unverified address',
      { success: false, error: 'EMAIL_NOT_VERIFIED' },
      { emailNotVerified: true, email: 'ada@x.test', message: 'Please verify your email address before signing in.' },
      null,
    ],
    [
      'an account awaiting deletion',
      { success: false, error: 'ACCOUNT_PENDING_DELETION', restoreToken: 'rt', hardDeleteAt: '2030-01-01' },
      {
        accountPendingDeletion: true,
        email: 'ada@x.test',
        restoreToken: 'rt',
        hardDeleteAt: '2030-01-01',
        message: 'This account is scheduled for deletion.',
      },
      null,
    ],
    [
      'a locked account',
      { success: false, error: 'ACCOUNT_LOCKED', message: 'Too many attempts' },
      { loginFailed: true, errorCode: 'ACCOUNT_LOCKED', message: 'Too many attempts' },
      'Too many attempts',
    ],
    ['an empty answer', null, { loginFailed: true, errorCode: 'HTTP 500', message: expect.stringContaining('Empty response') }, expect.any(String)],
    ['an unreadable token', { success: true, accessToken: 'garbage', refreshToken: 'r' }, false, 'Invalid token received'],
  ])('maps %s', async (_case, answer, result, error) => {
    const { login, authState } = await load();
    const requests = installFetch(() => (answer === null ? new Response('', { status: 500 }) : json(answer)));

    await expect(login('ada@x.test', 'hunter22')).resolves.toEqual(result);
    expect(requests[0].body).toEqual({ email: 'ada@x.test', password: 'hunter22', fingerprint: 'fp-1' });
    expect(authState.isLoading).toBe(false);
    expect(authState.error).toEqual(error);
    expect(authState.isAuthenticated).toBe(false);
  });

  it('starts the session with the profile merged over the token\u2019s user', async () => {
    const { login, authState } = await load();
    const token = makeToken({ uid: 'u7', username: 'grace' });
    installFetch((request) =>
      request.url.endsWith('/api/auth/login')
        ? json({ success: true, accessToken: token, refreshToken: 'rt-1', sessionId: 's-1', profile: { name: 'Grace H' } })
        : json({}),
    );
    await expect(login('g@x.test', 'hunter22', 'captcha')).resolves.toBe(true);
    expect(authState.user).toMatchObject({ id: 'u7', $id: 'u7', username: 'grace', name: 'Grace H' });
    expect(localStorage.getItem('velmor_refresh_token')).toBe('rt-1');
    expect(localStorage.getItem('velmor_session_id')).toBe('s-1');
  });
});

describe('register', () => {
  it.each([
    ['a 7-character password (checked first)', 'a@b', 'seven77', 'ok_name', 'Password must be at least 8 characters long'],
    ['a username with a space', 'a@b.c', 'long enough', 'bad name', 'Username can only contain letters, numbers, underscores, and hyphens'],
    ['an address without a dot after "@"', 'a@b', 'long enough', 'ok-name', 'Please enter a valid email address'],
  ])('refuses %s before sending anything', async (_case, email, password, username, error) => {
    const { register, authState } = await load();
    const requests = installFetch(() => json({}));
    await expect(register(email, password, 'Ada', username, null, 1990)).resolves.toEqual({ success: false, error });
    expect(authState.error).toBe(error);
    expect(requests).toHaveLength(0);
  });

  it('signs in at once when the back end hands out tokens, else asks the user to sign in', async () => {
    const { register, authState } = await load();
    const token = makeToken();
    let withTokens = true;
    installFetch((request) =>
      request.url.endsWith('/api/auth/register')
        ? json(withTokens ? { success: true, accessToken: token, refreshToken: 'rt', emailVerified: false } : { success: true })
        : json({}),
    );
    await expect(register('ada@x.test', 'long enough', 'Ada', 'ada', 'c', 1990)).resolves.toEqual({ success: true, autoLoggedIn: true });
    expect(authState).toMatchObject({ isAuthenticated: true, emailVerified: false });

    withTokens = false;
    await expect(register('bob@x.test', 'long enough', 'Bob', 'bob', 'c', 1990)).resolves.toEqual({
      success: true,
      autoLoggedIn: false,
      message: 'Account created successfully! Please login.',
    });
  });
});

describe('user cache', () => {
  it('fetches unknown users ten at a time and returns only those that could be fetched', async () => {
    const { getUsersByIds, authState } = await load();
    authState.jwt = makeToken();
    let running = 0;
    let mostAtOnce = 0;
    installFetch(async (request) => {
      running += 1;
      mostAtOnce = Math.max(mostAtOnce, running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running -= 1;
      const id = new URL(request.url).searchParams.get('userId')!;
      return id === 'u13' ? json({ message: 'gone' }, 404) : json({ user: { $id: id, username: `name-${id}` } });
    });

    const ids = Array.from({ length: 25 }, (_, index) => `u${index}`);
    const users = await getUsersByIds([...ids, 'u1']);

    expect(mostAtOnce).toBe(10);
    expect(users.size).toBe(24);
    expect(users.has('u13')).toBe(false);
    expect(users.get('u4')).toMatchObject({ id: 'u4', $id: 'u4', username: 'name-u4' });
  });
});
