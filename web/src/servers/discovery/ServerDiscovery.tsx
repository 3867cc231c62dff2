// The directory of public servers: search, categories, tags and sort, and a
// join dialog for servers the user is not in yet.
import { useEffect, useRef, useState } from 'react';
import { t } from '@lingui/core/macro';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { Loader2, Search, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { setScreeningStatus } from '../../core/screening/index.ts';
import {
  activeFilterCount,
  DISCOVERY_PAGE_SIZE,
  DISCOVERY_TAGS,
  fetchDirectory,
  joinServerByInvite,
  SERVER_DISCOVERY_CATEGORIES,
  type DirectoryEntry,
  type DirectoryPage,
  type DiscoverySort,
} from '../../core/servers/index.ts';
import { buttonPrimary, buttonSecondary, cx, Modal, ServerIconTile, showErrorToast, showSuccessToast, textField } from '../../shell/ui/index.ts';
import './discovery.css';

export const KEYWORD_DELAY_MS = 400;
const EMPTY_PAGE: DirectoryPage = { servers: [], hasNext: false, hasPrev: false, nextOffset: null, prevOffset: null };

/** Compact member count in the user's locale, at most one decimal; plain digits when the locale cannot. */
export function compactCount(count: number, locale: string): string {
  try {
    return new Intl.NumberFormat(locale, { notation: 'compact', maximumFractionDigits: 1 }).format(count);
  } catch {
    return String(count);
  }
}

const isAbort = (error: unknown) => error instanceof DOMException && error.name === 'AbortError';

function JoinDialog({ entry, joining, onCancel, onJoin }: { entry: DirectoryEntry; joining: boolean; onCancel: () => void; onJoin: () => void }) {
  const { i18n } = useLingui();
  const count = entry.memberCount ?? 0;
  const compact = compactCount(count, i18n.locale);
  return (
    <Modal isOpen onClose={onCancel} dismissable={!joining} aria-label={t`Join server`} size="md" bare>
      <div className="sd-join" data-testid="discovery-join-dialog">
        {entry.banner && <img className="sd-join__banner" src={entry.banner} alt="" />}
        <button type="button" className="sd-close" onClick={onCancel} aria-label={t`Close`} disabled={joining}>
          <X size={18} aria-hidden />
        </button>
        <ServerIconTile server={entry} size={64} />
        <h2>{entry.name}</h2>
        <p>
          <Plural value={count} one="# member" other={`${compact} members`} />
        </p>
        {entry.category && <p className="sd-card__category">{entry.category}</p>}
        <p>{entry.description || t`No description yet.`}</p>
        {(entry.tags ?? []).length > 0 && (
          <p className="sd-card__tags">
            {(entry.tags ?? []).map((tag) => (
              <span key={tag}>#{tag}</span>
            ))}
          </p>
        )}
        <div className="sd-join__actions">
          <button type="button" className={buttonSecondary} onClick={onCancel} disabled={joining}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className={buttonPrimary} onClick={onJoin} disabled={joining} data-testid="discovery-join">
            {joining && <Loader2 className="spin" size={14} aria-hidden />}
            <Trans>Join server</Trans>
          </button>
        </div>
      </div>
    </Modal>
  );
}

export default function ServerDiscovery() {
  const { i18n } = useLingui();
  const navigate = useNavigate();
  const [typed, setTyped] = useState('');
  const [keyword, setKeyword] = useState('');
  const [offset, setOffset] = useState(0);
  const [category, setCategory] = useState('');
  const [tag, setTag] = useState<string | null>(null);
  const [sort, setSort] = useState<DiscoverySort>('members');
  const [page, setPage] = useState<DirectoryPage>(EMPTY_PAGE);
  const queryKey = JSON.stringify([offset, keyword, category, tag, sort]);
  const [loadedKey, setLoadedKey] = useState<string | null>(null);
  const loading = loadedKey !== queryKey;
  const [failed, setFailed] = useState(false);
  const [dialog, setDialog] = useState<DirectoryEntry | null>(null);
  const [joiningId, setJoiningId] = useState<string | null>(null);
  const results = useRef<HTMLDivElement>(null);
  const delay = useRef<ReturnType<typeof setTimeout> | null>(null);
  const firstRender = useRef(true);

  useEffect(() => {
    const controller = new AbortController();
    fetchDirectory({ offset, keyword, category, tag, sort }, controller.signal).then(
      (answer) => {
        if (controller.signal.aborted) return;
        setPage(answer);
        setFailed(false);
        setLoadedKey(queryKey);
      },
      (error: unknown) => {
        if (controller.signal.aborted || isAbort(error)) return;
        setFailed(true);
        setLoadedKey(queryKey);
      },
    );
    return () => controller.abort();
    // queryKey stands for the five values it is made of.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [queryKey]);

  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    results.current?.scrollTo?.({ top: 0, behavior: 'smooth' });
  }, [offset]);

  useEffect(() => () => void (delay.current && clearTimeout(delay.current)), []);

  const applyKeyword = (text: string) => {
    if (delay.current) clearTimeout(delay.current);
    delay.current = null;
    setKeyword(text);
    setOffset(0);
  };
  const onType = (text: string) => {
    setTyped(text);
    if (delay.current) clearTimeout(delay.current);
    delay.current = setTimeout(() => applyKeyword(text), KEYWORD_DELAY_MS);
  };
  const clearSearch = () => {
    setTyped('');
    applyKeyword('');
  };
  const chooseCategory = (next: string) => {
    setCategory(next);
    setOffset(0);
  };
  const chooseTag = (next: string) => {
    setTag((current) => (current === next ? null : next));
    setOffset(0);
  };
  const filters = activeFilterCount({ keyword, category, tag });
  const clearFilters = () => {
    setTyped('');
    if (delay.current) clearTimeout(delay.current);
    setKeyword('');
    setCategory('');
    setTag(null);
    setOffset(0);
  };

  const open = (entry: DirectoryEntry) => {
    if (entry.isMember) navigate(`/servers/${entry.id}`);
    else setDialog(entry);
  };

  const join = async (entry: DirectoryEntry) => {
    setJoiningId(entry.id);
    try {
      const answer = await joinServerByInvite(entry.id, true);
      if (!answer.success) {
        showErrorToast(answer.error || t`Couldn't join this server. Try again later.`);
        return;
      }
      showSuccessToast(t`You've joined the server`);
      const data = answer.data as { screening_required?: unknown } | undefined;
      if (data?.screening_required) setScreeningStatus(entry.id, 'pending_acceptance');
      setDialog(null);
      navigate(`/servers/${entry.id}`);
    } catch {
      showErrorToast(t`Couldn't join this server. Check your connection and try again.`);
    } finally {
      setJoiningId(null);
    }
  };

  const categoryButtons = (className: string) =>
    ['', ...SERVER_DISCOVERY_CATEGORIES].map((name) => (
      <button key={name || 'all'} type="button" className={cx(className, category === name && 'is-current')} aria-pressed={category === name} onClick={() => chooseCategory(name)}>
        {name || t`All servers`}
      </button>
    ));

  let list;
  if (loading) {
    list = (
      <div className="sd-grid" aria-busy="true">
        {Array.from({ length: 8 }, (_, index) => (
          <div key={index} className="sd-card sd-card--placeholder" />
        ))}
      </div>
    );
  } else if (page.servers.length === 0) {
    list = (
      <div className="sd-empty" data-testid="discovery-empty">
        <h3>
          <Trans>No servers match</Trans>
        </h3>
        {filters > 0 ? (
          <>
            <p>
              <Trans>Nothing matches all of your filters at once.</Trans>
            </p>
            <button type="button" className={buttonSecondary} onClick={clearFilters}>
              <Trans>Clear all filters</Trans>
            </button>
          </>
        ) : (
          <p>
            <Trans>No public servers have been listed yet.</Trans>
          </p>
        )}
      </div>
    );
  } else {
    list = (
      <div className="sd-grid">
        {page.servers.map((entry) => {
          const tags = entry.tags ?? [];
          return (
            <article key={entry.id} className="sd-card" data-testid="discovery-card" data-server-id={entry.id}>
              {entry.banner ? (
                <div className="sd-card__banner">
                  <img src={entry.banner} alt="" loading="lazy" />
                  <ServerIconTile server={entry} size={36} className="sd-card__badge-icon" />
                </div>
              ) : (
                <div className="sd-card__tile">
                  <ServerIconTile server={entry} size={64} />
                </div>
              )}
              {entry.isMember && (
                <span className="sd-card__joined">
                  <Trans>Joined</Trans>
                </span>
              )}
              <button type="button" className="sd-card__name" onClick={() => open(entry)}>
                {entry.name}
              </button>
              {entry.category && <span className="sd-card__category">{entry.category}</span>}
              <p className="sd-card__description">{entry.description || t`No description yet.`}</p>
              <div className="sd-card__foot">
                <span>{compactCount(entry.memberCount ?? 0, i18n.locale)}</span>
                <span className="sd-card__tags">
                  {tags.slice(0, 2).map((name) => (
                    <span key={name}>#{name}</span>
                  ))}
                  {tags.length > 2 && <span>+{tags.length - 2}</span>}
                </span>
                <button type="button" className={buttonSecondary} onClick={() => open(entry)}>
                  {entry.isMember ? <Trans>Open</Trans> : <Trans>View</Trans>}
                </button>
              </div>
            </article>
          );
        })}
      </div>
    );
  }

  const pageNumber = Math.floor(offset / DISCOVERY_PAGE_SIZE) + 1;
  return (
    <div className="sd-page" data-testid="server-discovery">
      <aside className="sd-side">
        <h2>
          <Trans>Categories</Trans>
        </h2>
        <nav className="sd-side__list">{categoryButtons('sd-side__item')}</nav>
      </aside>
      <div className="sd-main" ref={results}>
        <header className="sd-head">
          <h1>
            <Trans>Discover</Trans>
          </h1>
          <p className="sd-lead">
            <Trans>Find your people</Trans>
          </p>
          <p>
            <Trans>Public servers anyone can join. Pick one and say hi.</Trans>
          </p>
          <div className="sd-search">
            <Search size={16} aria-hidden />
            <input
              className={textField}
              type="search"
              value={typed}
              placeholder={t`Search servers`}
              aria-label={t`Search servers`}
              onChange={(event) => onType(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') applyKeyword(typed);
              }}
            />
            {typed && (
              <button type="button" className="sd-close" onClick={clearSearch} aria-label={t`Clear search`}>
                <X size={14} aria-hidden />
              </button>
            )}
          </div>
          <div className="sd-pills">{categoryButtons('sd-pill')}</div>
          <div className="sd-tags">
            {DISCOVERY_TAGS.map((name) => (
              <button key={name} type="button" className={cx('sd-pill', tag === name && 'is-current')} aria-pressed={tag === name} onClick={() => chooseTag(name)}>
                #{name}
              </button>
            ))}
          </div>
          <div className="sd-toolbar">
            {filters > 0 && (
              <button type="button" className={buttonSecondary} onClick={clearFilters}>
                <Plural value={filters} one="Clear # filter" other="Clear # filters" />
              </button>
            )}
            <label>
              <Trans>Sort by</Trans>{' '}
              <select
                value={sort}
                onChange={(event) => {
                  setSort(event.target.value as DiscoverySort);
                  setOffset(0);
                }}
              >
                <option value="members">{t`Most members`}</option>
                <option value="newest">{t`Newest`}</option>
                <option value="oldest">{t`Oldest`}</option>
              </select>
            </label>
          </div>
        </header>
        {failed && (
          <p className="sd-error" role="alert">
            <Trans>Couldn't load servers. Check your connection and try again.</Trans>
          </p>
        )}
        {list}
        {!loading && (page.hasNext || page.hasPrev) && (
          <nav className="sd-paging" aria-label={t`Pages`}>
            <button type="button" className={buttonSecondary} disabled={!page.hasPrev} onClick={() => setOffset(page.prevOffset ?? 0)}>
              <Trans>Previous page</Trans>
            </button>
            <span>
              <Trans>Page {pageNumber}</Trans>
            </span>
            <button type="button" className={buttonSecondary} disabled={!page.hasNext} onClick={() => page.nextOffset !== null && setOffset(page.nextOffset)}>
              <Trans>Next page</Trans>
            </button>
          </nav>
        )}
      </div>
      {dialog && <JoinDialog entry={dialog} joining={joiningId === dialog.id} onCancel={() => joiningId === null && setDialog(null)} onJoin={() => void join(dialog)} />}
    </div>
  );
}

export { ServerDiscovery };
