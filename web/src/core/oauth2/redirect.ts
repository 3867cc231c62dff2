// When the consent page may leave for the address the back end answered: it
// must begin with the requested redirect URI and, parsed, keep its scheme,
// host, port and path (a text prefix alone lets "https://app.example" match
// "https://app.example.evil.net"), and never use a scheme that would run or
// read something in the client's own origin.

export const UNSAFE_SCHEMES: ReadonlySet<string> = new Set(['javascript:', 'data:', 'vbscript:', 'file:', 'blob:']);

function parse(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

export function followableRedirect(redirectUrl: unknown, requestedUri: string): boolean {
  if (typeof redirectUrl !== 'string' || !requestedUri || !redirectUrl.startsWith(requestedUri)) return false;
  const target = parse(redirectUrl);
  const requested = parse(requestedUri);
  if (!target || !requested) return false;
  if (UNSAFE_SCHEMES.has(target.protocol.toLowerCase())) return false;
  return (
    target.protocol === requested.protocol &&
    target.host === requested.host &&
    target.port === requested.port &&
    target.pathname === requested.pathname
  );
}
