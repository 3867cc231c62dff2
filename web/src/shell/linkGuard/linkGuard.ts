// Decides whether a link that the user clicked may open at once. Links to
// hosts outside the service ask first ("Leaving Velmor"), and the user may
// trust a host for good. Script, data, file and blob addresses, and links that
// do not parse, are refused outright: the system's handler or a new browsing
// context would run or reveal them.
import { proxy } from 'valtio';
import { APP_URL } from '../../core/api/index.ts';

export const TRUSTED_DOMAINS_KEY = 'velmor-trusted-domains';

/** Schemes that are never opened from a link. */
export const REFUSED_SCHEMES: ReadonlySet<string> = new Set(['javascript:', 'data:', 'file:', 'blob:', 'vbscript:']);

function hostOf(url: string): string | null {
  try {
    return new URL(url).hostname.toLowerCase() || null;
  } catch {
    return null;
  }
}

/** Hosts trusted by every build: the service's own web host and the local machine. */
export const BUILT_IN_TRUSTED_HOSTS: ReadonlySet<string> = new Set(
  [hostOf(APP_URL), 'localhost'].filter((host): host is string => !!host),
);

function readTrusted(): Set<string> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(TRUSTED_DOMAINS_KEY) ?? '[]');
    return new Set(Array.isArray(parsed) ? parsed.filter((host): host is string => typeof host === 'string').map((host) => host.toLowerCase()) : []);
  } catch {
    return new Set();
  }
}

const userTrusted = readTrusted();

export const externalLinkState = proxy({ isOpen: false, url: '', domain: '' });

export type LinkVerdict = 'open' | 'refuse' | 'ask';

/** What to do with a link clicked on a page of `origin`. */
export function classifyLink(link: string, origin: string, trusted: ReadonlySet<string>): { verdict: LinkVerdict; url?: URL } {
  let url: URL;
  try {
    url = new URL(link, origin);
  } catch {
    return { verdict: 'refuse' };
  }
  // Before the origin test: a blob address carries the page's own origin.
  if (REFUSED_SCHEMES.has(url.protocol)) return { verdict: 'refuse' };
  if (url.origin === origin && url.origin !== 'null') return { verdict: 'open', url };
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return { verdict: 'open', url };
  const host = url.hostname.toLowerCase();
  if (BUILT_IN_TRUSTED_HOSTS.has(host) || trusted.has(host)) return { verdict: 'open', url };
  return { verdict: 'ask', url };
}

/**
 * True when the caller may open the link itself; false when the link is
 * refused or the leaving dialog has taken over (it opens the link when the
 * user agrees).
 */
export function confirmExternalLink(link: string): boolean {
  const { verdict, url } = classifyLink(link, window.location.origin, userTrusted);
  if (verdict === 'open') return true;
  if (verdict === 'refuse' || !url) return false;
  externalLinkState.url = link;
  externalLinkState.domain = url.hostname.toLowerCase();
  externalLinkState.isOpen = true;
  return false;
}

/** Trusts a host for good; kept in memory for the page's life even when storage refuses it. */
export function trustDomain(host: string): void {
  userTrusted.add(host.toLowerCase());
  try {
    localStorage.setItem(TRUSTED_DOMAINS_KEY, JSON.stringify([...userTrusted]));
  } catch {
    // Trusted for this page's life only.
  }
}

export function closeExternalLinkDialog(): void {
  externalLinkState.isOpen = false;
}
