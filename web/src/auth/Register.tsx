// The registration page: the account's fields with live username and e-mail
// checks, the captcha when the back end asks for one, and the hand-over to the
// return path (signed in at once) or to the sign-in page.
import { useEffect, useRef, useState, type ChangeEvent, type FormEvent, type MouseEvent } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { plural } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { AlertCircle, ArrowRight, Check, CircleAlert, X } from 'lucide-react';
import { cx } from '../shell/ui/index.ts';
import { openExternalUrl, TERMS_URL } from '../core/backend/index.ts';
import { BackendStatusBanner } from './BackendStatusBanner.tsx';
import { logger } from '../core/logger.ts';
import { register, resetError } from '../core/auth/index.ts';
import { getDeviceFingerprint } from '../core/auth/index.ts';
import { getUserByUsername } from '../core/auth/index.ts';
import { AuthArt } from './AuthArt.tsx';
import { AuthHeading, AuthNotice, AuthShell, authStyles, BusyLabel, FieldMark, SignInFooter, Spinner } from './AuthLayout.tsx';
import { CaptchaGate, type CaptchaGateHandle } from './CaptchaGate.tsx';
import { checkEmail } from './emailCheck.ts';
import {
  DISPLAY_NAME_MAX,
  DISPLAY_NAME_MIN,
  passwordStrength,
  registrationError,
  sanitizeUsername,
  typeBirthYear,
  USERNAME_MAX,
  USERNAME_MIN,
} from './formRules.ts';
import { carryReturnPath, stateReturnPath } from './returnPath.ts';

const log = logger('Register');

export const USERNAME_CHECK_DELAY_MS = 500;
export const EMAIL_CHECK_DELAY_MS = 400;

type UsernameStatus = 'idle' | 'checking' | 'available' | 'taken' | 'error';
type EmailStatus = 'idle' | 'valid' | 'invalid';

interface Fields {
  fullName: string;
  username: string;
  email: string;
  password: string;
  birthYear: string;
}

function RegisterArt() {
  return (
    <AuthArt
      scene="couch"
      kicker={<Trans>Snacks optional · no ads, ever</Trans>}
      title={<Trans>Pull up a seat.</Trans>}
      text={<Trans>Make an account, find your people and settle in — it takes about a minute.</Trans>}
    />
  );
}

function UsernameMark({ status }: { status: UsernameStatus }) {
  switch (status) {
    case 'checking':
      return (
        <FieldMark>
          <Spinner />
        </FieldMark>
      );
    case 'available':
      return (
        <FieldMark tone="ok">
          <Check size={16} aria-hidden="true" />
        </FieldMark>
      );
    case 'taken':
    case 'error':
      return (
        <FieldMark tone="bad">
          {status === 'taken' ? <X size={16} aria-hidden="true" /> : <AlertCircle size={16} aria-hidden="true" />}
        </FieldMark>
      );
    default:
      return null;
  }
}

