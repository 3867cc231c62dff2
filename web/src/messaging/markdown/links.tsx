// Links and images of message text. Only http, https and mailto addresses are
// links; links to the client's own channel and profile pages become pills
// that navigate inside the client; any other web link opens in a new tab once
// the external-link guard agrees. Only https images are shown.
import { useState, type MouseEvent, type ReactNode } from 'react';
import { useLingui } from '@lingui/react/macro';
import { APP_URL } from '../../core/backend/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { confirmExternalLink } from '../../shell/linkGuard/linkGuard.ts';
import { navigateTo } from '../../shell/navigation.ts';
import { ChannelMention, NameMention } from './pills.tsx';

const LINK_PROTOCOLS: ReadonlySet<string> = new Set(['http:', 'https:', 'mailto:']);

function originOf(address: string): string | null {
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

/** The page's origin and the configured web application's. */
function ownOrigins(): Set<string> {
  const origins = new Set<string>();
  if (typeof window !== 'undefined') origins.add(window.location.origin);
  const app = originOf(APP_URL);
  if (app) origins.add(app);
  return origins;
}

export type InternalLink =
  | { kind: 'channel'; serverId: string; channelId: string; path: string }
  | { kind: 'profile'; username: string; path: string };

/** A link to the client's own channel or profile page, else null. */
export function internalLink(href: string): InternalLink | null {
  let url: URL;
  try {
    url = new URL(href, typeof window !== 'undefined' ? window.location.href : undefined);
  } catch {
    return null;
  }
  if (!ownOrigins().has(url.origin)) return null;
  const path = `${url.pathname}${url.search}${url.hash}`;
  const channel = /^\/servers\/([^/]+)\/channels\/([^/]+)\/?$/.exec(url.pathname);
  if (channel) return { kind: 'channel', serverId: decodeURIComponent(channel[1]), channelId: decodeURIComponent(channel[2]), path };
  const profile = /^\/profile\/([^/]+)\/?$/.exec(url.pathname);
  if (profile) return { kind: 'profile', username: decodeURIComponent(profile[1]), path };
  return null;
}

/** The scheme of an address ("https:"), or null when it has none or does not parse. */
export function linkProtocol(href: string): string | null {
  try {
    return new URL(href).protocol;
  } catch {
    return null;
  }
}

function ChannelLink({ link }: { link: Extract<InternalLink, { kind: 'channel' }> }) {
  const server = serverStoreState.servers.find((candidate) => candidate.id === link.serverId);
  const channel = serverStoreState.serverChannels[link.serverId]?.find((candidate) => candidate.id === link.channelId);
  const name = channel?.name || link.channelId;
  const title = server ? `${server.name} > #${name}` : undefined;
  return <ChannelMention name={name} type={channel?.type} title={title} onOpen={() => navigateTo(link.path)} />;
}

function ProfileLink({ link }: { link: Extract<InternalLink, { kind: 'profile' }> }) {
  const { t } = useLingui();
  const username = link.username;
  return (
    <span title={t`View ${username}'s profile`}>
      <NameMention name={username} onUserMention={() => navigateTo(link.path)} />
    </span>
  );
}

/** Opens an outside web link in a new tab, without opener or referrer, once the link guard agrees. */
export function openExternal(href: string): void {
  if (confirmExternalLink(href)) window.open(href, '_blank', 'noopener,noreferrer');
}

export interface MarkdownLinkProps {
  href?: string;
  children?: ReactNode;
}

export function MarkdownLink({ href, children }: MarkdownLinkProps) {
  if (!href) return <>{children}</>;
  if (href.startsWith('#')) return <a href={href}>{children}</a>;
  const internal = internalLink(href);
  if (internal?.kind === 'channel') return <ChannelLink link={internal} />;
  if (internal?.kind === 'profile') return <ProfileLink link={internal} />;
  const protocol = linkProtocol(href);
  if (!protocol || !LINK_PROTOCOLS.has(protocol)) return <>{children}</>;
  if (protocol === 'mailto:') return <a href={href}>{children}</a>;
  const sameOrigin = ownOrigins().has(originOf(href) ?? '');
  const onClick = (event: MouseEvent) => {
    event.stopPropagation();
    if (sameOrigin) return;
    event.preventDefault();
    openExternal(href);
  };
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" referrerPolicy="no-referrer" onClick={onClick}>
      {children}
    </a>
  );
}

export interface MarkdownImageProps {
  src?: string;
  alt?: string;
}

/** An https image shown up to 320 px high, linking to itself; any other image shows as text. */
export function MarkdownImage({ src, alt }: MarkdownImageProps) {
  const { t } = useLingui();
  const [failed, setFailed] = useState(false);
  if (!src || linkProtocol(src) !== 'https:') {
    const label = alt || t`blocked`;
    return <span className="md-image-blocked">{t`[Image: ${label}]`}</span>;
  }
  if (failed) return <span className="md-image-blocked">{t`Image unavailable`}</span>;
  return (
    <a
      className="md-image"
      href={src}
      target="_blank"
      rel="noopener noreferrer"
      referrerPolicy="no-referrer"
      onClick={(event) => {
        event.stopPropagation();
        event.preventDefault();
        openExternal(src);
      }}
    >
      <img src={src} alt={alt || t`Shared image`} loading="lazy" decoding="async" referrerPolicy="no-referrer" onError={() => setFailed(true)} />
    </a>
  );
}
