// Redirects of older path forms and of the public server preview.
import { useEffect } from 'react';
import { Navigate, useLocation, useParams } from 'react-router';
import { Trans } from '@lingui/react/macro';
import { PREVIEW_URL } from '../../core/backend/index.ts';
import { IS_WEB } from '../desktop.ts';
import { logger } from '../../core/logger.ts';

const legacyLog = logger('LegacyServerRedirect');

/** "/server/…" is the older singular form of "/servers/…". */
export function legacyServerTarget(location: { pathname: string; search: string; hash: string }): string {
  return location.pathname.replace('/server/', '/servers/') + location.search + location.hash;
}

export function LegacyServerRedirect() {
  const location = useLocation();
  const target = legacyServerTarget(location);
  legacyLog.debug('Legacy redirect', location.pathname, target);
  return <Navigate to={target} replace />;
}

/**
 * The older per-page server routes (edit, members, bans, bots, invites,
 * notifications) open the matching tab of the server's settings instead;
 * without a server id they go to the dashboard.
 */
export function settingsTabPath(serverId: string | undefined, tab: string): string {
  return serverId ? `/servers/${encodeURIComponent(serverId)}/settings?tab=${tab}` : '/dashboard';
}

export function SettingsTabRedirect({ tab }: { tab: string }) {
  const { serverId } = useParams();
  return <Navigate to={settingsTabPath(serverId, tab)} replace />;
}

/** Where signed-out visitors of a server see it: the public preview site. */
export function serverPreviewAddress(serverId: string): string {
  return `${PREVIEW_URL.replace(/\/+$/, '')}/server/${encodeURIComponent(serverId)}`;
}

/** Page-level location changes, replaceable in tests. */
export const locationActions = {
  replace: (url: string) => window.location.replace(url),
};

function WebPreviewRedirect() {
  const { serverId } = useParams();
  useEffect(() => {
    if (serverId) locationActions.replace(serverPreviewAddress(serverId));
  }, [serverId]);
  return (
    <div className="route-preview" role="status">
      <Trans>Loading server preview…</Trans>
    </div>
  );
}

/**
 * The desktop window has no frame of its own: an outside page in it would
 * leave the user without window controls (and with the bridge). There the
 * visitor signs in instead, with the server as the place to return to.
 */
function DesktopPreviewRedirect() {
  const { pathname } = useLocation();
  return <Navigate to="/login" replace state={{ returnUrl: pathname }} />;
}

/** Signed-out visitors of a server: the public preview in the web build, the sign-in page on the desktop. */
export const ServerPreviewRedirect = IS_WEB ? WebPreviewRedirect : DesktopPreviewRedirect;
