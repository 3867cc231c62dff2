// Where an application registered with a redirect back into the client lands:
// the code or the error it received, read once from the query. It never calls
// the back end; opened by another window it closes itself after a success.
import { useEffect, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { showErrorToast } from '../shell/ui/index.ts';
import { AuthHeading, AuthNotice, AuthShell, authStyles } from './AuthLayout.tsx';

export const CALLBACK_CLOSE_MS = 3000;

type Outcome =
  | { kind: 'success'; code: string; state: string }
  | { kind: 'error'; message: string; details: [string, string][] };

export function readCallback(search: string, noneText: string): Outcome {
  const query = new URLSearchParams(search);
  const [code, error, description, state] = ['code', 'error', 'error_description', 'state'].map((name) => query.get(name) ?? '');
  if (error) {
    const details = ([['error', error], ['description', description], ['state', state]] as [string, string][]).filter(([, value]) => value);
    return { kind: 'error', message: description || error, details };
  }
  if (code) return { kind: 'success', code, state };
  return { kind: 'error', message: noneText, details: [] };
}

export default function OAuth2Callback() {
  const { t } = useLingui();
  const navigate = useNavigate();
  // Read once, as the page opens.
  const [outcome] = useState<Outcome | null>(() =>
    readCallback(window.location.search, t`This callback arrived with neither an authorization code nor an error, so there's nothing to complete.`),
  );
  const [copied, setCopied] = useState(false);
  const popup = typeof window !== 'undefined' && !!window.opener;

  useEffect(() => {
    if (outcome?.kind !== 'success' || !popup) return;
    const timer = window.setTimeout(() => window.close(), CALLBACK_CLOSE_MS);
    return () => window.clearTimeout(timer);
  }, [outcome, popup]);

  const copy = async (code: string) => {
    try {
      await navigator.clipboard.writeText(code);
      setCopied(true);
      window.setTimeout(() => setCopied(false), 2000);
    } catch {
      showErrorToast(t`Couldn't copy — select the code and copy it manually.`);
    }
  };

  const heading = outcome === null ? <Trans>Finishing up.</Trans> : outcome.kind === 'success' ? <Trans>Authorized.</Trans> : <Trans>Not authorized.</Trans>;
  return (
    <AuthShell pinPalette={false}>
      <div data-testid="oauth2-callback">
        <AuthHeading title={heading}>{outcome?.kind === 'error' ? outcome.message : outcome ? t`The application has what it needs.` : null}</AuthHeading>
        {outcome === null ? (
          <AuthNotice tone="info">
            <Trans>Reading the response from the authorization server.</Trans>
          </AuthNotice>
        ) : outcome.kind === 'success' ? (
          <>
            <AuthNotice tone="success">{popup ? <Trans>This window closes on its own in a moment.</Trans> : <Trans>You can head back to the app.</Trans>}</AuthNotice>
            <div className="oa-callback__box">
              <div className="oa-callback__row">
                <span>
                  <Trans>Authorization code</Trans>
                </span>
                <button type="button" className={authStyles.link} onClick={() => void copy(outcome.code)}>
                  {copied ? <Trans>Copied</Trans> : <Trans>Copy</Trans>}
                </button>
              </div>
              <code>{outcome.code}</code>
              {outcome.state ? (
                <div className="oa-callback__row">
                  <span>state</span>
                  <code>{outcome.state}</code>
                </div>
              ) : null}
            </div>
          </>
        ) : (
          <>
            <AuthNotice tone="error">
              <Trans>Nothing was granted. You can try again from the app that sent you here.</Trans>
            </AuthNotice>
            {outcome.details.length > 0 ? (
              <div className="oa-callback__box">
                {outcome.details.map(([name, value]) => (
                  <div key={name} className="oa-callback__row">
                    <span>{name}</span>
                    <code>{value}</code>
                  </div>
                ))}
              </div>
            ) : null}
          </>
        )}
        <div className={authStyles.buttons}>
          {popup ? (
            <button type="button" className={authStyles.primary} onClick={() => window.close()}>
              <Trans>Close window</Trans>
            </button>
          ) : (
            <Link to="/dashboard" className={authStyles.primary}>
              <Trans>Back to Velmor</Trans>
            </Link>
          )}
          {outcome?.kind === 'error' ? (
            <button type="button" className={authStyles.secondary} onClick={() => navigate(-1)}>
              <Trans>Go back</Trans>
            </button>
          ) : null}
        </div>
      </div>
    </AuthShell>
  );
}
