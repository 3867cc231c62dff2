// Default of the build setting VITE_TRUSTED_BACKEND_DOMAINS: the domains under
// which a back end may advertise a mirror. Worked out at build time, where the
// public suffix list is at hand, so the client never trusts a whole public
// suffix (every host under "co.uk" or a shared hosting domain) and carries no
// list of its own.
import { parse } from 'tldts';

function hostOf(url: string): string | null {
  try {
    return new URL(url).hostname.toLowerCase() || null;
  } catch {
    return null;
  }
}

/**
 * The registrable domain of each back-end URL (private suffixes such as
 * shared hosting domains count as public), or the host itself when it has
 * none (an IP address, localhost, a single label). Distinct, in order.
 */
export function defaultTrustedBackendDomains(backendUrls: readonly string[]): string[] {
  const domains: string[] = [];
  for (const url of backendUrls) {
    const host = hostOf(url);
    if (!host) continue;
    const parsed = parse(host, { allowPrivateDomains: true });
    const domain = parsed.isIp ? host : (parsed.domain ?? host);
    if (!domains.includes(domain)) domains.push(domain);
  }
  return domains;
}
