// Turns a link of the app's own scheme into a route of the client. Pure.

export interface DeepLinkRoute {
  route: string;
  /** Set when the link's host is none the client knows (it then opens "/"). */
  unknownHost?: string;
}

/** The route of a deep link; throws when the link does not parse. */
export function routeForDeepLink(link: string): DeepLinkRoute {
  const url = new URL(link);
  const host = url.host || url.hostname;
  // Segments stay as they stand in the link: the routes take them encoded.
  const segments = url.pathname.split('/').filter(Boolean);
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
