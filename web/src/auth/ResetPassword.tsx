// Choosing a new password from the link of a reset mail. Every session of the
// account ends with the reset, so a user signed in here is signed out too.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { Eye, EyeOff } from 'lucide-react';
import { cx, iconButton, showErrorToast, showSuccessToast } from '../shell/ui/index.ts';
import { logger } from '../core/logger.ts';
import { authState } from '../core/auth/index.ts';
import { logout } from '../core/auth/index.ts';
import { AuthHeading, AuthNotice, AuthShell, authStyles, BusyLabel, FieldError, SignInFooter } from './AuthLayout.tsx';
import { MIN_PASSWORD_LENGTH } from './formRules.ts';
import { resetPassword } from '../core/auth/index.ts';

const log = logger('ResetPassword');

export const SIGN_OUT_DELAY_MS = 3000;

export default function ResetPassword() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const token = params.get('token');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState<{ signedIn: boolean } | null>(null);
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    if (token) return;
    showErrorToast(t`Invalid reset link. Please request a new one.`);
    navigate('/forgot-password', { replace: true });
  }, [token, navigate, t]);

  useEffect(() => () => clearTimeout(leaveTimer.current), []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !token) return;
    if (password.length < MIN_PASSWORD_LENGTH) {
      showErrorToast(t`Password must be at least 8 characters`);
      return;
    }
    if (password !== confirm) {
      showErrorToast(t`Passwords do not match`);
      return;
    }
    setBusy(true);
    try {
      await resetPassword(token, password);
      const signedIn = authState.isAuthenticated;
      setDone({ signedIn });
      showSuccessToast(t`Password has been reset successfully`);
      leaveTimer.current = setTimeout(() => {
        void (async () => {
          if (authState.isAuthenticated) await logout();
          navigate('/login', { replace: true });
        })();
      }, SIGN_OUT_DELAY_MS);
    } catch (error) {
      log.error('Password reset error:', error);
      showErrorToast((error instanceof Error && error.message) || t`Failed to reset password`);
    } finally {
      setBusy(false);
    }
  };

  if (!token) return <AuthShell />;

  if (done) {
    return (
      <AuthShell>
        <AuthHeading title={<Trans>All set.</Trans>}>
          <Trans>Your password has been reset.</Trans>
        </AuthHeading>
        <AuthNotice tone="success">
          {done.signedIn ? (
            <Trans>You will be logged out and redirected to login.</Trans>
          ) : (
            <Trans>You will be redirected to login shortly.</Trans>
          )}
        </AuthNotice>
      </AuthShell>
    );
  }

  const mismatch = confirm !== '' && confirm !== password;
  const footer = <SignInFooter prompt={<Trans>Remember your password?</Trans>} />;

  return (
    <AuthShell footerSlot={footer}>
      <AuthHeading title={<Trans>New password.</Trans>}>
        <Trans>Pick something you haven't used anywhere else.</Trans>
      </AuthHeading>
      <form className={authStyles.form} onSubmit={submit} noValidate>
        <div className={authStyles.row}>
          <label className={authStyles.label} htmlFor="reset-password">
            <Trans>New password</Trans>
          </label>
          <div className={authStyles.inputWrap}>
            <input
              id="reset-password"
              type={shown ? 'text' : 'password'}
              className={authStyles.input}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              placeholder={t`At least 8 characters`}
              minLength={MIN_PASSWORD_LENGTH}
              autoComplete="new-password"
              required
            />
            <button
              type="button"
              className={cx(iconButton, 'au-input-toggle')}
              aria-label={shown ? t`Hide password` : t`Show password`}
              aria-pressed={shown}
              onClick={() => setShown((on) => !on)}
            >
              {shown ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
            </button>
          </div>
        </div>
        <div className={authStyles.row}>
          <label className={authStyles.label} htmlFor="reset-confirm">
            <Trans>Confirm password</Trans>
          </label>
          <input
            id="reset-confirm"
            type={shown ? 'text' : 'password'}
            className={cx(authStyles.input, mismatch && 'k-field-error')}
            value={confirm}
            onChange={(event) => setConfirm(event.target.value)}
            placeholder={t`Type it again`}
            autoComplete="new-password"
            required
          />
          <FieldError>{mismatch ? <Trans>These don't match yet.</Trans> : null}</FieldError>
        </div>
        <button type="submit" className={authStyles.primary} disabled={busy}>
          <BusyLabel busy={busy} busyText={<Trans>Resetting…</Trans>}>
            <Trans>Reset password</Trans>
          </BusyLabel>
        </button>
      </form>
    </AuthShell>
  );
}
