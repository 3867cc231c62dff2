// The slim banner under the title bar while the connection is briefly lost
// (or for the whole loss during a working call), with a manual retry.
import { useEffect, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { AlertTriangle, RefreshCw, X } from 'lucide-react';
import { LAYERS } from '../styles/tokens.ts';
import { buttonSecondary, cx, iconButton, useHeldWhileLeaving, usePresence } from '../ui/index.ts';
import { shellSocket as socketService } from '../../core/realtime/index.ts';
import { useConnectionStatus } from './useConnectionStatus.ts';
import './connection.css';

const RETRY_LOCK_MS = 3000;
/** The banner's entry and exit in connection.css. */
const SLIDE_MS = 150;

export function ConnectionBanner({ isOnline }: { isOnline?: boolean }) {
  const status = useConnectionStatus(isOnline);
  const { t } = useLingui();
  const [dismissed, setDismissed] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const healthy = status.isOnline && status.socketConnected;

  // A dismissal lasts for one loss only.
  if (healthy && dismissed) setDismissed(false);

  useEffect(() => {
    if (!retrying) return;
    const timer = setTimeout(() => setRetrying(false), RETRY_LOCK_MS);
    return () => clearTimeout(timer);
  }, [retrying]);

  const retry = () => {
    setRetrying(true);
    socketService.refresh();
  };

  const visible = status.showBanner && !dismissed;
  const presence = usePresence(visible, SLIDE_MS);
  const socketDown = status.isOnline && !status.socketConnected;
  let text;
  if (!status.isOnline) text = <Trans>No internet connection</Trans>;
  else if (status.persistentFailure)
    text = (
      <>
        <Trans>Connection keeps dropping — attempt {status.attempts}</Trans>
        <small className="conn-banner__hint">
          <Trans>Usually a local network, firewall, VPN or ISP issue — though it could be on our side.</Trans>
        </small>
      </>
    );
  else text = <Trans>Reconnecting to Velmor...</Trans>;

  // A leaving element keeps what it showed.
  const body = useHeldWhileLeaving(
    <>
      <AlertTriangle size={18} aria-hidden="true" style={{ color: status.isOnline ? 'var(--warning)' : 'var(--danger)', flexShrink: 0 }} />
      <p className="conn-banner__text">{text}</p>
      {socketDown && (
        <button type="button" className={buttonSecondary} disabled={retrying} onClick={retry}>
          <RefreshCw size={14} aria-hidden="true" className={retrying ? 'conn-spin' : undefined} />
          <Trans>Retry</Trans>
        </button>
      )}
      <button type="button" className={iconButton} aria-label={t`Dismiss`} onClick={() => setDismissed(true)}>
        <X size={16} aria-hidden="true" />
      </button>
    </>,
    presence,
  );
  if (!presence.mounted) return null;
  return (
    <div
      className={cx('conn-banner', presence.leaving && 'conn-banner--leave')}
      role="alert"
      aria-live="assertive"
      data-testid="connection-banner"
      style={{ zIndex: LAYERS.connectionBanner }}
      onAnimationEnd={presence.onAnimationEnd}
    >
      {body}
    </div>
  );
}
