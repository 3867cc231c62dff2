import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBroadcastHub, installFetch, json, makeToken, type RecordedRequest } from '../testing/fakes.ts';

/** One window of the origin: a fresh copy of the session modules (storage and the broadcast hub are shared). */
async function loadWindow() {
  vi.resetModules();
  const [session, { authState }] = await Promise.all([import('./session.ts'), import('./authState.ts')]);
  return { ...session, authState };
}
type Window = Awaited<ReturnType<typeof loadWindow>>;

const expired = () => makeToken({ exp: Math.floor(Date.now() / 1000) - 10 });

function signIn(window: Window, jwt = expired()): void {
  Object.assign(window.authState, {
    user: { id: 'u1', $id: 'u1' },
    isAuthenticated: true,
    isLoading: false,
    jwt,
  });
}

/** A back end whose refresh tokens rotate; the token rotated last answers REFRESH_TOKEN_RACE. */
function rotatingBackend() {
  let current = 'rt-1';
  let previous: string | null = null;
  let issued = 0;
  const requests = installFetch((request: RecordedRequest) => {
    const path = new URL(request.url).pathname;
    if (path === '/api/auth/refresh') {
      const token = (request.body as { refreshToken?: string }).refreshToken;
      if (token === current) {
        issued += 1;
        previous = current;
        current = `rt-${issued + 1}`;
        return json({ success: true, accessToken: makeToken({ n: issued }), refreshToken: current, sessionId: 'sess-1' });
      }
      if (token === previous) return json({ success: false, error: 'REFRESH_TOKEN_RACE' }, 409);
      return json({ success: false, error: 'INVALID_REFRESH_TOKEN' }, 401);
    }
    if (path === '/get_profile') return json({ user: { id: 'u1', username: 'ada', avatarUrl: 'https://cdn.test/a.png' } });
    if (path === '/api/auth/status') return json({ emailVerified: false, needsBirthYear: true });
    if (path === '/api/auth/logout') return json({ success: true });
    return json({ message: 'not here' }, 404);
  });
  localStorage.setItem('velmor_refresh_token', current);
  return { requests, refreshes: () => requests.filter((request) => request.url.endsWith('/api/auth/refresh')) };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  localStorage.clear();
  installBroadcastHub();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('refresh answers', () => {
  it.each([
    ['INVALID_REFRESH_TOKEN', false, () => json({ success: false, error: 'INVALID_REFRESH_TOKEN' }, 401)],
    ['SESSION_REVOKED', false, () => json({ success: false, error: 'SESSION_REVOKED' }, 401)],
    ['an empty 401', false, () => new Response(null, { status: 401 })],
    ['a 400 without a code', false, () => json({ message: 'bad request' }, 400)],
    ['an empty 429', true, () => new Response(null, { status: 429 })],
    ['a coded 429', true, () => json({ error: 'RATE_LIMIT_EXCEEDED' }, 429)],
    ['a 503 page', true, () => new Response('<html>down</html>', { status: 503 })],
    ['a network error', true, () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('%s: session kept = %s', async (_case, kept, answer) => {
    const window = await loadWindow();
    const other = new BroadcastChannel('velmor-auth');
    const heard: unknown[] = [];
    other.onmessage = (event) => heard.push(event.data);
    localStorage.setItem('velmor_refresh_token', 'rt-1');
    signIn(window);
    installFetch(answer);

    await expect(window.getJWT()).resolves.toBeNull();
    await flush();
    expect(window.authState.isAuthenticated).toBe(kept);
    expect(localStorage.getItem('velmor_refresh_token')).toBe(kept ? 'rt-1' : null);
    expect(heard).toEqual(kept ? [] : [expect.objectContaining({ type: 'logged-out' })]);
  });

  it('after a failed refresh, hands out no expired token and sends nothing more for five seconds', async () => {
    const window = await loadWindow();
    localStorage.setItem('velmor_refresh_token', 'rt-1');
    const stale = expired();
    signIn(window, stale);
    const requests = installFetch(() => new Response(null, { status: 502 }));

    await expect(window.refreshAccessToken()).resolves.toBeNull();
    await expect(window.refreshAccessToken()).resolves.toBeNull();
    await expect(window.getJWT()).resolves.toBeNull();
    expect(requests).toHaveLength(1);

    const valid = makeToken();
    window.authState.jwt = valid;
    await expect(window.refreshAccessToken()).resolves.toBe(valid);
    expect(requests).toHaveLength(1);
  });

  it('keeps the current token and the session when it loses a rotation race', async () => {
    const window = await loadWindow();
    localStorage.setItem('velmor_refresh_token', 'rt-1');
    const current = expired();
    signIn(window, current);
    installFetch(() => json({ success: false, error: 'REFRESH_TOKEN_RACE' }, 409));

    await expect(window.refreshAccessToken()).resolves.toBe(current);
    expect(window.authState.isAuthenticated).toBe(true);
    expect(localStorage.getItem('velmor_refresh_token')).toBe('rt-1');
  });
});

describe('windows of one origin', () => {
  it('two windows refreshing together both stay signed in with the winner\u2019s token', async () => {
    const backend = rotatingBackend();
    const first = await loadWindow();
    const second = await loadWindow();
    signIn(first);
    signIn(second);

    const answers = await Promise.all([first.getJWT(), second.getJWT()]);
    await flush();

    expect(backend.refreshes()).toHaveLength(2);
    expect(answers.every(Boolean)).toBe(true);
    expect(first.authState.isAuthenticated && second.authState.isAuthenticated).toBe(true);
    expect(first.authState.jwt).toBe(second.authState.jwt);
    expect(localStorage.getItem('velmor_refresh_token')).toBe('rt-2');

    // Later calls in either window use the shared token without asking again.
    await expect(second.getJWT()).resolves.toBe(first.authState.jwt);
    expect(backend.refreshes()).toHaveLength(2);
  });

  it('signing out in one window signs out the other', async () => {
    const backend = rotatingBackend();
    localStorage.setItem('velmor_session_id', 'sess-9');
    const first = await loadWindow();
    const second = await loadWindow();
    const token = makeToken();
    signIn(first, token);
    signIn(second, token);

    await first.logout();
    await flush();

    const logout = backend.requests.find((request) => request.url.endsWith('/api/auth/logout'));
    expect(logout?.body).toEqual({ sessionId: 'sess-9' });
    expect(logout?.headers.get('Authorization')).toBe(`Bearer ${token}`);
    expect(first.authState).toMatchObject({ isAuthenticated: false, isLoading: false, jwt: null, user: null });
    expect(second.authState).toMatchObject({ isAuthenticated: false, jwt: null });
    expect(localStorage.getItem('velmor_refresh_token')).toBeNull();
    expect(localStorage.getItem('velmor_session_id')).toBeNull();
  });
});

describe('initialize', () => {
  it('restores the session from the stored token with one request, even when called twice', async () => {
    const backend = rotatingBackend();
    const window = await loadWindow();

    const first = window.initialize();
    // The second caller reads the session once the restore under way has ended.
    await window.initialize();
    expect(window.authState.isAuthenticated).toBe(true);
    await first;
    await flush();

    expect(backend.refreshes()).toHaveLength(1);
    expect(window.authState).toMatchObject({ isAuthenticated: true, isLoading: false, _isInitializing: false });
    expect(window.authState.user).toMatchObject({ id: 'u1', $id: 'u1', username: 'ada', avatarUrl: 'https://cdn.test/a.png' });
    expect(localStorage.getItem('velmor_refresh_token')).toBe('rt-2');
    expect(localStorage.getItem('velmor_session_id')).toBe('sess-1');
    expect(document.cookie).toContain('velmor_jwt=1');
  });

  it('retries a lost race with the token the other window stored', async () => {
    const backend = rotatingBackend();
    const window = await loadWindow();
    let raced = false;
    const route = vi.mocked(fetch).getMockImplementation()!;
    vi.mocked(fetch).mockImplementation(async (input, init) => {
      if (!raced && String(input).endsWith('/api/auth/refresh')) {
        raced = true;
        // Another window rotates the token just before our request lands.
        await route(String(input), { method: 'POST', body: JSON.stringify({ refreshToken: 'rt-1' }) });
        localStorage.setItem('velmor_refresh_token', 'rt-2');
      }
      return route(input, init);
    });

    await window.initialize();

    expect(window.authState.isAuthenticated).toBe(true);
    expect(backend.refreshes().map((request) => (request.body as { refreshToken: string }).refreshToken)).toEqual([
      'rt-1',
      'rt-1',
      'rt-2',
    ]);
  });

  it('after a lost race, waits for the winning window to store its token, however slow', async () => {
    const backend = rotatingBackend();
    const window = await loadWindow();
    let raced = false;
    const route = vi.mocked(fetch).getMockImplementation()!;
    vi.mocked(fetch).mockImplementation(async (input, init) => {
      if (!raced && String(input).endsWith('/api/auth/refresh')) {
        raced = true;
        // Another window wins the rotation but stores its token only 900 ms later.
        await route(String(input), { method: 'POST', body: JSON.stringify({ refreshToken: 'rt-1' }) });
        setTimeout(() => localStorage.setItem('velmor_refresh_token', 'rt-2'), 900);
      }
      return route(input, init);
    });

    await window.initialize();

    expect(window.authState.isAuthenticated).toBe(true);
    const presented = backend.refreshes().map((request) => (request.body as { refreshToken: string }).refreshToken);
    expect(presented.at(-1)).toBe('rt-2');
    expect(presented.filter((token) => token === 'rt-1')).toHaveLength(2);
  });

  it('keeps the stored token when the back end cannot be reached', async () => {
    const window = await loadWindow();
    localStorage.setItem('velmor_refresh_token', 'rt-1');
    installFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    await window.initialize();
    expect(window.authState).toMatchObject({ isAuthenticated: false, isLoading: false, _isInitializing: false });
    expect(localStorage.getItem('velmor_refresh_token')).toBe('rt-1');
  });
});

describe('completeLogin', () => {
  it('starts the session, then takes the profile and the account status in', async () => {
    rotatingBackend();
    const window = await loadWindow();
    const token = makeToken({ aal: 'aal2' });
    const user = (await import('./jwt.ts')).userFromToken(token)!;

    await expect(window.completeLogin(user, token)).resolves.toBe(true);
    expect(window.authState).toMatchObject({ isAuthenticated: true, isLoading: false, jwt: token });
    await vi.waitFor(() => expect(window.authState.needsBirthYear).toBe(true));
    expect(window.authState.emailVerified).toBe(false);
    expect(window.authState.user).toMatchObject({ mfa: true, avatarUrl: 'https://cdn.test/a.png' });
  });
});
