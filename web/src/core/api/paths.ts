// Building request paths from ids. Every id that goes into a path passes
// through `pathSegment`, so an id from a route, a deep link or a payload can
// never reach another endpoint: "/" and "?" are encoded, and ids that the URL
// parser would read as a path step ("", ".", "..") are refused.

/** An id that cannot be put into a request path; nothing was sent. */
export class InvalidPathParameterError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'InvalidPathParameterError';
  }
}

export type PathParam = string | number;

/** Segments that URL parsing resolves as path steps ("%2e" counts as "."). */
const DOT_SEGMENT = /^(?:\.|%2e){1,2}$/i;

/** One path segment holding `value`, percent-encoded. */
export function pathSegment(value: PathParam): string {
  const text = String(value);
  if (text === '' || DOT_SEGMENT.test(text)) {
    throw new InvalidPathParameterError(`Invalid path parameter: ${JSON.stringify(text)}`);
  }
  return encodeURIComponent(text);
}

/** `base` followed by each segment, encoded: joinPath(SERVER_ROLES, serverId, 'roles'). */
export function joinPath(base: string, ...segments: PathParam[]): string {
  return [base.replace(/\/+$/, ''), ...segments.map(pathSegment)].join('/');
}

/** File keys: letters, digits, ".", "_", "-" in "/"-separated parts, none empty or a dot step. */
const FILE_KEY = /^[A-Za-z0-9._-]+(?:\/[A-Za-z0-9._-]+)*$/;

/** A stored file's key as a path: its "/" separators stay, nothing else may steer the path. */
export function fileKeyPath(key: PathParam): string {
  const text = String(key);
  if (!FILE_KEY.test(text) || text.split('/').some((part) => DOT_SEGMENT.test(part))) {
    throw new InvalidPathParameterError(`Invalid file key: ${JSON.stringify(text)}`);
  }
  return text;
}

/** `url` with the query parameters appended (undefined and null values left out). */
export function withQuery(url: string, params: Record<string, PathParam | boolean | null | undefined>): string {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    if (value !== undefined && value !== null) query.append(name, String(value));
  }
  const text = query.toString();
  if (!text) return url;
  return `${url}${url.includes('?') ? '&' : '?'}${text}`;
}
