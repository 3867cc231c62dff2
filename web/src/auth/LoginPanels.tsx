// The sign-in page's two side views: the panel that offers a new verification
// e-mail to an account whose address is not confirmed yet, and the view that
// restores an account waiting for deletion.
import { useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Mail } from 'lucide-react';
import { showErrorToast, showSuccessToast } from '../shell/ui/index.ts';
import { logger } from '../core/logger.ts';
import { restoreAccount, type PendingDeletion } from '../core/auth/index.ts';
import { AuthHeading, AuthNotice, authStyles, BusyLabel } from './AuthLayout.tsx';
import { useCooldown } from './useCooldown.ts';
import { requestVerificationMail } from '../core/auth/index.ts';

const log = logger('Login');


export function VerificationPanel({ email }: { email: string }) {
  const { t } = useLingui();
  const [sending, setSending] = useState(false);
  const { remaining, start } = useCooldown();

  const resend = async () => {
    if (sending || remaining > 0) return;
    setSending(true);
    try {
      await requestVerificationMail(email);
      showSuccessToast(t`Verification email sent. Check your inbox.`);
      start();
    } catch (error) {
      log.error('Resend verification failed:', error);
      showErrorToast(t`Couldn't send verification email. Try again in a moment.`);
    } finally {
      setSending(false);
    }
  };

  return (
    <section className="au-panel" aria-labelledby="login-verify-title">
      <Mail size={20} aria-hidden="true" />
      <h2 id="login-verify-title">
        <Trans>Verify your email to continue</Trans>
      </h2>
      <p>
        <Trans>
          We sent a verification link to <strong>{email}</strong>.
        </Trans>{' '}
        <Trans>Click it to activate your account, then sign in.</Trans>
      </p>
      <button type="button" className={authStyles.secondary} onClick={resend} disabled={sending || remaining > 0}>
        {sending ? (
          <Trans>Sending...</Trans>
        ) : remaining > 0 ? (
          <Trans>Resend in {remaining}s</Trans>
        ) : (
          <Trans>Resend verification email</Trans>
        )}
      </button>
    </section>
  );
}

/** The deletion time in the user's locale; an unreadable time as it came. */
export function formatDeletionTime(text: string, locale?: string): string {
  const time = new Date(text);
  if (!text || Number.isNaN(time.getTime())) return text;
  return time.toLocaleString(locale, { year: 'numeric', month: 'long', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

export interface RestoreViewProps {
  pending: PendingDeletion;
  /** Back to the sign-in form. */
  onLeave: () => void;
}

export function RestoreView({ pending, onLeave }: RestoreViewProps) {
  const { t } = useLingui();
  const [busy, setBusy] = useState(false);
  const when = formatDeletionTime(pending.hardDeleteAt);

  const restore = async () => {
    if (busy) return;
    setBusy(true);
    try {
      if (await restoreAccount(pending.restoreToken)) {
        showSuccessToast(t`Account restored. Welcome back.`);
      } else {
        showSuccessToast(t`Account restored. Please sign in again.`);
        onLeave();
      }
    } catch (error) {
      showErrorToast((error instanceof Error && error.message) || t`Couldn't restore your account.`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className={authStyles.stack}>
      <AuthHeading title={<Trans>Your account is pending deletion</Trans>}>
        <Trans>It will be permanently deleted on {when}.</Trans>
      </AuthHeading>
      <AuthNotice tone="error">
        <Trans>
          Restore now to cancel the deletion and get back to your account. All your servers, friends, and messages are
          still waiting for you — nothing has been removed yet.
        </Trans>
      </AuthNotice>
      <div className={authStyles.buttons}>
        <button type="button" className={authStyles.secondary} onClick={onLeave} disabled={busy}>
          <Trans>Keep deletion</Trans>
        </button>
        <button type="button" className={authStyles.primary} onClick={restore} disabled={busy}>
          <BusyLabel busy={busy} busyText={<Trans>Restoring…</Trans>}>
            <Trans>Restore account</Trans>
          </BusyLabel>
        </button>
      </div>
    </div>
  );
}
