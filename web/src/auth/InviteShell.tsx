// The frame of the public invite pages: for a signed-out visitor a top bar
// with the product name and the ways to sign in, in the default palette; the
// card plate; and the server header with the server's picture or colour.
// With a deep path, the banner that offers to open the page in the desktop app.
import type { CSSProperties, ReactNode } from 'react';
import { Link } from 'react-router';
import { Trans } from '@lingui/react/macro';
import { cssUrl, nameHue, ServerIconTile } from '../shell/ui/index.ts';
import { formatColor, oklch } from '../shell/styles/color.ts';
import { usePinnedPalette } from './palettePin.ts';
import { carryReturnPath } from './returnPath.ts';
import { VelmorLogo } from './VelmorLogo.tsx';
import { OpenInAppBanner } from './OpenInAppBanner.tsx';
import './invite.css';

export interface InviteShellProps {
  children?: ReactNode;
  isLoggedOut: boolean;
  /** The page's address inside the desktop app (such as "invite/<code>"). */
  deepPath?: string;
  /** Where signing in or up from the top bar comes back to. */
  returnUrl?: string;
}

export function InviteShell({ children, isLoggedOut, deepPath, returnUrl = '/' }: InviteShellProps) {
  usePinnedPalette(isLoggedOut);
  const back = carryReturnPath(returnUrl);
  return (
    <div className="inv-shell">
      {isLoggedOut ? (
        <header className="inv-top">
          <Link to="/" className="au-logo-link">
            <VelmorLogo height={22} />
          </Link>
          <nav className="inv-top-links">
            <Link className="k-btn k-btn-ghost" to="/login" state={back}>
              <Trans>Log in</Trans>
            </Link>
            <Link className="k-btn k-btn-primary" to="/register" state={back}>
              <Trans>Sign up</Trans>
            </Link>
          </nav>
        </header>
      ) : null}
      <main className="inv-body">
        {deepPath ? <OpenInAppBanner deepPath={deepPath} /> : null}
        {children}
      </main>
    </div>
  );
}

export function InviteCard({ children }: { children?: ReactNode }) {
  return <section className="inv-card">{children}</section>;
}

/** The header's background colour for a server without a picture. */
export function headerTint(name: string): string {
  return formatColor(oklch(0.52, 0.07, nameHue(name)));
}

export interface InviteServerHeaderProps {
  name: string;
  icon?: string | null;
  children?: ReactNode;
}

export function InviteServerHeader({ name, icon, children }: InviteServerHeaderProps) {
  const banner: CSSProperties = icon ? { backgroundImage: cssUrl(icon) } : { background: headerTint(name) };
  return (
    <div className="inv-header">
      <div className="inv-banner" style={banner} aria-hidden="true" />
      <div className="inv-header-body">
        <ServerIconTile server={{ name, icon: icon ?? null }} size={80} className="inv-tile" />
        <div className="inv-header-text">{children}</div>
      </div>
    </div>
  );
}
