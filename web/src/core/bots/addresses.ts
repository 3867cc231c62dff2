// Addresses a bot's developer chose, as the client may open them: only http
// and https (a `javascript:` address would run with the client's origin in the
// web build), and the configuration dashboard with the server named in its
// query. Masks for the secrets the developer pages show.

const WEB_SCHEMES = new Set(['http:', 'https:']);

/** The address when it parses and uses http or https, else null. */
export function webLink(text: string | null | undefined): string | null {
  if (!text) return null;
  try {
    const url = new URL(text);
    return WEB_SCHEMES.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

/**
 * The bot's configuration address for one server: its own query kept,
 * `server_id` and `platform` set or replaced. Null for an address that does
 * not parse or is not http(s).
 */
export function configureAddress(dashboard: string, serverId: string): string | null {
  const link = webLink(dashboard);
  if (!link) return null;
  const url = new URL(link);
  url.searchParams.set('server_id', serverId);
  url.searchParams.set('platform', 'kolvan');
  return url.href;
}

const DOT = '•';

/** An API key as its first 8 characters, 24 dots and its last 4. */
export const maskApiKey = (key: string) => `${key.slice(0, 8)}${DOT.repeat(24)}${key.slice(-4)}`;

/** A development token as its first 9 characters and 20 dots. */
export const maskDevToken = (token: string) => `${token.slice(0, 9)}${DOT.repeat(20)}`;

/** A client secret: 32 dots, whatever its length (or whether the page holds it at all). */
export const maskSecret = () => DOT.repeat(32);
