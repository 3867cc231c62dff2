// The one way the client sends a request to the back end: adds the bearer
// token, encodes the body, refreshes the token once on a 401 and retries the
// request, retries 429 and 5xx answers when the caller asks, and turns every
// failure into an ApiError carrying the status and the back end's message.
// The tokens come from the session, which hands over its token source when it
// loads (`setTokenSource`); until then every request goes without a token.
import { ApiError, apiErrorMessage } from '../backend/index.ts';
import { logger } from '../logger.ts';

export { ApiError, apiErrorMessage };

const log = logger('apiFetch');

/** Answers the current access token (refreshed when needed), or null. */
export type TokenSource = () => Promise<string | null>;

let getJWT: TokenSource = async () => null;
let refreshAccessToken: TokenSource = async () => null;

/** Where requests take their token and, after a 401, a refreshed one. */
export function setTokenSource(current: TokenSource, refresh: TokenSource): void {
  getJWT = current;
  refreshAccessToken = refresh;
}

const REFRESH_PATH = '/api/auth/refresh';
const MAX_BACKOFF_MS = 10_000;
const MAX_JITTER_MS = 500;


export type ApiAuth = boolean | 'optional';

export interface ApiFetchOptions extends Omit<RequestInit, 'body'> {
  body?: unknown;
  /** true (default): a token is required; "optional": sent when there is one; false: never. */
  auth?: ApiAuth;
  /** Answer with the response itself (OK answers only). */
  raw?: boolean;
  /** How many times a 429 or 5xx answer is retried. */
  retries?: number;
  /** Accepted for callers' sake; it changes nothing. */
  failImmediatelyWhenRateLimited?: boolean;
}

function isBinaryOrForm(body: unknown): boolean {
  return (
    (typeof FormData !== 'undefined' && body instanceof FormData) ||
    (typeof Blob !== 'undefined' && body instanceof Blob) ||
    body instanceof ArrayBuffer ||
    ArrayBuffer.isView(body) ||
    body instanceof URLSearchParams
  );
}

function encodeBody(body: unknown): BodyInit | undefined {
  if (body === undefined || body === null) return undefined;
  if (typeof body === 'string' || isBinaryOrForm(body)) return body as BodyInit;
  return JSON.stringify(body);
}

async function buildHeaders(callerHeaders: HeadersInit | undefined, auth: ApiAuth, body: unknown): Promise<Headers> {
  const headers = new Headers(callerHeaders);
  if (auth === 'optional') {
    let token: string | null = null;
    try {
      token = await getJWT();
    } catch {
      token = null;
    }
    if (token) headers.set('Authorization', `Bearer ${token}`);
  } else if (auth !== false) {
    const token = await getJWT();
    if (!token) throw new ApiError('No authentication token available', 401);
    headers.set('Authorization', `Bearer ${token}`);
  }
  if (typeof body === 'object' && body !== null && !isBinaryOrForm(body) && !headers.has('Content-Type')) {
    headers.set('Content-Type', 'application/json');
  }
  return headers;
}

/** Whole seconds of a Retry-After header, when positive. */
function retryAfterMs(response: Response): number | null {
  const value = response.headers.get('Retry-After')?.trim();
  if (!value || !/^\d+$/.test(value)) return null;
  const seconds = Number(value);
  return seconds > 0 ? seconds * 1000 : null;
}

function backoffMs(attempt: number): number {
  return Math.min(1000 * 2 ** attempt, MAX_BACKOFF_MS) + Math.random() * MAX_JITTER_MS;
}

function sleep(ms: number, signal: AbortSignal | null | undefined): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(signal.reason);
      return;
    }
    const onAbort = () => {
      clearTimeout(timer);
      reject(signal?.reason);
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms);
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}

async function readErrorBody(response: Response): Promise<unknown> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return null;
  }
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

async function readJsonOrNull(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/**
 * Sends a request to the back end. Resolves to the parsed JSON answer, to
 * nothing for 204, or to the response when `raw` is set; rejects with ApiError
 * (or the platform's network error when no answer arrives).
 */
export async function apiFetch<T = unknown>(url: string, options: ApiFetchOptions = {}): Promise<T> {
  const {
    body,
    auth = true,
    raw = false,
    retries = 0,
    failImmediatelyWhenRateLimited: _ignored,
    headers: callerHeaders,
    ...init
  } = options;
  const encodedBody = encodeBody(body);
  let refreshed = false;
  let attempt = 0;

  for (;;) {
    const headers = await buildHeaders(callerHeaders, auth, body);
    const response = await fetch(url, { ...init, headers, body: encodedBody });

    if (
      response.status === 401 &&
      auth !== false &&
      headers.has('Authorization') &&
      !refreshed &&
      !url.includes(REFRESH_PATH)
    ) {
      refreshed = true;
      log.debug('Got 401, refreshing token and retrying');
      const token = await refreshAccessToken();
      if (token) {
        void response.body?.cancel().catch(() => {});
        continue;
      }
    }

    if (!response.ok && attempt < retries && (response.status === 429 || response.status >= 500)) {
      const waitMs = retryAfterMs(response) ?? backoffMs(attempt);
      log.debug(`Retrying ${url} (attempt ${attempt + 1}/${retries}) after ${Math.round(waitMs)}ms`);
      void response.body?.cancel().catch(() => {});
      await sleep(waitMs, init.signal);
      attempt += 1;
      continue;
    }

    if (response.status === 429) {
      const answer = await readJsonOrNull(response);
      const message = isObject(answer) && typeof answer.message === 'string' && answer.message ? answer.message : 'Rate limited';
      throw new ApiError(message, 429, answer);
    }

    if (!response.ok) {
      const answer = await readErrorBody(response);
      const message =
        isObject(answer) && 'message' in answer && answer.message !== undefined && answer.message !== null
          ? String(answer.message)
          : `HTTP ${response.status}`;
      throw new ApiError(message, response.status, answer);
    }

    if (raw) return response as T;
    if (response.status === 204) return undefined as T;
    return (await response.json()) as T;
  }
}

