// What the bot and app browsers share: the page frame with its back button,
// the delayed search box, the results area (error, placeholders, empty, grid)
// and the pager.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { ArrowLeft, Search, X } from 'lucide-react';
import { buttonSecondary, cx, iconButton, textField } from '../../shell/ui/index.ts';

/** The typed text and the search it settles into after `delay`; `onApply` runs on every applied search (e.g. back to page one). */
export function useDelayedSearch(delay: number, onApply: () => void) {
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const timer = useRef<number | undefined>(undefined);

  useEffect(() => () => window.clearTimeout(timer.current), []);

  const apply = (text: string) => {
    window.clearTimeout(timer.current);
    setSearch(text);
    onApply();
  };
  const type = (text: string) => {
    setTyped(text);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => apply(text), delay);
  };
  const clear = () => {
    setTyped('');
    apply('');
  };
  return { typed, search, apply, type, clear };
}

export function DiscoveryPage({ testId, title, intro, children }: { testId: string; title: ReactNode; intro: ReactNode; children: ReactNode }) {
  const navigate = useNavigate();
  return (
    <div className="bt-page" data-testid={testId}>
      <div className="bt-row">
        <button type="button" className={buttonSecondary} onClick={() => navigate(-1)}>
          <ArrowLeft size={16} aria-hidden="true" />
          <Trans>Back</Trans>
        </button>
      </div>
      <h1>{title}</h1>
      <p className="bt-muted">{intro}</p>
      {children}
    </div>
  );
}

export function DiscoverySearch({ search, label }: { search: ReturnType<typeof useDelayedSearch>; label: string }) {
  const { t: tr } = useLingui();
  return (
    <form
      className="bt-row bt-grow"
      role="search"
      onSubmit={(event) => {
        event.preventDefault();
        search.apply(search.typed);
      }}
    >
      <Search size={16} aria-hidden="true" />
      <input className={cx(textField, 'bt-grow')} value={search.typed} aria-label={label} placeholder={label} onChange={(event) => search.type(event.target.value)} />
      {search.typed ? (
        <button type="button" className={iconButton} aria-label={tr`Clear search`} onClick={search.clear}>
          <X size={16} aria-hidden="true" />
        </button>
      ) : null}
    </form>
  );
}

/** The results area: the error banner with a retry, placeholders while loading, the empty note, or the grid. */
export function DiscoveryResults({ error, loading, empty, onRetry, children }: { error: ReactNode; loading: boolean; empty: ReactNode; onRetry: () => void; children: ReactNode }) {
  if (error) {
    return (
      <div className="bt-banner" role="alert">
        {error}{' '}
        <button type="button" className={buttonSecondary} onClick={onRetry}>
          <Trans>Try again</Trans>
        </button>
      </div>
    );
  }
  if (loading) {
    return (
      <div className="bt-grid" aria-busy="true">
        {Array.from({ length: 6 }, (_, i) => (
          <div key={i} className="bt-card" style={{ height: 120 }} />
        ))}
      </div>
    );
  }
  return empty ? <div>{empty}</div> : <div className="bt-grid">{children}</div>;
}

export function DiscoveryPager({ page, totalPages, onPage }: { page: number; totalPages: number; onPage: (page: number) => void }) {
  if (totalPages <= 1) return null;
  return (
    <div className="bt-row">
      <button type="button" className={buttonSecondary} disabled={page <= 1} onClick={() => onPage(page - 1)}>
        <Trans>Previous page</Trans>
      </button>
      <span>
        <Trans>
          Page {page} of {totalPages}
        </Trans>
      </span>
      <button type="button" className={buttonSecondary} disabled={page >= totalPages} onClick={() => onPage(page + 1)}>
        <Trans>Next page</Trans>
      </button>
    </div>
  );
}
