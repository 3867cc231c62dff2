// The quick switcher: a keyboard-driven jump dialog to a server, a channel or
// a conversation with a friend. It searches what the client holds at once and
// asks the back end's global search after a pause in typing (from three
// characters on; an answer to an older query is dropped).
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { Trans, useLingui } from '@lingui/react/macro';
import { CornerDownLeft, Hash, Search } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { searchGlobal } from '../../core/search/index.ts';
import { friendState } from '../../core/friends/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { LAYERS } from '../styles/tokens.ts';
import { cx, dxUi, letterTileStyle, nameHue, nameInitial, ServerIconTile, useFocusReturn } from '../ui/index.ts';
import { closeQuickSwitcher, quickSwitcherState } from './quickSwitcherState.ts';
import {
  localResults,
  mergeResults,
  remoteResults,
  REMOTE_DELAY_MS,
  REMOTE_MIN_CHARS,
  resultPath,
  type SwitcherResult,
} from './switcherResults.ts';
import './quickSwitcher.css';

/** The global search's results for a query, after a pause; older answers are dropped. */
function useRemoteResults(query: string, open: boolean): SwitcherResult[] {
  const [remote, setRemote] = useState<SwitcherResult[]>([]);
  const generation = useRef(0);
  const tooShort = !open || query.trim().length < REMOTE_MIN_CHARS;
  // A query too short for the back end clears its results at once.
  if (tooShort && remote.length > 0) setRemote([]);
  useEffect(() => {
    const current = ++generation.current;
    const q = query.trim();
    if (!open || q.length < REMOTE_MIN_CHARS) return;
    const timer = setTimeout(() => {
      searchGlobal(q)
        .then((answer) => {
          if (current === generation.current) setRemote(remoteResults(answer));
        })
        .catch(() => {
          // The previous results stay; the local ones still show.
        });
    }, REMOTE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, open]);
  return remote;
}

export default function QuickSwitcher() {
  const { isOpen } = useSnapshot(quickSwitcherState);
  if (!isOpen) return null;
  return <OpenSwitcher />;
}

function OpenSwitcher() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const store = useSnapshot(serverStoreState);
  const friends = useSnapshot(friendState);
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const remote = useRemoteResults(query, true);
  useFocusReturn();

  const local = useMemo(
    () => localResults(query, { servers: store.servers, serverChannels: store.serverChannels, friends: friends.friends }),
    [query, store.servers, store.serverChannels, friends.friends],
  );
  const groups = useMemo(() => mergeResults(local, remote), [local, remote]);
  const entries = groups.flat;
  const active = entries.length > 0 ? Math.min(selected, entries.length - 1) : -1;

  useEffect(() => {
    const frame = requestAnimationFrame(() => field.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, []);

  useEffect(() => {
    if (active < 0) return;
    list.current?.querySelector(`[data-index="${active}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [active]);

  const go = (entry: SwitcherResult | undefined) => {
    if (!entry) return;
    closeQuickSwitcher();
    const path = resultPath(entry);
    if (path) navigate(path);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setSelected(Math.min(active + 1, entries.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setSelected(Math.max(active - 1, 0));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      go(entries[active]);
    } else if (event.key === 'Escape') {
      event.stopPropagation();
      closeQuickSwitcher();
    }
  };

  const trimmed = query.trim();
  const sections: { key: string; heading: string; items: SwitcherResult[] }[] = [
    { key: 'servers', heading: trimmed ? t`Servers` : t`Recent`, items: groups.servers },
    { key: 'channels', heading: t`Channels`, items: groups.channels },
    { key: 'users', heading: t`People`, items: groups.users },
  ];

  let index = 0;
  return (
    <div className="qs-layer" role="dialog" aria-modal="true" aria-label={t`Quick Switcher`} style={{ zIndex: LAYERS.quickSwitcher }}>
      <div className="qs-backdrop" data-testid="qs-backdrop" onClick={closeQuickSwitcher} />
      <div className="qs-panel" onKeyDown={onKeyDown}>
        <div className={cx('qs-field', dxUi.floatHighlight)}>
          <Search size={18} aria-hidden="true" className="qs-field__icon" />
          <input
            ref={field}
            value={query}
            placeholder={t`Where would you like to go?`}
            role="combobox"
            aria-autocomplete="list"
            aria-controls="quick-switcher-results"
            aria-expanded={entries.length > 0}
            aria-activedescendant={active >= 0 ? `qs-result-${active}` : undefined}
            onChange={(event) => {
              setQuery(event.target.value);
              setSelected(0);
            }}
          />
        </div>
        <div className="qs-results" id="quick-switcher-results" role="listbox" aria-label={t`Results`} ref={list}>
          {entries.length === 0 ? (
            <div className="qs-empty">
              {trimmed ? (
                <Trans>No results for “{trimmed}”</Trans>
              ) : (
                <>
                  <Trans>Search servers, channels, and people</Trans>
                  <span className="qs-empty__sub">
                    <Trans>Type to search or browse your recent servers below</Trans>
                  </span>
                </>
              )}
            </div>
          ) : (
            sections
              .filter((section) => section.items.length > 0)
              .map((section) => (
                <div key={section.key} role="group" aria-label={section.heading} className="qs-group">
                  <div className={cx(dxUi.eyebrow, 'qs-group__heading')}>{section.heading}</div>
                  {section.items.map((entry) => {
                    const at = index++;
                    return <ResultRow key={`${entry.type}:${entry.id}`} entry={entry} index={at} selected={at === active} onPoint={setSelected} onOpen={go} />;
                  })}
                </div>
              ))
          )}
        </div>
        <div className="qs-footer" aria-hidden="true">
          <span>
            <kbd>↑</kbd>
            <kbd>↓</kbd>
            <Trans>navigate</Trans>
          </span>
          <span>
            <kbd>↵</kbd>
            <Trans>go</Trans>
          </span>
          <span>
            <kbd>esc</kbd>
            <Trans>close</Trans>
          </span>
        </div>
      </div>
    </div>
  );
}

function ResultPicture({ entry }: { entry: SwitcherResult }) {
  if (entry.type === 'server') return <ServerIconTile server={{ id: entry.id, name: entry.name, icon: entry.icon }} size={28} />;
  if (entry.type === 'channel') {
    return (
      <span className={cx('qs-row__tile', dxUi.floatHighlight)}>
        <Hash size={12} aria-hidden="true" />
      </span>
    );
  }
  if (entry.avatarUrl) return <img className="qs-row__avatar" src={entry.avatarUrl} alt="" />;
  return (
    <span className="ini qs-row__avatar" aria-hidden="true" style={letterTileStyle(nameHue(entry.userId ?? entry.id), 28)}>
      {nameInitial(entry.name)}
    </span>
  );
}

function ResultRow({
  entry,
  index,
  selected,
  onPoint,
  onOpen,
}: {
  entry: SwitcherResult;
  index: number;
  selected: boolean;
  onPoint: (index: number) => void;
  onOpen: (entry: SwitcherResult) => void;
}) {
  const second = entry.type === 'channel' ? entry.serverName : entry.subtitle;
  return (
    <button
      type="button"
      id={`qs-result-${index}`}
      data-index={index}
      role="option"
      aria-selected={selected}
      className={cx('qs-row', selected && cx('qs-row--on', dxUi.floatHighlight))}
      onMouseEnter={() => onPoint(index)}
      onClick={() => onOpen(entry)}
    >
      <ResultPicture entry={entry} />
      <span className="qs-row__text">
        <span className="qs-row__name">{entry.name}</span>
        {second && <span className="qs-row__sub">{second}</span>}
      </span>
      {selected && <CornerDownLeft size={14} aria-hidden="true" className="qs-row__enter" />}
    </button>
  );
}
