// Asks a signed-in user without a birth year on record for it. A year that
// makes the user younger than 13 is confirmed a second time, because saving it
// disables the account and signs the user out.
import { useState, type FormEvent } from 'react';
import { useSnapshot } from 'valtio';
import { Trans, useLingui } from '@lingui/react/macro';
import {
  buttonDanger,
  buttonPrimary,
  buttonSecondary,
  cx,
  fieldError,
  fieldHint,
  fieldLabel,
  isUnderage,
  markUnderageSignout,
  Modal,
  textField,
} from '../shell/ui/index.ts';
import { ApiError, apiErrorMessage } from '../core/backend/index.ts';
import { authState } from '../core/auth/index.ts';
import { isAcceptableBirthYear, typeBirthYear } from './formRules.ts';
import { forceLocalLogout } from '../core/auth/index.ts';
import './birthYearPrompt.css';
import { saveBirthYear } from '../core/auth/index.ts';

/** A refusal of the year because it makes the account under age. */
function isUnderageRefusal(error: unknown): boolean {
  return (
    error instanceof ApiError &&
    error.status === 403 &&
    typeof error.body === 'object' &&
    error.body !== null &&
    (error.body as { type?: unknown }).type === 'account_underage'
  );
}

export function BirthYearPrompt() {
  const { t } = useLingui();
  const { isAuthenticated, needsBirthYear } = useSnapshot(authState);
  const [dismissed, setDismissed] = useState(false);
  const [year, setYear] = useState('');
  const [confirming, setConfirming] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (!isAuthenticated || !needsBirthYear || dismissed) return null;

  const close = () => {
    if (!saving) setDismissed(true);
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (saving) return;
    const value = Number(year);
    if (!isAcceptableBirthYear(year)) {
      setError(t`Please enter the year you were born.`);
      return;
    }
    if (isUnderage(value) && !confirming) {
      setConfirming(true);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await saveBirthYear(value);
      authState.needsBirthYear = false;
    } catch (failure) {
      if (isUnderageRefusal(failure)) {
        markUnderageSignout();
        forceLocalLogout('account_underage');
      } else {
        setError(apiErrorMessage(failure, t`Couldn't save your birth year. Please try again.`));
      }
    } finally {
      setSaving(false);
    }
  };

  const body = confirming ? (
    <>
      <p className="byp-text">
        <Trans>
          Born in <strong>{year}</strong> means you're under 13. Velmor is for people aged 13 and over, so confirming this year
          will <strong>disable your account</strong>.
        </Trans>
      </p>
      {error ? <p className={fieldError}>{error}</p> : null}
    </>
  ) : (
    <>
      <p className="byp-text">
        <Trans>Velmor is for people aged 13 and over. Enter the year you were born to confirm your age.</Trans>
      </p>
      <form id="birth-year-prompt" className="byp-form" onSubmit={submit} noValidate>
        <label className={fieldLabel} htmlFor="birth-year-prompt-input">
          <Trans>Year of birth</Trans>
        </label>
        <input
          id="birth-year-prompt-input"
          className={cx(textField, error && 'k-field-error')}
          value={year}
          onChange={(event) => {
            setYear(typeBirthYear(event.target.value));
            setError(null);
          }}
          inputMode="numeric"
          placeholder="YYYY"
          autoComplete="bday-year"
          data-autofocus
        />
        {error ? (
          <p className={fieldError}>{error}</p>
        ) : (
          <p className={fieldHint}>
            <Trans>Kept private. It isn't shown on your profile.</Trans>
          </p>
        )}
      </form>
    </>
  );

  const footer = confirming ? (
    <>
      <button type="button" className={buttonSecondary} onClick={() => setConfirming(false)} disabled={saving}>
        <Trans>Change year</Trans>
      </button>
      <button type="button" className={buttonDanger} onClick={() => void submit()} disabled={saving}>
        <Trans>Confirm {year}</Trans>
      </button>
    </>
  ) : (
    <>
      <button type="button" className={buttonSecondary} onClick={close} disabled={saving}>
        <Trans>Not now</Trans>
      </button>
      <button type="submit" form="birth-year-prompt" className={buttonPrimary} disabled={saving}>
        <Trans>Confirm</Trans>
      </button>
    </>
  );

  return (
    <Modal
      isOpen
      onClose={close}
      dismissable={!saving}
      size="sm"
      title={confirming ? <Trans>Are you under 13?</Trans> : <Trans>Confirm your age</Trans>}
      footer={footer}
    >
      {body}
    </Modal>
  );
}
