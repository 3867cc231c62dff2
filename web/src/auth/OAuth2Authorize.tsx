// The consent page of an outside application: who asks for what, and the
// user's decision. The page leaves for the application only through an answer
// whose address is the requested redirect URI plus a query.
import { useEffect, useMemo, useState } from 'react';
import { Link, useLocation, useNavigate, useSearchParams } from 'react-router';
import { useSnapshot } from 'valtio';
import { Trans, useLingui } from '@lingui/react/macro';
import { Check } from 'lucide-react';
import { authState, logout } from '../core/auth/index.ts';
import { webLink } from '../core/bots/index.ts';
import { consentDetails, consentErrorMessage, consentParams, decideConsent, followableRedirect, type ConsentDetails } from '../core/oauth2/index.ts';
import { AppTile } from '../servers/bots/index.ts';
import { UserAvatar } from '../shell/ui/index.ts';
import { AuthHeading, AuthNotice, AuthShell, authStyles, BusyLabel, Spinner } from './AuthLayout.tsx';

export function useScopeText(): (scope: string, fallback: string) => string {
  const { t } = useLingui();
  return (scope, fallback) => {
    switch (scope) {
      case 'openid':
        return t`Know who you are on Velmor`;
      case 'profile':
        return t`See your name, username and avatar`;
      case 'email':
        return t`See your email address`;
      case 'servers':
        return t`See the servers you're in and add its bot to servers you manage`;
      case 'friends':
        return t`See your friends list`;
      case 'games':
        return t`Play games with you and post your scores (id, username and avatar only)`;
      case 'offline_access':
        return t`Keep access while you're not using the app`;
      default:
        return fallback;
    }
  };
}

type Load = { key: string; details: ConsentDetails | null; error: string | null };

export default function OAuth2Authorize() {
  const { t } = useLingui();
  const [query] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();
  const { user, isAuthenticated, isLoading } = useSnapshot(authState);
  const params = useMemo(() => consentParams(query), [query]);
  const key = `${user?.id ?? ''}|${query.toString()}`;
  const [load, setLoad] = useState<Load | null>(null);
  const [deciding, setDeciding] = useState<'cancel' | 'authorize' | null>(null);
  const [decisionError, setDecisionError] = useState<string | null>(null);
  const scopeText = useScopeText();

  useEffect(() => {
    if (isLoading || isAuthenticated) return;
    navigate(`/login?return_to=${encodeURIComponent(location.pathname + location.search)}`, { replace: true });
  }, [isLoading, isAuthenticated, navigate, location.pathname, location.search]);

  useEffect(() => {
    if (!isAuthenticated) return;
    const controller = new AbortController();
    consentDetails(params, controller.signal)
      .then((details) => !controller.signal.aborted && setLoad({ key, details, error: null }))
      .catch((error: unknown) => {
        if (!controller.signal.aborted) setLoad({ key, details: null, error: consentErrorMessage(error, t`This authorization link isn't valid.`) });
      });
    return () => controller.abort();
  }, [isAuthenticated, key]); // eslint-disable-line react-hooks/exhaustive-deps

  const decide = async (approved: boolean) => {
    if (deciding) return;
    setDeciding(approved ? 'authorize' : 'cancel');
    setDecisionError(null);
    try {
      const redirect = await decideConsent(params, approved);
      if (followableRedirect(redirect, params.redirect_uri)) {
        window.location.assign(redirect as string);
        return;
      }
      setDecisionError(t`The app's answer couldn't be delivered. Try again from the app.`);
    } catch (error) {
      setDecisionError(consentErrorMessage(error, t`Couldn't complete the authorization. Try again.`));
    }
    setDeciding(null);
  };

  if (isLoading || !isAuthenticated) {
    return (
      <AuthShell pinPalette={false} width={560}>
        <div className="au-stack" aria-busy="true">
          <Spinner size={24} />
        </div>
      </AuthShell>
    );
  }
  const current = load && load.key === key ? load : null;
  if (current?.error) {
    return (
      <AuthShell pinPalette={false} width={560}>
        <AuthHeading title={<Trans>This link can't be used</Trans>}>
          <Trans>The app that sent you here asked for something Velmor can't grant. Nothing was shared.</Trans>
        </AuthHeading>
        <AuthNotice tone="error">{current.error}</AuthNotice>
        <Link to="/" className={authStyles.primary}>
          <Trans>Back to Velmor</Trans>
        </Link>
      </AuthShell>
    );
  }
  if (!current?.details) {
    return (
      <AuthShell pinPalette={false} width={560}>
        <div className="au-stack" aria-busy="true">
          <Spinner size={24} />
          <p>
            <Trans>Checking the app…</Trans>
          </p>
        </div>
      </AuthShell>
    );
  }
  const { client, scopes, redirectHost } = current.details;
  const who = user?.username ? `@${user.username}` : (user?.name ?? '');
  const privacy = webLink(client.privacyUrl);
  const terms = webLink(client.termsUrl);
  return (
    <AuthShell pinPalette={false} width={560}>
      <div className="oa-consent" data-testid="oauth2-consent">
        <div className="oa-consent__faces">
          <AppTile id={client.name} name={client.name} image={client.logoUrl} size={56} />
          <span aria-hidden="true">•••</span>
          {user ? <UserAvatar user={user} size="lg" /> : null}
        </div>
        <AuthHeading title={t`${client.name} wants to use your Velmor account`}>
          <Trans>
            Signed in as <strong>{who}</strong>.
          </Trans>{' '}
          <button type="button" className={authStyles.link} onClick={() => void logout()}>
            <Trans>Not you?</Trans>
          </button>
        </AuthHeading>
        {!client.verified ? (
          <AuthNotice tone="warning" title={<Trans>Velmor hasn't reviewed this app</Trans>}>
            <Trans>Only continue if you trust whoever sent you here.</Trans>
          </AuthNotice>
        ) : null}
        {client.description ? <p className="oa-consent__description">{client.description}</p> : null}
        <p className="oa-consent__lead">
          <Trans>This will let it</Trans>
        </p>
        <ul className="oa-consent__scopes">
          {scopes.map((scope) => (
            <li key={scope.scope}>
              <Check size={16} aria-hidden="true" />
              {scopeText(scope.scope, scope.description)}
            </li>
          ))}
        </ul>
        {decisionError ? <AuthNotice tone="error">{decisionError}</AuthNotice> : null}
        <div className={authStyles.buttons}>
          <button type="button" className={authStyles.secondary} disabled={deciding !== null} onClick={() => void decide(false)}>
            <BusyLabel busy={deciding === 'cancel'} busyText={<Trans>Cancel</Trans>}>
              <Trans>Cancel</Trans>
            </BusyLabel>
          </button>
          <button type="button" className={authStyles.primary} disabled={deciding !== null} onClick={() => void decide(true)}>
            <BusyLabel busy={deciding === 'authorize'} busyText={<Trans>Authorize</Trans>}>
              <Trans>Authorize</Trans>
            </BusyLabel>
          </button>
        </div>
        <p className="oa-consent__foot">
          {redirectHost ? (
            <Trans>
              You'll be sent back to <strong>{redirectHost}</strong>.
            </Trans>
          ) : null}{' '}
          {privacy ? (
            <a href={privacy} target="_blank" rel="noopener noreferrer">
              <Trans>Privacy policy</Trans>
            </a>
          ) : null}
          {privacy && terms ? ' · ' : null}
          {terms ? (
            <a href={terms} target="_blank" rel="noopener noreferrer">
              <Trans>Terms</Trans>
            </a>
          ) : null}
        </p>
      </div>
    </AuthShell>
  );
}
