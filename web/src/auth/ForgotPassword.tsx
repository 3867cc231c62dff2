// The request for a password-reset link.
import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { showErrorToast, showSuccessToast } from '../shell/ui/index.ts';
import { logger } from '../core/logger.ts';
import { AuthHeading, AuthNotice, AuthShell, authStyles, BusyLabel, EmailField, SignInFooter } from './AuthLayout.tsx';
import { requestPasswordReset } from '../core/auth/index.ts';

const log = logger('ForgotPassword');

export default function ForgotPassword() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const [email, setEmail] = useState('');
  const [busy, setBusy] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const address = email.trim();
    setBusy(true);
    try {
      await requestPasswordReset(address);
      showSuccessToast(t`Password reset link sent to your email`);
      setSentTo(address);
    } catch (error) {
      log.error('Password recovery error:', error);
      showErrorToast((error instanceof Error && error.message) || t`Failed to send password reset link`);
    } finally {
      setBusy(false);
    }
  };

  if (sentTo !== null) {
    return (
      <AuthShell>
        <AuthHeading title={<Trans>Check your inbox.</Trans>}>
          <Trans>We sent a reset link to your email. Click it to pick a new password.</Trans>
        </AuthHeading>
        <div className={authStyles.stack}>
          <AuthNotice tone="success" title={<Trans>Reset link sent</Trans>}>
            <Trans>
              We sent it to <strong>{sentTo}</strong>.
            </Trans>{' '}
            <Trans>Check spam if you don't see it.</Trans>
          </AuthNotice>
          <button type="button" className={authStyles.primary} onClick={() => navigate('/login')}>
            <Trans>Back to sign in</Trans>
          </button>
        </div>
      </AuthShell>
    );
  }

  const footer = <SignInFooter prompt={<Trans>Found it?</Trans>} />;

  return (
    <AuthShell footerSlot={footer}>
      <AuthHeading title={<Trans>Lost the key?</Trans>}>
        <Trans>Happens to everyone. Drop your email and we'll send you a reset link.</Trans>
      </AuthHeading>
      <form className={authStyles.form} onSubmit={submit}>
        <EmailField id="forgot-email" label={<Trans>Email</Trans>} value={email} onChange={setEmail} required />
        <button type="submit" className={authStyles.primary} disabled={busy}>
          <BusyLabel busy={busy} busyText={<Trans>Sending…</Trans>}>
            <Trans>Send reset link</Trans>
          </BusyLabel>
        </button>
      </form>
    </AuthShell>
  );
}
