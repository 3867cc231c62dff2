// Confirming an e-mail address from the link of a verification mail, with a
// way to ask for a new link when this one does not work.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { useSnapshot } from 'valtio';
import { Trans, useLingui } from '@lingui/react/macro';
import { showErrorToast, showSuccessToast } from '../shell/ui/index.ts';
import { logger } from '../core/logger.ts';
import { authState } from '../core/auth/index.ts';
import { AuthHeading, AuthNotice, AuthShell, authStyles, EmailField, SignInFooter, Spinner } from './AuthLayout.tsx';
import { useCooldown } from './useCooldown.ts';
import { requestVerificationMail, verifyEmail } from '../core/auth/index.ts';

const log = logger('VerifyEmail');

export const SIGNED_IN_REDIRECT_MS = 2000;
export const SIGNED_OUT_REDIRECT_MS = 3000;

type FailureKind = 'broken' | 'expired' | 'used' | 'other';
type Outcome = { state: 'verifying' } | { state: 'success' } | { state: 'error'; kind: FailureKind };

/** Which error text a failed verification shows, by the failure's message. */
export function verificationFailureKind(message: string): Exclude<FailureKind, 'broken'> {
  if (message.includes('expired')) return 'expired';
  if (message.includes('invalid') || message.includes('INVALID_TOKEN')) return 'used';
  return 'other';
}

function ResendForm() {
  const { t } = useLingui();
  const { user, isAuthenticated } = useSnapshot(authState);
  const knownEmail = isAuthenticated && user?.email ? user.email : '';
  const [typed, setTyped] = useState('');
  const [sending, setSending] = useState(false);
  const { remaining, start } = useCooldown();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const address = knownEmail || typed.trim();
    if (!address || sending || remaining > 0) return;
    setSending(true);
    try {
      await requestVerificationMail(address);
      showSuccessToast(t`If that address needs verifying, a new link is on its way.`);
      start();
    } catch (error) {
      log.error('Failed to resend verification:', error);
      showErrorToast(t`Couldn't send the email. Try again in a moment.`);
    } finally {
      setSending(false);
    }
  };

  return (
    <form className={authStyles.form} onSubmit={submit}>
      {knownEmail ? null : <EmailField id="verify-email" label={<Trans>Your email</Trans>} value={typed} onChange={setTyped} />}
      <button type="submit" className={authStyles.secondary} disabled={sending || remaining > 0}>
        {sending ? (
          <Trans>Sending…</Trans>
        ) : remaining > 0 ? (
          <Trans>Send a new link ({remaining}s)</Trans>
        ) : (
          <Trans>Send a new link</Trans>
        )}
      </button>
      {isAuthenticated ? (
        <Link className={authStyles.link} to="/">
          <Trans>Back to the app</Trans>
        </Link>
      ) : (
        <Link className={authStyles.link} to="/login">
          <Trans>Back to sign in</Trans>
        </Link>
      )}
    </form>
  );
}

function ErrorText({ kind }: { kind: FailureKind }) {
  switch (kind) {
    case 'broken':
      return <Trans>This verification link is broken. Try clicking the link from your email again.</Trans>;
    case 'expired':
      return <Trans>This link has expired. Links are good for a short while — send yourself a new one.</Trans>;
    case 'used':
      return <Trans>This link has already been used, or it isn't valid. If you've already verified, just sign in.</Trans>;
    default:
      return <Trans>Something went wrong on our end. Send a new link, or try again in a minute.</Trans>;
  }
}

export default function VerifyEmail() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const token = params.get('token');
  const { isAuthenticated } = useSnapshot(authState);
  const [outcome, setOutcome] = useState<Outcome>(() => (token ? { state: 'verifying' } : { state: 'error', kind: 'broken' }));
  const started = useRef(false);

  // Once per page: a link is used up by its first verification.
  useEffect(() => {
    if (started.current || !token) return;
    started.current = true;
    void (async () => {
      try {
        await verifyEmail(token);
        authState.emailVerified = true;
        setOutcome({ state: 'success' });
        showSuccessToast(t`Email verified successfully!`);
      } catch (error) {
        log.error('Email verification failed:', error);
        setOutcome({ state: 'error', kind: verificationFailureKind(error instanceof Error ? error.message : '') });
      }
    })();
  }, [token, t]);

  const verified = outcome.state === 'success';
  useEffect(() => {
    if (!verified) return;
    const timer = authState.isAuthenticated
      ? setTimeout(() => navigate('/', { replace: true }), SIGNED_IN_REDIRECT_MS)
      : setTimeout(
          () => navigate('/login', { replace: true, state: { successMessage: t`Email verified! Please log in.` } }),
          SIGNED_OUT_REDIRECT_MS,
        );
    return () => clearTimeout(timer);
  }, [verified, navigate, t]);

  if (outcome.state === 'verifying') {
    return (
      <AuthShell>
        <AuthHeading title={<Trans>One moment.</Trans>}>
          <Trans>Checking your verification link.</Trans>
        </AuthHeading>
        <AuthNotice tone="info" icon={<Spinner />}>
          <Trans>This usually takes a second.</Trans>
        </AuthNotice>
      </AuthShell>
    );
  }

  if (outcome.state === 'success') {
    return (
      <AuthShell footerSlot={isAuthenticated ? null : <SignInFooter prompt={<Trans>Already verified?</Trans>} />}>
        <AuthHeading title={<Trans>You're verified.</Trans>}>
          {isAuthenticated ? (
            <Trans>Your email is confirmed. Taking you back to the app.</Trans>
          ) : (
            <Trans>Your email is confirmed. Sign in and you're all set.</Trans>
          )}
        </AuthHeading>
        <div className={authStyles.stack}>
          <AuthNotice tone="success">
            {isAuthenticated ? <Trans>Redirecting you to the app.</Trans> : <Trans>Redirecting you to sign in.</Trans>}
          </AuthNotice>
          {isAuthenticated ? null : (
            <Link className={authStyles.link} to="/login">
              <Trans>Go to sign in</Trans>
            </Link>
          )}
        </div>
      </AuthShell>
    );
  }

  return (
    <AuthShell footerSlot={isAuthenticated ? null : <SignInFooter prompt={<Trans>Already verified?</Trans>} />}>
      <AuthHeading title={<Trans>That link didn't work.</Trans>} />
      <div className={authStyles.stack}>
        <AuthNotice tone="error">
          <ErrorText kind={outcome.kind} />
        </AuthNotice>
        <ResendForm />
      </div>
    </AuthShell>
  );
}
