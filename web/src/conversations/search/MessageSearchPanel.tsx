// The side panel that searches one channel, one server or one direct conversation with the small
// query language of core/search: filter chips, suggestions, sort tabs, numbered pages. The caller
// decides what choosing a result does (`onResultClick`).
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Plural, Trans, useLingui } from '@lingui/react/macro';
import { ArrowLeft, Search, X } from 'lucide-react';
import {
  SEARCH_PAGE_SIZE,
  applySuggestion,
  filterChipText,
  pageList,
  parseSearchQuery,
  searchAddress,
  searchFilterParams,
  searchMessagePage,
  searchSuggestions,
  type SearchResultRow,
  type SearchSort,
  type SearchTarget,
  type Suggestion,
} from '../../core/search/index.ts';
import { getDefaultAvatar, iconButton, textField } from '../../shell/ui/index.ts';
import { useMediaQuery } from '../../shell/layout/useMediaQuery.ts';
import { Highlighted, markWords } from './Highlighted.tsx';
import './messageSearch.css';

export interface MessageSearchPanelProps {
  isOpen: boolean;
  onClose: () => void;
  channelId?: string | null;
  serverId?: string | null;
  channelName?: string | null;
  dmUserId?: string | null;
  onResultClick: (row: SearchResultRow) => void;
}

const DEBOUNCE_MS = 300;

function targetOf(p: MessageSearchPanelProps): SearchTarget | null {
  if (p.dmUserId) return { dmUserId: p.dmUserId };
  if (p.channelId) return { channelId: p.channelId };
  if (p.serverId) return { serverId: p.serverId };
  return null;
}

function ResultAvatar({ row }: { row: SearchResultRow }) {
  const fallback = getDefaultAvatar(row.author?.id ?? row.senderId ?? row.senderName ?? 'user');
  const [failed, setFailed] = useState(false);
  return <img className="msearch__avatar" alt="" src={!failed && row.senderAvatar ? row.senderAvatar : fallback} onError={() => setFailed(true)} />;
}

