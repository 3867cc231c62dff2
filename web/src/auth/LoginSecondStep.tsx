// The second step of signing in to an account protected by an authenticator
// app: a six-digit code, or one of the saved backup codes.
import { useState, type FormEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { cx, showErrorToast, showSuccessToast } from '../shell/ui/index.ts';
import { logger } from '../core/logger.ts';
import { completeMFALogin, type PendingDeletion } from '../core/auth/index.ts';
import { authStyles, BusyLabel } from './AuthLayout.tsx';
import { isSecondStepCode, typeAuthenticatorCode, typeBackupCode } from './formRules.ts';

const log = logger('Login');

/** The refusals after which trying again at once cannot help. */
export const TOO_MANY_ATTEMPTS: ReadonlySet<string> = new Set(['ACCOUNT_LOCKED', 'RATE_LIMIT_EXCEEDED']);

export interface Credentials {
  email: string;
  password: string;
}

export interface LoginSecondStepProps {
  /** The e-mail and password of the first step, kept in page memory only. */
  credentials: Credentials | null;
  onLeave: () => void;
  onPendingDeletion: (pending: PendingDeletion) => void;
}

export function LoginSecondStep({ credentials, onLeave, onPendingDeletion }: LoginSecondStepProps) {
  const { t } = useLingui();
  const [backup, setBackup] = useState(false);
  const [code, setCode] = useState('');
  const [touched, setTouched] = useState(false);
  const [busy, setBusy] = useState(false);
  const valid = isSecondStepCode(code);
  const showError = touched && code !== '' && !valid;

  const switchMode = () => {
    setBackup((on) => !on);
    setCode('');
    setTouched(false);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!valid) {
      setTouched(true);
      return;
    }
    if (!credentials) {
      showErrorToast(t`Session expired. Please log in again.`);
      onLeave();
      return;
    }
    setBusy(true);
    try {
      const result = await completeMFALogin(credentials.email, credentials.password, '', code.trim());
      if (result === true) showSuccessToast(t`Signed in.`);
      else if (typeof result === 'object' && result && 'accountPendingDeletion' in result) onPendingDeletion(result);
      else showErrorToast(t`Failed to complete login. Please try again.`);
    } catch (error) {
      log.error('[2FA] Error:', error);
      const failure = error as { code?: unknown; message?: unknown };
      const message = typeof failure?.message === 'string' ? failure.message : '';
      if (typeof failure?.code === 'string' && TOO_MANY_ATTEMPTS.has(failure.code)) {
        showErrorToast(t`Too many attempts. Please try again later.`);
      } else if (message.includes('Invalid') || message.includes('invalid')) {
        showErrorToast(t`Invalid authenticator code. Please try again.`);
      } else if (message.includes('expired')) {
        showErrorToast(t`Verification code expired. Please try logging in again.`);
        onLeave();
      } else {
        const detail = message || t`Unknown error`;
        showErrorToast(t`2FA verification failed: ${detail}`);
      }
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className={authStyles.form} onSubmit={submit} noValidate>
      <div className="au-heading au-step-head">
        <h2>
          <Trans>Two-factor authentication</Trans>
        </h2>
        <p>
          {backup ? (
            <Trans>Enter one of your saved backup codes to finish signing in.</Trans>
          ) : (
            <Trans>One more step to finish signing in.</Trans>
          )}
        </p>
      </div>
      <div className={authStyles.row}>
        <label className={authStyles.label} htmlFor="login-totp">
          {backup ? <Trans>Backup code</Trans> : <Trans>Authenticator code</Trans>}
        </label>
        <input
          id="login-totp"
          className={cx(authStyles.input, backup && 'au-mono', showError && 'k-field-error')}
          value={code}
          onChange={(event) => {
            setCode(backup ? typeBackupCode(event.target.value) : typeAuthenticatorCode(event.target.value));
            setTouched(false);
          }}
          onBlur={() => setTouched(true)}
          placeholder={backup ? 'XXXXXXXX-XXXXXXXX' : '000000'}
          maxLength={backup ? 17 : 6}
          inputMode={backup ? 'text' : 'numeric'}
          autoComplete="one-time-code"
          autoCapitalize="characters"
          spellCheck={false}
          aria-invalid={showError}
          aria-describedby="login-totp-hint"
          autoFocus
        />
        <span id="login-totp-hint" className={cx(authStyles.hint, showError && 'au-hint-error')}>
          {showError ? (
            <Trans>Enter a 6-digit code or a backup code</Trans>
          ) : backup ? (
            <Trans>Each backup code works once.</Trans>
          ) : (
            <Trans>Enter the 6-digit code from your authenticator app.</Trans>
          )}
        </span>
      </div>
      <button type="button" className={cx(authStyles.link, 'au-start')} onClick={switchMode}>
        {backup ? <Trans>Use your authenticator app instead</Trans> : <Trans>Lost your authenticator? Use a backup code</Trans>}
      </button>
      <div className={authStyles.buttons}>
        <button type="button" className={authStyles.secondary} onClick={onLeave} disabled={busy}>
          <Trans>Back</Trans>
        </button>
        <button type="submit" className={authStyles.primary} disabled={busy || !valid}>
          <BusyLabel busy={busy} busyText={<Trans>Verifying...</Trans>}>
            <Trans>Verify</Trans>
          </BusyLabel>
        </button>
      </div>
    </form>
  );
}
