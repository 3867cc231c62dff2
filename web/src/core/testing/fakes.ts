// Stand-ins for the unit tests of the session layer: tokens, a scripted
// fetch, and a broadcast channel shared by several loaded copies of a module
// (each copy playing one window of the origin).
import { vi } from 'vitest';

function base64Url(value: unknown): string {
  return btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** An unsigned access token with the given claims; `exp` defaults to an hour from now. */
export function makeToken(claims: Record<string, unknown> = {}): string {
  const payload = { uid: 'u1', email: 'ada@example.test', username: 'ada', exp: Math.floor(Date.now() / 1000) + 3600, ...claims };
  return `${base64Url({ alg: 'HS256', typ: 'JWT' })}.${base64Url(payload)}.c2lnbmF0dXJl`;
}

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Headers;
  body: unknown;
}

export type Route = (request: RecordedRequest) => Response | Promise<Response>;

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json', ...headers } });
}

/** Replaces fetch with `route`; every request is recorded, with its body parsed when it is JSON. */
export function installFetch(route: Route): RecordedRequest[] {
  const requests: RecordedRequest[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
      let body: unknown = init.body;
      if (typeof body === 'string') {
        try {
          body = JSON.parse(body);
        } catch {
          // A text body stays text.
        }
      }
      const request = { url: String(input), method: init.method ?? 'GET', headers: new Headers(init.headers), body };
      requests.push(request);
      return route(request);
    }),
  );
  return requests;
}

/** A BroadcastChannel whose messages reach the other channels of the same name created after this call. */
export function installBroadcastHub(): void {
  const open = new Set<HubChannel>();
  class HubChannel {
    onmessage: ((event: MessageEvent) => void) | null = null;
    constructor(readonly name: string) {
      open.add(this);
    }
    postMessage(data: unknown): void {
      const copy = structuredClone(data);
      for (const channel of open) {
        if (channel !== this && channel.name === this.name) {
          queueMicrotask(() => channel.onmessage?.({ data: copy } as MessageEvent));
        }
      }
    }
    close(): void {
      open.delete(this);
    }
  }
  vi.stubGlobal('BroadcastChannel', HubChannel);
}

/** Signs a user in on the session store alone (no requests): a valid token and the user record. */
export async function signInAs(userId: string): Promise<void> {
  const { authState } = await import('../auth/authState.ts');
  // The session hands the REST client its token source when it loads.
  await import('../auth/session.ts');
  const token = makeToken({ uid: userId, username: userId });
  Object.assign(authState, {
    jwt: token,
    isAuthenticated: true,
    isLoading: false,
    user: { id: userId, $id: userId, name: userId, username: userId, email: '', avatarUrl: '', bannerUrl: '', bio: '', customStatus: '', isOnline: true, isBot: false, emailVerification: true, mfa: false, labels: [], prefs: {} },
  });
}
