// Covers the pages below the title bar when the connection has been lost for
// longer than the grace period (not during a working call).
import { Trans } from '@lingui/react/macro';
import { LAYERS } from '../styles/tokens.ts';
import { buttonPrimary, cx, useHeldWhileLeaving, usePresence } from '../ui/index.ts';
import { shellSocket as socketService } from '../../core/realtime/index.ts';
import { BrandMark } from './BrandMark.tsx';
import { useConnectionStatus } from './useConnectionStatus.ts';
import './connection.css';

/** The screen's fade in connection.css. */
const FADE_MS = 150;

export function ReconnectScreen({ isOnline }: { isOnline?: boolean }) {
  const status = useConnectionStatus(isOnline);
  const presence = usePresence(status.showOverlay, FADE_MS);
  let title;
  let subtitle;
  if (!status.isOnline) {
    title = <Trans>No internet connection</Trans>;
    subtitle = <Trans>We'll reconnect automatically when you're back online</Trans>;
  } else if (status.persistentFailure) {
    title = <Trans>Still reconnecting — attempt {status.attempts}</Trans>;
    subtitle = (
      <Trans>
        The connection keeps dropping. That's usually caused by something between you and us — a home router, a firewall, a VPN or
        proxy, or your internet provider — but it could also be on our side.
      </Trans>
    );
  } else {
    title = <Trans>Reconnecting to Velmor…</Trans>;
    subtitle = <Trans>Hang tight, we're restoring your session</Trans>;
  }

  // A leaving element keeps what it showed.
  const body = useHeldWhileLeaving(
    <>
      <div className="reconnect-screen__column">
        <BrandMark size={88} />
        <h2 className="reconnect-screen__title">{title}</h2>
        <p className="reconnect-screen__subtitle">{subtitle}</p>
        <div className="reconnect-screen__track" aria-hidden="true">
          <div className="reconnect-screen__bar" />
        </div>
        {status.persistentFailure && (
          <div className="reconnect-screen__tips">
            <h3>
              <Trans>Things that often help</Trans>
            </h3>
            <ul>
              <li>
                <Trans>Switch networks — another wifi, or your phone's mobile hotspot</Trans>
              </li>
              <li>
                <Trans>If you use a VPN or proxy, try turning it off; if you don't, try turning one on</Trans>
              </li>
              <li>
                <Trans>Check that a firewall, antivirus or router filter isn't blocking the app</Trans>
              </li>
            </ul>
          </div>
        )}
        {status.isOnline && (
          <button type="button" className={buttonPrimary} onClick={() => socketService.refresh()}>
            <Trans>Retry now</Trans>
          </button>
        )}
      </div>
    </>,
    presence,
  );
  if (!presence.mounted) return null;
  return (
    <div
      className={cx('reconnect-screen', presence.leaving && 'reconnect-screen--leave')}
      data-testid="reconnect-screen"
      style={{ zIndex: LAYERS.reconnectScreen }}
      onAnimationEnd={presence.onAnimationEnd}
    >
      {body}
    </div>
  );
}