export default function Register() {
  const { t } = useLingui();
  const location = useLocation();
  const navigate = useNavigate();
  const returnPath = stateReturnPath(location.state);
  const captcha = useRef<CaptchaGateHandle>(null);

  const [fields, setFields] = useState<Fields>({ fullName: '', username: '', email: '', password: '', birthYear: '' });
  const [terms, setTerms] = useState(false);
  // Each check remembers the text it is about; a check of an older text shows nothing.
  const [usernameCheck, setUsernameCheck] = useState<{ of: string; status: UsernameStatus; message: string } | null>(null);
  const [emailCheck, setEmailCheck] = useState<{ of: string; status: EmailStatus; message: string } | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  /** The e-mail field's text, for answers that arrive after it changed. */
  const emailField = useRef('');
  const username =
    usernameCheck && usernameCheck.of === fields.username && fields.username.length >= USERNAME_MIN
      ? usernameCheck
      : { status: 'idle' as const, message: '' };
  const email = emailCheck && emailCheck.of === fields.email ? emailCheck : { status: 'idle' as const, message: '' };

  useEffect(() => {
    resetError();
    void getDeviceFingerprint();
  }, []);

  useEffect(() => {
    const name = fields.username;
    if (name.length < USERNAME_MIN) return;
    let live = true;
    const timer = setTimeout(() => {
      setUsernameCheck({ of: name, status: 'checking', message: t`Checking availability...` });
      getUserByUsername(name)
        .then((found) => {
          if (!live) return;
          setUsernameCheck(
            found
              ? { of: name, status: 'taken', message: t`Username is already taken` }
              : { of: name, status: 'available', message: t`Username is available` },
          );
        })
        .catch(() => {
          if (live) setUsernameCheck({ of: name, status: 'error', message: t`Error checking availability` });
        });
    }, USERNAME_CHECK_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [fields.username, t]);

  useEffect(() => {
    const typed = fields.email;
    if (!typed.includes('@')) return;
    const timer = setTimeout(() => {
      void checkEmail(typed).then((verdict) => {
        if (emailField.current !== typed) return;
        setEmailCheck({ of: typed, status: verdict.valid ? 'valid' : 'invalid', message: verdict.valid ? '' : verdict.message });
      });
    }, EMAIL_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [fields.email]);

  const change = (field: keyof Fields, shape: (text: string) => string = (text) => text) => (event: ChangeEvent<HTMLInputElement>) => {
    const value = shape(event.target.value);
    setFields((current) => ({ ...current, [field]: value }));
    setFormError(null);
    resetError();
  };

  const onEmailChange = (event: ChangeEvent<HTMLInputElement>) => {
    emailField.current = event.target.value;
    change('email')(event);
  };

  const openTerms = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    openExternalUrl(TERMS_URL);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const local = registrationError({
      usernameTaken: username.status === 'taken',
      password: fields.password,
      birthYear: fields.birthYear,
      termsAccepted: terms,
    });
    if (local) {
      setFormError(local);
      return;
    }
    setBusy(true);
    try {
      const verdict = await checkEmail(fields.email);
      if (!verdict.valid) {
        setFormError(verdict.message);
        return;
      }
      if (captcha.current?.isRequired() && !captcha.current.getToken()) {
        setFormError(t`Please complete the captcha.`);
        return;
      }
      const result = await register(
        fields.email.trim(),
        fields.password,
        fields.fullName,
        fields.username,
        captcha.current?.getToken() ?? '',
        Number(fields.birthYear),
      );
      if (!result.success) {
        setFormError(result.error);
        captcha.current?.reset();
      } else if (result.autoLoggedIn) {
        navigate(returnPath ?? '/dashboard', { replace: true });
      } else {
        navigate('/login', {
          state: { successMessage: result.message || t`Account created successfully! Please login.`, ...carryReturnPath(returnPath ?? '/') },
        });
      }
    } catch (error) {
      log.error('Registration error:', error);
      setFormError(t`An unexpected error occurred. Please try again.`);
      captcha.current?.reset();
    } finally {
      setBusy(false);
    }
  };

  const strength = passwordStrength(fields.password);
  const footer = <SignInFooter prompt={<Trans>Been here before?</Trans>} state={carryReturnPath(returnPath ?? '/')} />;

  return (
    <AuthShell art={<RegisterArt />} footerSlot={footer}>
      <AuthHeading title={<Trans>Pick a corner.</Trans>}>
        <Trans>Everyone's welcome, but the couch is first-come-first-served.</Trans>
      </AuthHeading>
      <div className={authStyles.stack}>
        <BackendStatusBanner />
        <form className={authStyles.form} onSubmit={submit}>
          <div className={authStyles.row}>
            <label className={authStyles.label} htmlFor="register-fullname">
              <Trans>Display name</Trans>
            </label>
            <input
              id="register-fullname"
              className={authStyles.input}
              value={fields.fullName}
              onChange={change('fullName')}
              placeholder={t`What should we call you?`}
              autoComplete="nickname"
              required
              minLength={DISPLAY_NAME_MIN}
              maxLength={DISPLAY_NAME_MAX}
            />
          </div>
          <div className={authStyles.row}>
            <label className={authStyles.label} htmlFor="register-username">
              <Trans>Username</Trans>
            </label>
            <div className={authStyles.inputWrap}>
              <input
                id="register-username"
                className={cx(authStyles.input, username.status === 'taken' && 'k-field-error')}
                value={fields.username}
                onChange={change('username', sanitizeUsername)}
                placeholder="pick-a-handle"
                autoComplete="username"
                autoCapitalize="none"
                spellCheck={false}
                required
                minLength={USERNAME_MIN}
                maxLength={USERNAME_MAX}
                aria-describedby="register-username-status"
              />
              <UsernameMark status={username.status} />
            </div>
            <span
              id="register-username-status"
              className={cx(
                authStyles.hint,
                username.status === 'available' && 'au-hint-success',
                (username.status === 'taken' || username.status === 'error') && 'au-hint-error',
              )}
              aria-live="polite"
            >
              {username.message}
            </span>
          </div>
          <div className={authStyles.row}>
            <label className={authStyles.label} htmlFor="register-email">
              <Trans>Email</Trans>
            </label>
            <div className={authStyles.inputWrap}>
              <input
                id="register-email"
                type="email"
                className={cx(authStyles.input, email.status === 'invalid' && 'k-field-error')}
                value={fields.email}
                onChange={onEmailChange}
                placeholder="you@example.com"
                autoComplete="email"
                required
                aria-invalid={email.status === 'invalid'}
              />
              {email.status === 'idle' ? null : (
                <FieldMark tone={email.status === 'valid' ? 'ok' : 'bad'}>
                  {email.status === 'valid' ? <Check size={16} aria-hidden="true" /> : <CircleAlert size={16} aria-hidden="true" />}
                </FieldMark>
              )}
            </div>
            {email.status === 'invalid' ? (
              <span className={cx(authStyles.hint, 'au-hint-error')} role="alert">
                {email.message}
              </span>
            ) : null}
          </div>
          <div className={authStyles.row}>
            <label className={authStyles.label} htmlFor="register-password">
              <Trans>Password</Trans>
            </label>
            <input
              id="register-password"
              type="password"
              className={authStyles.input}
              value={fields.password}
              onChange={change('password')}
              placeholder="•••••••"
              autoComplete="new-password"
              required
            />
            <span
              className={cx(
                authStyles.hint,
                strength.kind === 'short' && 'au-hint-warning',
                strength.kind === 'enough' && 'au-hint-success',
              )}
            >
              {strength.kind === 'empty'
                ? t`At least 8 characters`
                : strength.kind === 'short'
                  ? plural(strength.missing, { one: '# more character needed', other: '# more characters needed' })
                  : t`Strong enough`}
            </span>
          </div>
          <div className={authStyles.row}>
            <label className={authStyles.label} htmlFor="register-birth-year">
              <Trans>Year of birth</Trans>
            </label>
            <input
              id="register-birth-year"
              className={authStyles.input}
              value={fields.birthYear}
              onChange={change('birthYear', typeBirthYear)}
              inputMode="numeric"
              pattern="\d{4}"
              placeholder="YYYY"
              autoComplete="bday-year"
              required
            />
            <span className={authStyles.hint}>
              <Trans>Kept private. It confirms you're 13 or over and isn't shown on your profile.</Trans>
            </span>
          </div>
          <label className="au-check">
            <input type="checkbox" checked={terms} onChange={(event) => setTerms(event.target.checked)} />
            <span>
              <Trans>
                I agree to the{' '}
                <a className={authStyles.link} href={TERMS_URL} target="_blank" rel="noopener noreferrer" onClick={openTerms}>
                  Terms of Service and Privacy Policy
                </a>
              </Trans>
            </span>
          </label>
          {formError ? <AuthNotice tone="error">{formError}</AuthNotice> : null}
          <CaptchaGate ref={captcha} />
          <button type="submit" className={authStyles.primary} disabled={busy}>
            <BusyLabel busy={busy} busyText={<Trans>Creating account…</Trans>}>
              <Trans>Create account</Trans>
              <ArrowRight size={16} aria-hidden="true" />
            </BusyLabel>
          </button>
        </form>
      </div>
    </AuthShell>
  );
}
