// The frame every sign-in page shares: the two-column screen with its
// illustration or the centred card, the logo, the heading, the notices and
// the form styles by name.
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { Trans } from '@lingui/react/macro';
import { AlertCircle, AlertTriangle, CheckCircle2, Info, Loader2 } from 'lucide-react';
import { buttonPrimary, cx, fieldLabel, textField } from '../shell/ui/index.ts';
import { usePinnedPalette } from './palettePin.ts';
import { VelmorLogo } from './VelmorLogo.tsx';
import './auth.css';

/** Class names of the sign-in forms. */
export const authStyles = {
  form: 'au-form',
  row: 'au-field-row',
  labelRow: 'au-label-row',
  label: fieldLabel,
  input: cx(textField, 'au-input'),
  inputWrap: 'au-input-wrap',
  hint: 'au-hint',
  primary: cx(buttonPrimary, 'au-submit'),
  secondary: cx('k-btn', 'au-secondary', 'au-submit'),
  link: 'au-link',
  buttons: 'au-buttons',
  stack: 'au-stack',
} as const;

export function Spinner({ size = 16 }: { size?: number }) {
  return <Loader2 size={size} className="au-spin" aria-hidden="true" />;
}

/** A button's label, or its busy label with a spinner while its request runs. */
export function BusyLabel({ busy, busyText, children }: { busy: boolean; busyText: ReactNode; children: ReactNode }) {
  return busy ? (
    <>
      <Spinner />
      {busyText}
    </>
  ) : (
    <>{children}</>
  );
}

/** A field's error line. */
export function FieldError({ children }: { children?: ReactNode }) {
  return children ? <span className="au-hint au-hint-error">{children}</span> : null;
}

/** The mark inside a field: a spinner while checking, a tick or a warning icon. */
export function FieldMark({ tone, children }: { tone?: 'ok' | 'bad'; children: ReactNode }) {
  return <span className={cx('au-input-mark', tone === 'ok' && 'au-input-mark-ok', tone === 'bad' && 'au-input-mark-bad')}>{children}</span>;
}

export interface EmailFieldProps {
  id: string;
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
  required?: boolean;
}

/** A labelled e-mail field of its own (the forms with more fields lay theirs out themselves). */
export function EmailField({ id, label, value, onChange, required = false }: EmailFieldProps) {
  return (
    <div className={authStyles.row}>
      <label className={authStyles.label} htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        type="email"
        className={authStyles.input}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder="you@example.com"
        autoComplete="email"
        required={required}
      />
    </div>
  );
}

/** A footer line that leads back to signing in. */
export function SignInFooter({ prompt, state }: { prompt: ReactNode; state?: unknown }) {
  return (
    <>
      {prompt}{' '}
      <Link className="au-link" to="/login" state={state}>
        <Trans>Sign in</Trans>
      </Link>
    </>
  );
}

function BottomLine() {
  return (
    <p className="au-bottom">
      <Trans>Velmor · where your people hang out</Trans>
    </p>
  );
}

export interface AuthShellProps {
  children?: ReactNode;
  footerSlot?: ReactNode;
  /** Shows the default palette in dark mode while the page is shown. */
  pinPalette?: boolean;
  width?: 440 | 560;
  /** The illustration column; without it the page is a centred card. */
  art?: ReactNode;
}

export function AuthShell({ children, footerSlot, pinPalette = true, width = 440, art }: AuthShellProps) {
  usePinnedPalette(pinPalette);
  if (art) {
    return (
      <div className="au-screen au-split">
        <div className="au-split-form">
          <Link to="/" className="au-logo-link">
            <VelmorLogo height={26} />
          </Link>
          <div className="au-split-body">
            {children}
            {footerSlot ? <div className="au-footer">{footerSlot}</div> : null}
          </div>
          <BottomLine />
        </div>
        <div className="au-art">{art}</div>
      </div>
    );
  }
  return (
    <div className="au-screen au-centre">
      <Link to="/" className="au-logo-link">
        <VelmorLogo height={30} />
      </Link>
      <main className="au-card" style={{ maxWidth: width }}>
        {children}
      </main>
      {footerSlot ? <div className="au-footer">{footerSlot}</div> : null}
      <BottomLine />
    </div>
  );
}

export function AuthHeading({ title, children }: { title: ReactNode; children?: ReactNode }) {
  return (
    <div className="au-heading">
      <h1>{title}</h1>
      {children ? <p>{children}</p> : null}
    </div>
  );
}

export type NoticeTone = 'success' | 'error' | 'warning' | 'info';

const NOTICE_ICONS = { error: AlertCircle, success: CheckCircle2, warning: AlertTriangle, info: Info };

export interface AuthNoticeProps {
  tone: NoticeTone;
  icon?: ReactNode;
  title?: ReactNode;
  children?: ReactNode;
}

export function AuthNotice({ tone, icon, title, children }: AuthNoticeProps) {
  const Icon = NOTICE_ICONS[tone];
  return (
    <div className={`au-notice au-notice-${tone}`} role={tone === 'error' ? 'alert' : 'status'}>
      <span className="au-notice-icon" aria-hidden="true">
        {icon ?? <Icon size={16} />}
      </span>
      <div className="au-notice-body">
        {title ? <p className="au-notice-title">{title}</p> : null}
        {children ? <div className="au-notice-text">{children}</div> : null}
      </div>
    </div>
  );
}
