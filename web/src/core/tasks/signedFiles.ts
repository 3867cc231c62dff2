// Signed links to stored files. An attachment on the service's own file host
// (or a subdomain; relative URLs resolve against it) under "files/channels",
// "files/dm" or "files/threads" is shown through a signed URL, asked once per
// key and reused while more than ten minutes of it remain.
import { apiFetch } from '../api/index.ts';
import { API_ENDPOINTS } from '../api/index.ts';
import { buildSettings } from '../buildSettings.ts';
import { isObject, type Json } from '../records/index.ts';

const KEY = /^\/files\/((?:channels|dm|threads)\/[A-Za-z0-9._/-]+)$/;
const REUSE_MARGIN_MS = 600_000;
const DEFAULT_LIFETIME_S = 3600;

const cache = new Map<string, { url: string; until: number }>();
const running = new Map<string, Promise<string | null>>();

function hostOf(url: string): string | null {
  try {
    return new URL(url).hostname.toLowerCase();
  } catch {
    return null;
  }
}

/** The stored file's key when `src` is on the service's file host, else null. */
export function fileKeyOf(src: string, base: string = buildSettings.fileHost): string | null {
  const home = hostOf(base);
  if (!home) return null;
  let url: URL;
  try {
    url = new URL(src, `${base}/`);
  } catch {
    return null;
  }
  const host = url.hostname.toLowerCase();
  if (host !== home && !host.endsWith(`.${home}`)) return null;
  const match = KEY.exec(url.pathname);
  return match ? match[1]! : null;
}

/** The URL to show for `src`: signed when it is a stored file, else `src` itself. */
export async function displayUrl(src: string, now: () => number = Date.now): Promise<string> {
  const key = fileKeyOf(src);
  if (!key) return src;
  const cached = cache.get(key);
  if (cached && cached.until - now() > REUSE_MARGIN_MS) return cached.url;
  let request = running.get(key);
  if (!request) {
    request = (async () => {
      try {
        const answer = await apiFetch<Json>(API_ENDPOINTS.FILES_SIGN(key));
        const url = isObject(answer) && typeof answer.url === 'string' ? answer.url : '';
        const params = url ? new URL(url, `${buildSettings.fileHost}/`).searchParams : null;
        if (!params?.get('token') || !params.get('expires')) return null;
        const lifetime = isObject(answer) && typeof answer.expiresIn === 'number' ? answer.expiresIn : DEFAULT_LIFETIME_S;
        cache.set(key, { url, until: now() + lifetime * 1000 });
        return url;
      } catch {
        return null;
      } finally {
        running.delete(key);
      }
    })();
    running.set(key, request);
  }
  return (await request) ?? src;
}

export function clearSignedFiles(): void {
  cache.clear();
}

/**
 * Only http(s) and relative URLs may become links or media; anything else is
 * shown as text. The URL is read the way the browser will read it (tabs and
 * line breaks inside a scheme are dropped by the parser too).
 */
export function isSafeAttachmentUrl(src: unknown): src is string {
  if (typeof src !== 'string' || src.trim() === '') return false;
  try {
    const { protocol } = new URL(src, 'https://relative.invalid/');
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}
