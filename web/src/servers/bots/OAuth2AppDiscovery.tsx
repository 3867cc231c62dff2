// The application browser ("/app-discovery"): published OAuth2 apps from the
// primary API host, filtered by category, review and search; "Authorize"
// starts the authorization-code sign-in there with a fresh random state.
import { useEffect, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { getJWT } from '../../core/auth/index.ts';
import { webLink } from '../../core/bots/index.ts';
import { logger } from '../../core/logger.ts';
import { appCategories, authorizeAddress, discoverApps, randomState, type Category, type DirectoryApp } from '../../core/oauth2/index.ts';
import { buttonPrimary, buttonSecondary, chip, showErrorToast, textField, Toggle } from '../../shell/ui/index.ts';
import { AppTile } from './AppTile.tsx';
import { DiscoveryPage, DiscoveryPager, DiscoveryResults, DiscoverySearch, useDelayedSearch } from './DiscoveryPage.tsx';
import './bots.css';

const log = logger('OAuth2AppDiscovery');
export const APP_SEARCH_DELAY_MS = 300;

/** Sends the window to the app's authorization address; answers false when it could not start. */
export async function startAuthorization(app: DirectoryApp, go: (url: string) => void = (url) => window.location.assign(url)): Promise<boolean> {
  if (!app.website) {
    showErrorToast(t`This app hasn't published a sign-in link yet.`);
    return false;
  }
  try {
    await getJWT();
    go(authorizeAddress(app, randomState()));
    return true;
  } catch (error) {
    log.error('Authorization failed to start:', error);
    showErrorToast(t`Couldn't start authorization. Try again in a moment.`);
    return false;
  }
}

export default function OAuth2AppDiscovery() {
  const { t: tr, i18n } = useLingui();
  const [categories, setCategories] = useState<Category[]>([]);
  const [category, setCategory] = useState('');
  const [verified, setVerified] = useState(false);
  const [page, setPage] = useState(1);
  const searching = useDelayedSearch(APP_SEARCH_DELAY_MS, () => setPage(1));
  const { search } = searching;
  const [retry, setRetry] = useState(0);
  const [result, setResult] = useState<{ key: string; apps: DirectoryApp[]; totalPages: number; error: string | null } | null>(null);

  useEffect(() => {
    appCategories()
      .then(setCategories)
      .catch((error: unknown) => log.error('Error loading app categories:', error));
  }, []);

  const key = JSON.stringify([page, search, category, verified, retry]);
  useEffect(() => {
    const controller = new AbortController();
    discoverApps({ page, search, category, verified }, controller.signal)
      .then((answer) => !controller.signal.aborted && setResult({ key, ...answer, error: null }))
      .catch((error: unknown) => {
        if (controller.signal.aborted) return;
        const message = error instanceof Error && error.message ? error.message : t`Couldn't load apps. Check your connection and try again.`;
        setResult((old) => ({ key, apps: old?.apps ?? [], totalPages: old?.totalPages ?? 1, error: message }));
      });
    return () => controller.abort();
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps
  // Late answers are ignored (aborted); a newer filter shows the placeholders until its answer arrives.
  const state = { apps: result?.apps ?? [], totalPages: result?.totalPages ?? 1, loading: result?.key !== key, error: result?.key === key ? result.error : null };

  const filtered = !!search || !!category || verified;
  const number = (value: number) => new Intl.NumberFormat(i18n.locale, { maximumFractionDigits: 1 }).format(value);

  return (
    <DiscoveryPage testId="app-discovery" title={<Trans>Apps</Trans>} intro={<Trans>Sign in to other sites and tools with your Velmor account.</Trans>}>
      <div className="bt-row bt-row--wrap">
        <select
          className={textField}
          aria-label={tr`Category`}
          value={category}
          onChange={(event) => {
            setCategory(event.target.value);
            setPage(1);
          }}
        >
          <option value="">{tr`All categories`}</option>
          {categories.map((entry) => (
            <option key={entry.value} value={entry.value}>
              {entry.label}
            </option>
          ))}
        </select>
        <label className="bt-row">
          <Toggle
            checked={verified}
            onChange={(on: boolean) => {
              setVerified(on);
              setPage(1);
            }}
            label={tr`Verified only`}
          />
          <Trans>Verified only</Trans>
        </label>
        {filtered ? (
          <button
            type="button"
            className={buttonSecondary}
            onClick={() => {
              setCategory('');
              setVerified(false);
              searching.clear();
            }}
          >
            <Trans>Clear filters</Trans>
          </button>
        ) : null}
        <DiscoverySearch search={searching} label={tr`Search apps`} />
      </div>
      <DiscoveryResults
        error={state.error}
        loading={state.loading}
        onRetry={() => setRetry((n) => n + 1)}
        empty={
          state.apps.length === 0 ? (
            <>
              <strong>
                <Trans>No apps found</Trans>
              </strong>
              <p className="bt-muted">{search ? <Trans>Nothing matches “{search}”.</Trans> : <Trans>There aren't any apps to show yet.</Trans>}</p>
            </>
          ) : null
        }
      >
        {state.apps.map((app) => {
          const developer = app.developer?.name ?? '';
          const site = webLink(app.website);
          const rest = app.categories.length - 2;
          return (
            <div key={app.id} className="bt-card" data-testid="directory-app">
              <AppTile id={app.id} name={app.name} image={app.logo_url} size={48} />
              <div className="bt-grow bt-stack" style={{ gap: 4 }}>
                <div className="bt-row">
                  <strong>{app.name}</strong>
                  {app.verified ? (
                    <span className={chip} title={tr`Reviewed by the Velmor team`}>
                      <Trans>Verified</Trans>
                    </span>
                  ) : null}
                </div>
                <span className="bt-muted">
                  <Trans>by {developer}</Trans>
                </span>
                <p>{app.description || <Trans>No description.</Trans>}</p>
                <span className="bt-muted">
                  <Plural value={app.stats?.userCount ?? 0} one="# user" other="# users" />
                  {app.stats?.rating > 0 ? ` · ${number(app.stats.rating)}` : null}
                </span>
                <div className="bt-row">
                  {app.categories.slice(0, 2).map((entry) => (
                    <span key={entry} className={chip}>
                      {entry}
                    </span>
                  ))}
                  {rest > 0 ? <span className={chip}>+{rest}</span> : null}
                </div>
                <div className="bt-row">
                  {site ? (
                    <a href={site} target="_blank" rel="noopener noreferrer">
                      <Trans>Website</Trans>
                    </a>
                  ) : null}
                  <button type="button" className={buttonPrimary} disabled={!app.website} onClick={() => void startAuthorization(app)}>
                    <Trans>Authorize</Trans>
                  </button>
                </div>
              </div>
            </div>
          );
        })}
      </DiscoveryResults>
      <DiscoveryPager page={page} totalPages={state.loading ? 1 : state.totalPages} onPage={setPage} />
    </DiscoveryPage>
  );
}
