// The waiting page of an account under review or disabled. An account under
// review polls a signed-in endpoint, which refuses it until an operator lets
// it in; the first success reloads the client. A disabled account asks nothing.
import { useCallback, useEffect, useState } from 'react';
import { Trans } from '@lingui/react/macro';
import { RefreshCw } from 'lucide-react';
import { cx } from '../shell/ui/index.ts';
import { logger } from '../core/logger.ts';
import { logout } from '../core/auth/index.ts';
import { AuthHeading, AuthNotice, AuthShell, authStyles } from './AuthLayout.tsx';
import { isAccountApproved } from '../core/auth/index.ts';

const log = logger('PendingVerification');

export const REVIEW_POLL_MS = 15_000;

/** Page-level actions, replaceable in tests. */
export const waitingPageActions = {
  reload: () => window.location.reload(),
};

export interface PendingVerificationPageProps {
  reason?: string;
  underage?: boolean;
}

const approved = isAccountApproved;

export default function PendingVerificationPage({ reason = 'pending_verification', underage = false }: PendingVerificationPageProps) {
  const disabled = reason === 'account_disabled';
  const [checking, setChecking] = useState(false);

  const letIn = useCallback(() => {
    log.info('Admin review approved — reloading');
    waitingPageActions.reload();
  }, []);

  useEffect(() => {
    if (disabled) return;
    let live = true;
    const timer = setInterval(() => {
      void approved().then((ok) => {
        if (ok && live) letIn();
      });
    }, REVIEW_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [disabled, letIn]);

  const checkAgain = async () => {
    if (checking) return;
    setChecking(true);
    try {
      if (await approved()) letIn();
    } finally {
      setChecking(false);
    }
  };

  return (
    <AuthShell pinPalette={false}>
      <AuthHeading title={disabled ? <Trans>Account disabled.</Trans> : <Trans>Under review.</Trans>}>
        {disabled && underage ? (
          <Trans>
            Velmor is for people aged 13 and over, and the birth year on this account is under that. If you entered the wrong
            year, contact support and we'll sort it out.
          </Trans>
        ) : disabled ? (
          <Trans>
            Your account was disabled after activity our systems flagged. If that looks wrong to you, contact support and we'll
            take another look.
          </Trans>
        ) : (
          <Trans>Someone on our team is looking over your account. You'll get in as soon as it's approved.</Trans>
        )}
      </AuthHeading>
      <div className={authStyles.stack}>
        {disabled ? (
          <AuthNotice tone="error">
            <Trans>Contact support if you need help with your account.</Trans>
          </AuthNotice>
        ) : (
          <AuthNotice tone="warning">
            <Trans>This usually doesn't take long. We check every 15 seconds and will let you straight in.</Trans>
          </AuthNotice>
        )}
        <div className={authStyles.buttons}>
          {reason === 'pending_verification' ? (
            <button type="button" className={authStyles.secondary} onClick={checkAgain} disabled={checking}>
              <RefreshCw size={16} aria-hidden="true" className={cx(checking && 'au-spin')} />
              {checking ? <Trans>Checking…</Trans> : <Trans>Check again</Trans>}
            </button>
          ) : null}
          <button type="button" className={authStyles.primary} onClick={() => void logout()}>
            <Trans>Sign out</Trans>
          </button>
        </div>
      </div>
    </AuthShell>
  );
}
