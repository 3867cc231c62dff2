// REST calls of the test process to a test back end: to set up accounts,
// servers and states that a test's pages then meet.

export interface Answer {
  status: number;
  body: Record<string, unknown>;
}

export interface TestAccount {
  email: string;
  token: string;
  userId: string;
}

export const TEST_PASSWORD = 'correct horse battery';

/** The calls, for the back end whose address `url` answers at call time. */
export function backendApi(url: () => string) {
  /** A REST call, answered whatever its status. */
  async function send(method: string, route: string, body?: unknown, token?: string): Promise<Answer> {
    const response = await fetch(`${url()}${route}`, {
      method,
      headers: { ...(body === undefined ? {} : { 'Content-Type': 'application/json' }), ...(token ? { Authorization: `Bearer ${token}` } : {}) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return { status: response.status, body: (await response.json()) as Record<string, unknown> };
  }

  /** The same, for calls that must succeed. */
  async function call<T = Record<string, unknown>>(method: string, route: string, body?: unknown, token?: string): Promise<T> {
    const answer = await send(method, route, body, token);
    if (answer.status >= 300) throw new Error(`${method} ${route}: ${answer.status} ${JSON.stringify(answer.body)}`);
    return answer.body as T;
  }

  let accounts = 0;
  /**
   * A new account, signed in at once (the test back ends ask for no e-mail confirmation), that
   * has been through the first-run tour like the seeded demo account.
   */
  async function registerAccount(label: string): Promise<TestAccount> {
    accounts += 1;
    const id = `${label}${Date.now().toString(36)}${accounts}`;
    const email = `${id}@example.test`;
    const answer = await call<{ accessToken: string }>('POST', '/api/auth/register', {
      email,
      username: id,
      password: TEST_PASSWORD,
      name: `User ${id}`,
      birthYear: 1990,
    });
    await call('POST', '/api/auth/complete-onboarding', undefined, answer.accessToken);
    const claims = JSON.parse(Buffer.from(answer.accessToken.split('.')[1], 'base64url').toString()) as { uid?: string; sub?: string };
    return { email, token: answer.accessToken, userId: (claims.uid ?? claims.sub)! };
  }

  return { send, call, registerAccount };
}
