// The banner on public pages that offers the desktop app: never inside the
// app, nor within 24 hours of "Continue in browser". On desktop browsers it
// first tries once to open the app silently through a hidden frame.
import { useEffect, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { X } from 'lucide-react';
import { IS_WEB } from '../core/backend/index.ts';
import { buildSettings } from '../core/buildSettings.ts';
import { buttonPrimary, buttonSecondary, iconButton } from '../shell/ui/index.ts';
import { appAddress, deviceKind, openAddress, readDismissal, recordDismissal, SILENT_OPEN_MS, storeAddress } from './openInApp.ts';

export interface OpenInAppBannerProps {
  deepPath: string;
  downloadUrl?: string;
}

export function OpenInAppBanner({ deepPath, downloadUrl = buildSettings.downloadUrl }: OpenInAppBannerProps) {
  const { t } = useLingui();
  const [hidden, setHidden] = useState(() => !IS_WEB || readDismissal(Date.now()));
  const kind = deviceKind(navigator.userAgent);

  useEffect(() => {
    if (hidden || kind !== 'desktop') return;
    const frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.setAttribute('aria-hidden', 'true');
    frame.dataset.openInApp = '';
    frame.src = appAddress(deepPath);
    document.body.appendChild(frame);
    const timer = setTimeout(() => frame.remove(), SILENT_OPEN_MS);
    return () => {
      clearTimeout(timer);
      frame.remove();
    };
    // Tried once per page: a later change of the path does not try again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (hidden) return null;
  const phone = kind !== 'desktop';
  const storeLabel = kind === 'ios' ? t`Get on App Store` : kind === 'android' ? t`Get on Play Store` : t`Download`;
  return (
    <div role="region" aria-label={t`Open in Velmor desktop app`} className="inv-app-banner" data-testid="open-in-app">
      <div className="inv-app-banner__text">
        <strong>
          <Trans>Open this in the Velmor desktop app?</Trans>
        </strong>
        <span>
          <Trans>Faster, smoother, and uses ~90MB of RAM.</Trans>
        </span>
      </div>
      <a className={buttonPrimary} href={openAddress(kind, deepPath)} aria-label={phone ? t`Open in Velmor` : t`Open in desktop`}>
        <Trans>Open</Trans>
      </a>
      <a className={buttonSecondary} href={storeAddress(kind, downloadUrl)} target="_blank" rel="noopener noreferrer">
        {storeLabel}
      </a>
      <button
        type="button"
        className={iconButton}
        aria-label={t`Continue in browser`}
        onClick={() => {
          recordDismissal(Date.now());
          setHidden(true);
        }}
      >
        <X size={16} aria-hidden />
      </button>
    </div>
  );
}
