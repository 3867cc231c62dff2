// Turns a link of the app's own scheme into a route of the client. Pure.

export interface DeepLinkRoute {
  route: string;
  /** Set when the link's host is none the client knows (it then opens "/"). */
  unknownHost?: string;
}

/** "scheme://authority/path": the authority (less any user info) and the path. */
const AUTHORITY_AND_PATH = /^[A-Za-z][A-Za-z0-9+.-]*:\/\/(?:[^/?#@]*@)?([^/?#]*)([^?#]*)/;

/**
 * Host and path of a parsed link. Older engines (the desktop's Chromium 102
 * among them) leave the host of a custom-scheme URL empty and keep the whole
 * "//host/path" as its path, so both are read from the serialised link.
 */
function hostAndPath(url: URL): { host: string; path: string } {
  const match = AUTHORITY_AND_PATH.exec(url.href);
  return match ? { host: match[1], path: match[2] } : { host: url.host || url.hostname, path: url.pathname };
}

/** The route of a deep link; throws when the link does not parse. */
export function routeForDeepLink(link: string): DeepLinkRoute {
  const { host, path } = hostAndPath(new URL(link));
  // Segments stay as they stand in the link: the routes take them encoded.
  const segments = path.split('/').filter(Boolean);
  const [first, second] = segments;
  switch (host) {
    case 'invite':
      return { route: first ? `/invite/${first}` : '/' };
    case 'profile':
      return { route: first ? `/profile/${first}` : '/' };
    case 'dm':
      return { route: first ? `/dm/${first}` : '/' };
    case 'channels':
      if (!first) return { route: '/' };
      return { route: second ? `/servers/${first}/channels/${second}` : `/servers/${first}` };
    default:
      return { route: '/', unknownHost: host };
  }
}