function resultTime(row: SearchResultRow): string {
  const raw = row.createdAt ?? row.created_at;
  if (typeof raw !== 'string') return '';
  const date = new Date(raw);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

export function MessageSearchPanel(props: MessageSearchPanelProps) {
  // The order outlives a closing; everything else starts afresh with each opening.
  const [sort, setSort] = useState<SearchSort>('newest');
  if (!props.isOpen) return null;
  return <SearchBody {...props} sort={sort} setSort={setSort} />;
}

function SearchBody(props: MessageSearchPanelProps & { sort: SearchSort; setSort: (sort: SearchSort) => void }) {
  const { onClose, channelName, dmUserId, onResultClick, sort, setSort } = props;
  const { t } = useLingui();
  const narrow = useMediaQuery('(max-width: 768px)');
  const [text, setText] = useState('');
  const [results, setResults] = useState<SearchResultRow[]>([]);
  const [searched, setSearched] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(1);
  const [highlight, setHighlight] = useState(-1);
  const requestNo = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const abort = useRef<AbortController | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const target = targetOf(props);
  const targetKey = target ? JSON.stringify(target) : '';

  const cancelTimer = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };

  const runSearch = useCallback(
    async (query: string, atPage = 1, order: SearchSort = sort) => {
      const parsed = parseSearchQuery(query);
      const { params, sort: fromFilter } = searchFilterParams(parsed.filters);
      const chosen = fromFilter ?? order;
      const mine = ++requestNo.current;
      abort.current?.abort();
      if (parsed.text.length < 2 && parsed.filters.length === 0) {
        setResults([]);
        setSearched(false);
        setTotal(0);
        setLoading(false);
        return;
      }
      setLoading(true);
      setError(null);
      setSearched(true);
      const controller = new AbortController();
      abort.current = controller;
      try {
        const t0 = targetKey ? (JSON.parse(targetKey) as SearchTarget) : null;
        if (!t0) throw new Error('No channel or server ID provided');
        const answer = await searchMessagePage(searchAddress(t0, parsed.text, atPage, chosen, params), controller.signal);
        if (mine !== requestNo.current) return;
        setResults(answer.rows);
        setTotal(answer.total);
      } catch (caught) {
        if (mine !== requestNo.current) return;
        console.error('[MessageSearchPanel] Search error:', caught);
        setError(caught instanceof Error && caught.message ? caught.message : t`Search isn't working right now.`);
        setResults([]);
      } finally {
        if (mine === requestNo.current) setLoading(false);
      }
    },
    [sort, targetKey, t],
  );

  const searchSoon = (query: string, atPage = 1) => {
    cancelTimer();
    timer.current = setTimeout(() => void runSearch(query, atPage), DEBOUNCE_MS);
  };

  // Opening focuses the field; closing abandons the timer and any running request.
  useEffect(() => {
    const focus = setTimeout(() => field.current?.focus(), 100);
    const requests = requestNo;
    const running = abort;
    const pending = timer;
    return () => {
      clearTimeout(focus);
      if (pending.current) clearTimeout(pending.current);
      running.current?.abort();
      requests.current++;
    };
  }, []);

  const suggestions = useMemo(() => (searched && results.length > 0 ? null : searchSuggestions(text)), [searched, results.length, text]);
  const chips = useMemo(() => parseSearchQuery(text).filters, [text]);
  const words = useMemo(() => markWords(parseSearchQuery(text).text), [text]);
  const pages = Math.ceil(total / SEARCH_PAGE_SIZE);

  const change = (value: string) => {
    setText(value);
    setPage(1);
    setHighlight(-1);
    searchSoon(value);
  };

  const pick = (entry: Suggestion) => {
    if (entry.insert === null) return;
    const next = applySuggestion(text, entry);
    setText(next);
    setHighlight(-1);
    field.current?.focus();
    if (entry.kind !== 'filter') {
      setPage(1);
      searchSoon(next);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const entries = suggestions?.entries ?? [];
    if (entries.length > 0 && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight((h) => (h + step + entries.length) % entries.length);
      return;
    }
    if (entries.length > 0 && (event.key === 'Tab' || (event.key === 'Enter' && highlight >= 0))) {
      event.preventDefault();
      pick(entries[Math.max(0, highlight)]!);
      return;
    }
    if (event.key === 'Enter') {
      event.preventDefault();
      cancelTimer();
      setPage(1);
      void runSearch(text, 1);
    } else if (event.key === 'Escape') {
      onClose();
    }
  };

  const removeChip = (raw: string) => {
    const next = text.replace(raw, '').replace(/\s+/g, ' ').trim();
    setText(next);
    setPage(1);
    cancelTimer();
    void runSearch(next, 1);
  };

  const clear = () => {
    cancelTimer();
    abort.current?.abort();
    requestNo.current++;
    setText('');
    setResults([]);
    setSearched(false);
    setLoading(false);
    field.current?.focus();
  };

  const tryText = (value: string) => {
    setText(value);
    setSearched(false);
    field.current?.focus();
  };

  const goPage = (next: number) => {
    setPage(next);
    void runSearch(text, next);
  };

  const chooseSort = (next: SearchSort) => {
    setSort(next);
    setPage(1);
    if (text.length >= 2) void runSearch(text, 1, next);
  };

  return (
    <section className={narrow ? 'msearch msearch--narrow' : 'msearch'} aria-label={t`Search messages`} data-testid="message-search-panel">
      <header className="msearch__head">
        <button type="button" className={iconButton} aria-label={t`Close search`} onClick={onClose}>
          {narrow ? <ArrowLeft size={16} aria-hidden="true" /> : <X size={16} aria-hidden="true" />}
        </button>
        <div className="msearch__titles">
          <h2 className="msearch__title">
            {searched && total > 0 ? <Plural value={total} one="# result" other="# results" /> : <Trans>Search messages</Trans>}
          </h2>
          <p className="msearch__scope">
            {dmUserId ? (
              <Trans>Searching this conversation</Trans>
            ) : props.channelId ? (
              <Trans>Searching #{channelName}</Trans>
            ) : (
              <Trans>Searching this server</Trans>
            )}
          </p>
        </div>
      </header>

      <div className="msearch__field">
        <Search size={14} aria-hidden="true" />
        <input
          ref={field}
          className={textField}
          value={text}
          placeholder={dmUserId ? t`Search this conversation` : t`Search messages`}
          aria-label={dmUserId ? t`Search this conversation` : t`Search messages`}
          onChange={(event) => change(event.target.value)}
          onKeyDown={onKeyDown}
        />
        {text !== '' && (
          <button type="button" className={iconButton} aria-label={t`Clear search`} onClick={clear}>
            <X size={14} aria-hidden="true" />
          </button>
        )}
      </div>

      {chips.length > 0 && (
        <div className="msearch__chips">
          {chips.map((chip) => (
            <span key={chip.raw} className="msearch__chip">
              {filterChipText(chip)}
              <button type="button" aria-label={t`Remove filter ${filterChipText(chip)}`} onClick={() => removeChip(chip.raw)}>
                <X size={12} aria-hidden="true" />
              </button>
            </span>
          ))}
        </div>
      )}

      {suggestions && (
        <div className="msearch__suggest" role="listbox">
          <div className="msearch__suggest-title">
            {suggestions.list === 'filters' ? (
              suggestions.emptyField ? (
                <Trans>Search filters</Trans>
              ) : (
                <Trans>Filters</Trans>
              )
            ) : suggestions.list === 'types' ? (
              <Trans>Content type</Trans>
            ) : (
              <Trans>Date</Trans>
            )}
          </div>
          {suggestions.entries.map((entry, index) => (
            <button
              type="button"
              role="option"
              aria-selected={index === highlight}
              key={entry.label}
              className={index === highlight ? 'msearch__option msearch__option--on' : 'msearch__option'}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => pick(entry)}
            >
              <span className="msearch__option-label">{entry.label}</span>
              <SuggestionHint entry={entry} />
            </button>
          ))}
          {suggestions.emptyField && (
            <p className="msearch__hint">
              <Trans>Type a keyword to search, or pick a filter. Tab completes, Esc closes.</Trans>
            </p>
          )}
        </div>
      )}

      {searched && results.length > 0 && (
        <div className="msearch__sort" role="tablist" aria-label={t`Sort`}>
          {(['newest', 'oldest', 'relevant'] as const).map((order) => (
            <button key={order} type="button" role="tab" aria-selected={sort === order} onClick={() => chooseSort(order)}>
              {order === 'newest' ? <Trans>Newest</Trans> : order === 'oldest' ? <Trans>Oldest</Trans> : <Trans>Relevant</Trans>}
            </button>
          ))}
        </div>
      )}

      <div className="msearch__body">
        {loading ? (
          [0, 1, 2, 3].map((n) => (
            <div key={n} className="msearch__skeleton" aria-hidden="true">
              <span />
              <span />
              {n % 2 === 1 && <span />}
            </div>
          ))
        ) : error ? (
          <div className="msearch__error" role="alert">
            <p>{error}</p>
            <button type="button" onClick={() => void runSearch(text, page)}>
              <Trans>Try again</Trans>
            </button>
          </div>
        ) : searched && results.length === 0 ? (
          <div className="msearch__empty">
            <p className="msearch__empty-title">
              <Trans>No results found</Trans>
            </p>
            <p>
              <Trans>Try different keywords or adjust your filters.</Trans>
            </p>
            <div className="msearch__tries">
              {['from:', 'has:image', 'before:'].map((value) => (
                <button key={value} type="button" onClick={() => tryText(value)}>
                  {value}
                </button>
              ))}
            </div>
          </div>
        ) : (
          results.map((row) => (
            <button key={row.id} type="button" className="msearch__result" data-testid="search-result" onClick={() => onResultClick(row)}>
              <ResultAvatar row={row} />
              <span className="msearch__result-main">
                <span className="msearch__result-head">
                  <span className="msearch__name">{row.senderName ?? t`Unknown user`}</span>
                  {!dmUserId && typeof row.channelName === 'string' && <span className="msearch__channel">#{row.channelName}</span>}
                  <span className="msearch__time">{resultTime(row)}</span>
                </span>
                <span className="msearch__content">
                  {row.content ? (
                    <Highlighted text={row.content} words={words} />
                  ) : Array.isArray(row.attachments) && row.attachments.length > 0 ? (
                    <Plural value={row.attachments.length} one="Attachment" other="# attachments" />
                  ) : (
                    <Trans>No text</Trans>
                  )}
                </span>
              </span>
            </button>
          ))
        )}
      </div>

      {!loading && pages > 1 && (
        <nav className="msearch__pages" aria-label={t`Pages`}>
          <button type="button" disabled={page <= 1} onClick={() => goPage(page - 1)}>
            <Trans>Previous page</Trans>
          </button>
          {pageList(page, pages).map((p, i) =>
            p === '…' ? (
              <span key={`gap-${i}`}>…</span>
            ) : (
              <button key={p} type="button" aria-current={p === page ? 'page' : undefined} onClick={() => goPage(p)}>
                {p}
              </button>
            ),
          )}
          <button type="button" disabled={page >= pages} onClick={() => goPage(page + 1)}>
            <Trans>Next page</Trans>
          </button>
        </nav>
      )}
    </section>
  );
}

function SuggestionHint({ entry }: { entry: Suggestion }) {
  switch (entry.label) {
    case 'from:':
      return <Trans>Messages from a user</Trans>;
    case 'mentions:':
      return <Trans>Messages mentioning a user</Trans>;
    case 'has:':
      return <Trans>Link, image, file, video</Trans>;
    case 'before:':
      return <Trans>Before a date</Trans>;
    case 'after:':
      return <Trans>After a date</Trans>;
    case 'on:':
      return <Trans>On a specific date</Trans>;
    case 'in:':
      return <Trans>In a channel</Trans>;
    case 'pinned:':
      return <Trans>Pinned messages</Trans>;
    case 'YYYY-MM-DD':
      return <Trans>e.g. 2026-01-15</Trans>;
    default:
      return null;
  }
}
