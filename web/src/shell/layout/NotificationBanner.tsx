// The strip above the main row while notifications are blocked.
import { Trans, useLingui } from '@lingui/react/macro';
import { BellOff, X } from 'lucide-react';
import { enablePushNotifications, openNotificationSettings } from '../../notifications/index.ts';
import { iconButton, showErrorToast, showSuccessToast } from '../ui/index.ts';
import { useNotificationBanner } from './useNotificationBanner.ts';

export function NotificationBanner() {
  const { showBanner, dismissBanner } = useNotificationBanner();
  const { t } = useLingui();
  if (!showBanner) return null;

  const enable = async () => {
    const permission = await enablePushNotifications().catch(() => 'unknown' as const);
    if (permission === 'granted') {
      dismissBanner();
      showSuccessToast(t`Notifications enabled!`);
      return;
    }
    const opened = await openNotificationSettings().catch(() => false);
    if (!opened) showErrorToast(t`Notification permission was denied.`);
  };

  return (
    <div className="notif-banner" data-testid="notification-banner">
      <BellOff size={16} aria-hidden="true" />
      <span className="notif-banner__text">
        <Trans>Notifications are blocked.</Trans>
        <span className="notif-banner__more">
          {' '}
          <Trans>Enable them in your notification settings.</Trans>
        </span>
      </span>
      <button type="button" className="notif-banner__enable" onClick={() => void enable()}>
        <Trans>Enable</Trans>
      </button>
      <button type="button" className={iconButton} aria-label={t`Dismiss`} onClick={dismissBanner}>
        <X size={14} aria-hidden="true" />
      </button>
    </div>
  );
}
