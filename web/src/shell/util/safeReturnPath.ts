// Whether an address handed over in a link may be used as the place to return
// to after signing in: only a path of this origin, normalised as a URL parser does.
// The decision is taken on the resolved path: dot segments ("/..//host",
// "/%2e%2e//host") resolve to "//host", which a browser reads as another origin.

const PLACEHOLDER = 'https://return-path.invalid';
const PLACEHOLDER_HOST = 'return-path.invalid';
/** Whitespace of every kind (\s covers the Unicode space separators, U+FEFF, U+2028/9), backslashes, control characters. */
// eslint-disable-next-line no-control-regex
const REFUSED = /[\s\\\u0000-\u001f\u007f]/;

export function safeReturnPath(text: string | null | undefined): string | null {
  if (!text || !text.startsWith('/') || text.startsWith('//') || REFUSED.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text, PLACEHOLDER);
  } catch {
    return null;
  }
  if (url.protocol !== 'https:' || url.host !== PLACEHOLDER_HOST) return null;
  const resolved = `${url.pathname}${url.search}${url.hash}`;
  if (!resolved.startsWith('/') || resolved.startsWith('//') || resolved.startsWith('/\\')) return null;
  return resolved;
}
