// The sign-in page: e-mail and password, then the second step, the panel for
// an unconfirmed address or the restore view of an account awaiting deletion;
// a signed-in user is sent on to the return path.
import { useEffect, useMemo, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { useForm } from 'react-hook-form';
import { zodResolver } from '@hookform/resolvers/zod';
import { z } from 'zod';
import { Trans, useLingui } from '@lingui/react/macro';
import { ArrowRight, ShieldCheck } from 'lucide-react';
import { consumeUnderageSignout, cx, showSuccessToast } from '../shell/ui/index.ts';
import { BackendStatusBanner } from './BackendStatusBanner.tsx';
import { login, resetError, type PendingDeletion } from '../core/auth/index.ts';
import { authState } from '../core/auth/index.ts';
import { getDeviceFingerprint } from '../core/auth/index.ts';
import { AuthArt } from './AuthArt.tsx';
import { AuthHeading, AuthNotice, AuthShell, authStyles, BusyLabel, FieldError } from './AuthLayout.tsx';
import { EMAIL_SHAPE } from './formRules.ts';
import { LoginSecondStep, TOO_MANY_ATTEMPTS, type Credentials } from './LoginSecondStep.tsx';
import { RestoreView, VerificationPanel } from './LoginPanels.tsx';
import { carryReturnPath, signInReturnPath, stateReturnPath, stateSuccessMessage } from './returnPath.ts';

type View = 'form' | 'second-step' | 'restore';

interface Message {
  tone: 'error' | 'success';
  text: string;
}

function LoginArt() {
  return (
    <AuthArt
      scene="lights"
      kicker={<Trans>Est. 2025 · no ads, ever</Trans>}
      title={<Trans>Where your people hang out.</Trans>}
      text={<Trans>Velmor keeps your friends, your communities and your voice chats together in one calm, ad-free place.</Trans>}
    />
  );
}

export default function Login() {
  const { t } = useLingui();
  const location = useLocation();
  const navigate = useNavigate();
  const { isAuthenticated } = useSnapshot(authState);
  const returnPath = signInReturnPath(location.search, location.state);

  const [view, setView] = useState<View>('form');
  // What the page opens with: the under-age sign-out notice (read once, which
  // clears it) or the success message another page left in the navigation state.
  const [message, setMessage] = useState<Message | null>(() => {
    if (consumeUnderageSignout()) {
      return {
        tone: 'error',
        text: t`Velmor is for people aged 13 and over, so your account has been disabled. If you entered the wrong year, contact support.`,
      };
    }
    const success = stateSuccessMessage(location.state);
    return success ? { tone: 'success', text: success } : null;
  });
  const [unverifiedEmail, setUnverifiedEmail] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingDeletion | null>(null);
  const [credentials, setCredentials] = useState<Credentials | null>(null);
  const [busy, setBusy] = useState(false);

  const schema = useMemo(
    () =>
      z.object({
        email: z.string().trim().min(1, t`Email is required`).regex(EMAIL_SHAPE, t`Invalid email address`),
        password: z.string().min(1, t`Password is required`),
      }),
    [t],
  );
  const {
    register,
    handleSubmit,
    formState: { errors },
  } = useForm<z.infer<typeof schema>>({ resolver: zodResolver(schema), defaultValues: { email: '', password: '' } });

  useEffect(() => {
    resetError();
    void getDeviceFingerprint();
  }, []);

  // The success message shows once: it leaves the history entry, the return path stays.
  const hasSuccessMessage = stateSuccessMessage(location.state) !== null;
  useEffect(() => {
    if (!hasSuccessMessage) return;
    const keep = stateReturnPath(location.state);
    navigate(location.pathname + location.search + location.hash, { replace: true, state: keep ? { returnUrl: keep } : null });
  }, [hasSuccessMessage, location, navigate]);

  useEffect(() => {
    if (isAuthenticated) navigate(returnPath, { replace: true });
  }, [isAuthenticated, navigate, returnPath]);

  const leaveSideView = () => {
    setCredentials(null);
    setPending(null);
    setView('form');
  };

  const showRestore = (deletion: PendingDeletion) => {
    setCredentials(null);
    setPending(deletion);
    setView('restore');
  };

  const onSubmit = handleSubmit(async ({ email, password }) => {
    if (busy) return;
    setMessage(null);
    setUnverifiedEmail(null);
    setBusy(true);
    try {
      const result = await login(email, password);
      if (result === true) {
        showSuccessToast(t`Signed in.`);
      } else if (result === false) {
        setMessage({ tone: 'error', text: t`Login failed. Please check your credentials.` });
      } else if ('accountPendingDeletion' in result) {
        showRestore(result);
      } else if ('emailNotVerified' in result) {
        setUnverifiedEmail(result.email);
      } else if ('requires2FA' in result) {
        setCredentials({ email, password });
        setView('second-step');
      } else if (TOO_MANY_ATTEMPTS.has(result.errorCode)) {
        setMessage({ tone: 'error', text: t`Too many attempts. Please try again later.` });
      } else {
        setMessage({ tone: 'error', text: result.message || t`Login failed. Please check your credentials.` });
      }
    } catch (error) {
      setMessage({ tone: 'error', text: (error instanceof Error && error.message) || t`An error occurred during login.` });
    } finally {
      setBusy(false);
    }
  });

  const oauth = returnPath.startsWith('/oauth2/');
  const footer =
    view === 'form' ? (
      <>
        <Trans>No account yet?</Trans>{' '}
        <Link className={authStyles.link} to="/register" state={carryReturnPath(returnPath)}>
          <Trans>Create one</Trans>
        </Link>
      </>
    ) : null;

  return (
    <AuthShell art={<LoginArt />} footerSlot={footer}>
      {view === 'second-step' ? (
        <AuthHeading title={<Trans>Verify it's you.</Trans>}>
          <Trans>Pop open your authenticator app and grab the code.</Trans>
        </AuthHeading>
      ) : view === 'form' ? (
        <div className="au-heading">
          <h1>
            <Trans>Welcome back.</Trans>
          </h1>
          <p>{oauth ? <Trans>Sign in to authorize this application.</Trans> : <Trans>The lights are on and your people are here.</Trans>}</p>
          {oauth ? (
            <span className="au-chip">
              <ShieldCheck size={14} aria-hidden="true" />
              <Trans>Redirected from an OAuth application</Trans>
            </span>
          ) : null}
        </div>
      ) : null}
      <div className={authStyles.stack}>
        <BackendStatusBanner />
        {message ? <AuthNotice tone={message.tone}>{message.text}</AuthNotice> : null}
        {view === 'restore' && pending ? (
          <RestoreView pending={pending} onLeave={leaveSideView} />
        ) : view === 'second-step' ? (
          <LoginSecondStep credentials={credentials} onLeave={leaveSideView} onPendingDeletion={showRestore} />
        ) : (
          <>
            <form className={authStyles.form} onSubmit={onSubmit} noValidate>
              <div className={authStyles.row}>
                <label className={authStyles.label} htmlFor="login-email">
                  <Trans>Email</Trans>
                </label>
                <input
                  id="login-email"
                  type="email"
                  autoComplete="email"
                  placeholder="you@example.com"
                  className={cx(authStyles.input, errors.email && 'k-field-error')}
                  aria-invalid={!!errors.email}
                  {...register('email')}
                />
                <FieldError>{errors.email?.message}</FieldError>
              </div>
              <div className={authStyles.row}>
                <div className={authStyles.labelRow}>
                  <label className={authStyles.label} htmlFor="login-password">
                    <Trans>Password</Trans>
                  </label>
                  <Link className={cx(authStyles.link, authStyles.hint)} to="/forgot-password">
                    <Trans>Forgot it?</Trans>
                  </Link>
                </div>
                <input
                  id="login-password"
                  type="password"
                  autoComplete="current-password"
                  placeholder="•••••••"
                  className={cx(authStyles.input, errors.password && 'k-field-error')}
                  aria-invalid={!!errors.password}
                  {...register('password')}
                />
                <FieldError>{errors.password?.message}</FieldError>
              </div>
              <button type="submit" className={authStyles.primary} disabled={busy}>
                <BusyLabel busy={busy} busyText={<Trans>Signing in…</Trans>}>
                  <Trans>Sign in</Trans>
                  <ArrowRight size={16} aria-hidden="true" />
                </BusyLabel>
              </button>
            </form>
            {unverifiedEmail ? <VerificationPanel email={unverifiedEmail} /> : null}
          </>
        )}
      </div>
    </AuthShell>
  );
}
