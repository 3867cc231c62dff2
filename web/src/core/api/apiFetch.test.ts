import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBroadcastHub, installFetch, json, makeToken } from '../testing/fakes.ts';

async function load() {
  vi.resetModules();
  const [{ apiFetch, ApiError, apiErrorMessage }, { API_ENDPOINTS }, { authState }] = await Promise.all([
    import('./apiFetch.ts'),
    import('./endpoints.ts'),
    import('../auth/authState.ts'),
    // The session hands its token source to the client when it loads.
    import('../auth/session.ts'),
  ]);
  return { apiFetch, ApiError, apiErrorMessage, API_ENDPOINTS, authState };
}

beforeEach(() => {
  localStorage.clear();
  installBroadcastHub();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('apiFetch', () => {
  it('refreshes once for twenty requests refused together, and retries each with the new token', async () => {
    const { apiFetch, API_ENDPOINTS, authState } = await load();
    const stale = makeToken({ n: 'stale' });
    const fresh = makeToken({ n: 'fresh' });
    localStorage.setItem('velmor_refresh_token', 'refresh-1');
    Object.assign(authState, { jwt: stale, isAuthenticated: true });
    const requests = installFetch(async (request) => {
      if (request.url === API_ENDPOINTS.AUTH_REFRESH) {
        await new Promise((resolve) => setTimeout(resolve, 20));
        return json({ success: true, accessToken: fresh, refreshToken: 'refresh-2' });
      }
      return request.headers.get('Authorization') === `Bearer ${fresh}` ? json({ ok: true }) : json({ error: 'EXPIRED' }, 401);
    });

    const answers = await Promise.all(Array.from({ length: 20 }, () => apiFetch(API_ENDPOINTS.AUTH_STATUS)));

    expect(answers).toEqual(Array.from({ length: 20 }, () => ({ ok: true })));
    expect(requests.filter((request) => request.url === API_ENDPOINTS.AUTH_REFRESH)).toHaveLength(1);
    const statusCalls = requests.filter((request) => request.url === API_ENDPOINTS.AUTH_STATUS);
    expect(statusCalls).toHaveLength(40);
    expect(statusCalls.filter((request) => request.headers.get('Authorization') === `Bearer ${fresh}`)).toHaveLength(20);
    expect(localStorage.getItem('velmor_refresh_token')).toBe('refresh-2');
  });

  it('raises a second 401 after the refresh, and never refreshes for auth false or a refresh URL', async () => {
    const { apiFetch, ApiError, API_ENDPOINTS, authState } = await load();
    localStorage.setItem('velmor_refresh_token', 'refresh-1');
    Object.assign(authState, { jwt: makeToken(), isAuthenticated: true });
    const requests = installFetch((request) =>
      request.url === API_ENDPOINTS.AUTH_REFRESH
        ? json({ success: true, accessToken: makeToken({ n: 2 }), refreshToken: 'refresh-2' })
        : json({ message: 'Still no' }, 401),
    );

    await expect(apiFetch(API_ENDPOINTS.AUTH_STATUS)).rejects.toMatchObject({ status: 401, message: 'Still no' });
    expect(requests.map((request) => request.url)).toEqual([
      API_ENDPOINTS.AUTH_STATUS,
      API_ENDPOINTS.AUTH_REFRESH,
      API_ENDPOINTS.AUTH_STATUS,
    ]);

    requests.length = 0;
    await expect(apiFetch(API_ENDPOINTS.CHECK_USERNAME, { auth: false })).rejects.toBeInstanceOf(ApiError);
    await expect(apiFetch(`${API_ENDPOINTS.AUTH_REFRESH}?x=1`, { method: 'POST' })).rejects.toBeInstanceOf(ApiError);
    expect(requests.map((request) => request.url)).toEqual([API_ENDPOINTS.CHECK_USERNAME, `${API_ENDPOINTS.AUTH_REFRESH}?x=1`]);
  });

  it('fails locally with 401 and sends nothing when a token is required and there is none', async () => {
    const { apiFetch, API_ENDPOINTS } = await load();
    const requests = installFetch(() => json({}));
    const error = await apiFetch(API_ENDPOINTS.AUTH_STATUS).catch((caught: unknown) => caught);
    expect(error).toMatchObject({ name: 'ApiError', status: 401, message: 'No authentication token available' });
    expect('body' in (error as object)).toBe(false);
    expect(requests).toHaveLength(0);
  });

  it('waits as long as Retry-After says before retrying a 429', async () => {
    vi.useFakeTimers();
    const { apiFetch, API_ENDPOINTS } = await load();
    let calls = 0;
    installFetch(() => (++calls === 1 ? json({ message: 'Slow down' }, 429, { 'Retry-After': '3' }) : json({ ok: true })));

    const answer = apiFetch(API_ENDPOINTS.CHECK_EMAIL, { auth: false, retries: 1 });
    await vi.advanceTimersByTimeAsync(2999);
    expect(calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await expect(answer).resolves.toEqual({ ok: true });
    expect(calls).toBe(2);
  });

  it.each([['0'], ['-5'], ['soon'], [null]])('falls back to the exponential back-off for Retry-After %s', async (retryAfter) => {
    vi.useFakeTimers();
    vi.spyOn(Math, 'random').mockReturnValue(0);
    const { apiFetch, API_ENDPOINTS } = await load();
    let calls = 0;
    const headers: Record<string, string> = retryAfter === null ? {} : { 'Retry-After': retryAfter };
    installFetch(() => (++calls <= 2 ? json({}, 503, headers) : json({ ok: true })));

    const answer = apiFetch(API_ENDPOINTS.CHECK_EMAIL, { auth: false, retries: 2 });
    await vi.advanceTimersByTimeAsync(999);
    expect(calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toBe(2);
    await vi.advanceTimersByTimeAsync(2000);
    await expect(answer).resolves.toEqual({ ok: true });
    expect(calls).toBe(3);
  });

  it('retries 5xx only when asked, and raises the last answer', async () => {
    vi.useFakeTimers();
    const { apiFetch, API_ENDPOINTS } = await load();
    let calls = 0;
    installFetch(() => {
      calls += 1;
      return new Response('upstream down', { status: 503 });
    });

    await expect(apiFetch(API_ENDPOINTS.CHECK_EMAIL, { auth: false })).rejects.toMatchObject({ status: 503, message: 'HTTP 503' });
    expect(calls).toBe(1);

    calls = 0;
    const retried = apiFetch(API_ENDPOINTS.CHECK_EMAIL, { auth: false, retries: 2 }).catch((error: unknown) => error);
    await vi.runAllTimersAsync();
    expect(await retried).toMatchObject({ status: 503, message: 'HTTP 503', body: 'upstream down' });
    expect(calls).toBe(3);

    calls = 0;
    installFetch(() => {
      calls += 1;
      return json({ message: 'Bad input' }, 400);
    });
    await expect(apiFetch(API_ENDPOINTS.CHECK_EMAIL, { auth: false, retries: 2 })).rejects.toMatchObject({ message: 'Bad input' });
    expect(calls).toBe(1);
  });

  it('raises "Rate limited" with a null body for a 429 that is not JSON', async () => {
    const { apiFetch, API_ENDPOINTS } = await load();
    installFetch(() => new Response('<html>busy</html>', { status: 429 }));
    await expect(apiFetch(API_ENDPOINTS.CHECK_EMAIL, { auth: false })).rejects.toMatchObject({
      status: 429,
      message: 'Rate limited',
      body: null,
    });
  });

  it('encodes objects as JSON and leaves text and form bodies to the platform', async () => {
    const { apiFetch, API_ENDPOINTS } = await load();
    const requests = installFetch(() => new Response(null, { status: 204 }));
    const form = new FormData();
    form.append('file', new Blob(['x']), 'x.txt');

    await expect(apiFetch(API_ENDPOINTS.TENOR_SHARE, { method: 'POST', auth: false, body: { id: 1 } })).resolves.toBeUndefined();
    await apiFetch(API_ENDPOINTS.TENOR_SHARE, { method: 'POST', auth: false, body: 'plain' });
    await apiFetch(API_ENDPOINTS.TENOR_SHARE, { method: 'POST', auth: false, body: form });

    expect(requests.map((request) => request.headers.get('Content-Type'))).toEqual(['application/json', null, null]);
    expect(requests.map((request) => request.body)).toEqual([{ id: 1 }, 'plain', form]);
  });

  it('shows the back end message only when it is one', async () => {
    const { ApiError, apiErrorMessage } = await load();
    const cases: [unknown, string][] = [
      [new ApiError('Name taken', 409, { message: 'Name taken' }), 'Name taken'],
      [new ApiError('HTTP 404', 404, ''), 'fallback'],
      [new ApiError('  ', 400, {}), 'fallback'],
      [new ApiError('No authentication token available', 401), 'fallback'],
      [new Error('boom'), 'fallback'],
    ];
    for (const [error, expected] of cases) expect(apiErrorMessage(error, 'fallback')).toBe(expected);
  });
});

describe('request paths', () => {
  it('keeps an id in one encoded segment, and refuses ids that would be a path step', async () => {
    const { API_ENDPOINTS } = await load();
    const { joinPath } = await import('./paths.ts');
    const base = API_ENDPOINTS.BASE_URL;

    const note = API_ENDPOINTS.USER_NOTE('x/../../delete');
    expect(note).toBe(`${base}/api/users/notes/x%2F..%2F..%2Fdelete`);
    expect(new URL(note).pathname).toBe('/api/users/notes/x%2F..%2F..%2Fdelete');
    expect(new URL(joinPath(API_ENDPOINTS.SERVER_ROLES, '../admin?x=1#y', 'roles')).pathname).toBe('/servers/..%2Fadmin%3Fx%3D1%23y/roles');
    expect(API_ENDPOINTS.REACTION_CLEAR_EMOJI('c1', 'm1', '👍')).toBe(`${base}/api/channels/c1/messages/m1/reactions/%F0%9F%91%8D`);

    for (const id of ['', '.', '..', '%2e%2E', '.%2e']) {
      expect(() => API_ENDPOINTS.USER_NOTE(id)).toThrow('Invalid path parameter');
    }
  });

  it('lets file keys keep their separators but nothing that steers the path', async () => {
    const { API_ENDPOINTS } = await load();
    expect(API_ENDPOINTS.FILES_SIGN('channels/s1/c1/photo_1-a.png')).toBe(`${API_ENDPOINTS.BASE_URL}/files/sign/channels/s1/c1/photo_1-a.png`);
    for (const key of ['channels/../users', '../x', 'a/./b', 'a//b', '/a', 'a/', 'a?b', 'a%2F..', 'a b']) {
      expect(() => API_ENDPOINTS.FILES_SIGN(key)).toThrow('Invalid file key');
    }
  });
});
