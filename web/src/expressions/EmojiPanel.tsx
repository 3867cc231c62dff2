// The emoji panel: frequently used, personal, server and standard emoji in
// sections with a rail, a search with graded results, a remembered skin tone,
// collapsible and shortened sections, keyboard moves, and only the rows in
// view drawn. The full emoji set loads with the first opening (or earlier,
// when a button that opens the panel is pointed at or focused); until it is
// in, the panel shows its search field, which takes the focus and the typing,
// above a spinner.
import {
  Suspense,
  useDeferredValue,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type Dispatch,
  type KeyboardEvent,
  type RefObject,
  type SetStateAction,
} from 'react';
import { useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { ChevronDown, ChevronRight, Clock, Loader2, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import {
  emojiState,
  ensureServerEmojis,
  loadPersonalEmoji,
  loadPersonalEmojiSlots,
  personalEmoji,
  personalEmojiToken,
  readCollapsed,
  readRecents,
  readTone,
  recentKeysByScore,
  recordRecent,
  trackUsage,
  useEmojiCatalogue,
  writeCollapsed,
  writeTone,
  type PickerItem,
  type PickerRow,
  type PickerSection,
} from '../core/emoji/index.ts';
import { serverStoreState } from '../core/serverStore/index.ts';
import { authState } from '../core/auth/index.ts';
import { avatarPicture, avatarSeed, getDefaultAvatar } from '../shell/ui/index.ts';
import './emojiPanel.css';

export interface EmojiPanelProps {
  serverId?: string | null;
  onEmojiSelect: (choice: { emoji: string }) => void;
  /** Server emoji of the panel's server go out as their token too (reactions). */
  idSyntax?: boolean;
  /** Asked to close (the link to the personal emoji settings). */
  onClose?: () => void;
}

const CLAP = '1f44f';
const TONES = [0, 1, 2, 3, 4, 5] as const;

function itemLabel(item: PickerItem): string {
  return item.kind === 'u' ? `:${item.emoji.id}:` : `:${item.name}:`;
}

function Picture({ item, tone, size = 32 }: { item: PickerItem; tone: number; size?: number }) {
  const { atlasPicture, atlasStyle } = useEmojiCatalogue();
  if (item.kind === 'c') return <img src={item.url} alt="" width={size} height={size} loading="lazy" draggable={false} className="ep-custom" />;
  const style = atlasStyle(atlasPicture(item.emoji.unified, item.emoji.toneable ? tone : 0), size) as CSSProperties;
  return <span className="ep-atlas" style={style} aria-hidden />;
}

function ToneSample({ tone, size }: { tone: number; size: number }) {
  const { atlasPicture, atlasStyle } = useEmojiCatalogue();
  return <span className="ep-atlas" style={atlasStyle(atlasPicture(CLAP, tone), size) as CSSProperties} aria-hidden />;
}

const touchOnly = () => window.matchMedia?.('(pointer: coarse)').matches === true;

/** What the panel shows comes in: the personal emoji and the custom emoji of every server (each asked at most once). */
function requestPanelData(): void {
  if (!personalEmoji.loaded && !personalEmoji.loading) void loadPersonalEmoji();
  if (personalEmoji.slots === null) void loadPersonalEmojiSlots();
  ensureServerEmojis(serverStoreState.servers.map((server) => server.id));
}

interface SearchText {
  query: string;
  setQuery: Dispatch<SetStateAction<string>>;
  /** Whether the waiting panel's search field held the focus when the set came in; null when it was never shown. */
  searchHeld: RefObject<boolean | null>;
}

export function EmojiPanel(props: EmojiPanelProps) {
  // The search text outlives the wait for the full set: what is typed meanwhile is searched once it is in.
  const [query, setQuery] = useState('');
  const searchHeld = useRef<boolean | null>(null);
  // Asked for at the opening, alongside the full set's load rather than after it.
  useEffect(requestPanelData, []);
  return (
    <Suspense fallback={<WaitingPanel query={query} setQuery={setQuery} searchHeld={searchHeld} />}>
      <LoadedEmojiPanel {...props} query={query} setQuery={setQuery} searchHeld={searchHeld} />
    </Suspense>
  );
}

/** The panel while the full set loads: its search field, focused as the panel's is, and a spinner. */
function WaitingPanel({ query, setQuery, searchHeld }: SearchText) {
  const { t } = useLingui();
  const search = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    const field = search.current;
    if (!touchOnly()) field?.focus();
    return () => {
      searchHeld.current = field !== null && document.activeElement === field;
    };
  }, [searchHeld]);
  return (
    <div className="ep-panel" aria-busy="true">
      <div className="ep-top">
        <input
          ref={search}
          className="ep-search"
          value={query}
          aria-label={t`Search emoji`}
          placeholder={t`Find the perfect emoji`}
          data-autofocus
          onChange={(event) => setQuery(event.target.value)}
        />
      </div>
      <div className="ep-body ep-wait">
        <Loader2 className="ep-spin" aria-hidden />
      </div>
    </div>
  );
}

function LoadedEmojiPanel({ serverId = null, onEmojiSelect, idSyntax = false, onClose, query, setQuery, searchHeld }: EmojiPanelProps & SearchText) {
  const { buildRows, buildSections, nativeInTone, searchSections, standardEmojiById, visibleRange } = useEmojiCatalogue();
  const { t } = useLingui();
  const navigate = useNavigate();
  const stores = useSnapshot(emojiState);
  const personal = useSnapshot(personalEmoji);
  const serverList = useSnapshot(serverStoreState).servers;
  const user = useSnapshot(authState).user;
  const deferredQuery = useDeferredValue(query.trim().toLowerCase());
  const [tone, setTone] = useState(readTone);
  const [toneOpen, setToneOpen] = useState(false);
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const [recentKeys] = useState(() => recentKeysByScore(readRecents(), Date.now()));
  const [view, setView] = useState({ top: 0, height: 400 });
  const [activeCell, setActiveCell] = useState<{ rows: unknown; row: number; col: number } | null>(null);
  const [keyboard, setKeyboard] = useState(false);
  const list = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);
  const frame = useRef<number | null>(null);
  const pendingJump = useRef<string | null>(null);

  useEffect(() => {
    // Once per opening; after a wait, only where the waiting panel's field still held the focus.
    if (!touchOnly() && searchHeld.current !== false) search.current?.focus();
  }, [searchHeld]);

  const sections = useMemo(
    () =>
      buildSections({
        personal: personal.items,
        // Without a picture of their own, the generated one the rest of the app shows for them.
        avatarUrl: user ? (avatarPicture(user) ?? getDefaultAvatar(avatarSeed(user))) : '',
        userName: String(user?.name ?? user?.username ?? ''),
        personalAddLink: personal.supported !== false && personal.loaded && !personal.failed && (personal.slots ?? 0) > 0,
        servers: serverList.map((server) => ({
          id: server.id,
          name: String(server.name ?? ''),
          iconUrl: typeof server.icon === 'string' ? server.icon : undefined,
          emojis: stores.serverEmojis[server.id] ?? [],
        })),
        currentServerId: serverId,
        recentKeys,
      }),
    [buildSections, personal, user, serverList, stores.serverEmojis, serverId, recentKeys],
  );
  const shown = useMemo(() => (deferredQuery ? searchSections(sections, deferredQuery) : sections), [searchSections, sections, deferredQuery]);
  const layout = useMemo(() => buildRows(shown, deferredQuery ? new Set() : collapsed, expanded), [buildRows, shown, deferredQuery, collapsed, expanded]);
  const itemRows = useMemo(() => layout.rows.map((row, index) => ({ row, index })).filter(({ row }) => row.type === 'items'), [layout]);

  // Rebuilding the rows clears the active cell.
  const active = activeCell && activeCell.rows === layout.rows ? activeCell : null;
  const setActive = (cell: { row: number; col: number }) => setActiveCell({ rows: layout.rows, ...cell });
  useEffect(() => {
    const target = pendingJump.current;
    if (target && !deferredQuery) {
      pendingJump.current = null;
      list.current?.scrollTo({ top: layout.jumps.get(target) ?? 0 });
    }
  }, [layout, deferredQuery]);

  const sample = () => {
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const element = list.current;
      if (element) setView({ top: element.scrollTop, height: element.clientHeight || 400 });
    });
  };
  useEffect(() => {
    sample();
    return () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, []);

  const [first, end] = visibleRange(layout.rows, view.top, view.height);
  const current = useMemo(() => {
    let key: string | null = null;
    let best = -1;
    for (const [section, offset] of layout.jumps) {
      if (offset <= view.top + 32 && offset > best) {
        best = offset;
        key = section;
      }
    }
    return key;
  }, [layout, view.top]);

  const activeItem = (() => {
    if (active) {
      const row = layout.rows[active.row];
      if (row?.type === 'items') return row.items[active.col] ?? null;
    }
    const firstRow = itemRows[0]?.row;
    return firstRow?.type === 'items' ? (firstRow.items[0] ?? null) : null;
  })();

  const pick = (item: PickerItem) => {
    recordRecent(item.key);
    if (item.kind === 'u') {
      onEmojiSelect({ emoji: nativeInTone(item.emoji, tone) });
      return;
    }
    if (item.from === 'personal') {
      onEmojiSelect({ emoji: personalEmojiToken(item) });
      return;
    }
    trackUsage(item.id);
    const own = item.serverId === serverId && !idSyntax;
    onEmojiSelect({ emoji: own ? `:${item.name}:` : personalEmojiToken(item) });
  };

  const toggleSection = (section: PickerSection) => {
    const next = new Set(collapsed);
    if (next.has(section.key)) next.delete(section.key);
    else next.add(section.key);
    setCollapsed(next);
    writeCollapsed(next);
    setExpanded((previous) => {
      const copy = new Set(previous);
      copy.delete(section.key);
      return copy;
    });
  };

  const jump = (key: string) => {
    if (query) {
      pendingJump.current = key;
      setQuery('');
      return;
    }
    list.current?.scrollTo({ top: layout.jumps.get(key) ?? 0 });
  };

  const bringIntoView = (rowIndex: number) => {
    const element = list.current;
    const row = layout.rows[rowIndex];
    if (!element || !row) return;
    if (row.top < element.scrollTop + 32) element.scrollTop = Math.max(0, row.top - 32);
    else if (row.top + row.height > element.scrollTop + element.clientHeight) element.scrollTop = row.top + row.height - element.clientHeight;
  };

  const move = (key: string) => {
    if (itemRows.length === 0) return false;
    const position = itemRows.findIndex(({ index }) => index === active?.row);
    let next: { row: number; col: number };
    if (!active || position < 0) next = { row: itemRows[0].index, col: 0 };
    else {
      const rowOf = (at: number) => itemRows[at].row as Extract<PickerRow, { type: 'items' }>;
      const clampCol = (at: number, col: number) => Math.min(col, rowOf(at).items.length - 1);
      if (key === 'ArrowDown') {
        const at = Math.min(itemRows.length - 1, position + 1);
        next = { row: itemRows[at].index, col: clampCol(at, active.col) };
      } else if (key === 'ArrowUp') {
        const at = Math.max(0, position - 1);
        next = { row: itemRows[at].index, col: clampCol(at, active.col) };
      } else if (key === 'ArrowRight') {
        if (active.col + 1 < rowOf(position).items.length) next = { row: active.row, col: active.col + 1 };
        else if (position + 1 < itemRows.length) next = { row: itemRows[position + 1].index, col: 0 };
        else next = active;
      } else {
        if (active.col > 0) next = { row: active.row, col: active.col - 1 };
        else if (position > 0) next = { row: itemRows[position - 1].index, col: rowOf(position - 1).items.length - 1 };
        else next = active;
      }
    }
    setActive(next);
    setKeyboard(true);
    bringIntoView(next.row);
    return true;
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (move(event.key)) event.preventDefault();
    } else if (event.key === 'ArrowLeft' || event.key === 'ArrowRight') {
      if ((keyboard || query === '') && move(event.key)) event.preventDefault();
    } else if (event.key === 'Enter') {
      const item = active ? activeItem : deferredQuery ? activeItem : null;
      if (item) {
        event.preventDefault();
        pick(item);
      }
    }
  };

  const railSections = shown.filter((section) => section.rail && (section.items.length > 0 || section.addLink));
  const firstCategory = railSections.findIndex((section) => section.key.startsWith('cat:'));
  const hovered = !keyboard && active ? activeItem : null;

  const renderRow = (row: PickerRow, index: number) => {
    const style: CSSProperties = { top: row.top, height: row.height };
    if (row.type === 'header') {
      const { section } = row;
      return (
        <button key={row.key} type="button" className="ep-header" style={style} onClick={() => toggleSection(section)} aria-expanded={!row.collapsed}>
          {section.mark.type === 'image' && section.mark.url ? <img src={section.mark.url} alt="" width={16} height={16} /> : null}
          {section.key === 'recent' ? <Clock size={14} aria-hidden /> : null}
          <span>{section.label}</span>
          {row.collapsed ? <ChevronRight size={14} aria-hidden /> : <ChevronDown size={14} aria-hidden />}
        </button>
      );
    }
    if (row.type === 'link') {
      return (
        <button
          key={row.key}
          type="button"
          className="ep-link"
          style={style}
          onClick={() => {
            onClose?.();
            void navigate('/settings?tab=emoji');
          }}
        >
          {t`Add an emoji of your own.`}
        </button>
      );
    }
    return (
      <div key={row.key} className="ep-row" style={style} role="row">
        {row.items.map((item, col) => (
          <button
            key={item.key}
            type="button"
            role="gridcell"
            className={active?.row === index && active.col === col ? 'ep-cell ep-cell-active' : 'ep-cell'}
            aria-label={itemLabel(item)}
            data-emoji-key={item.key}
            onMouseEnter={() => {
              setActive({ row: index, col });
              setKeyboard(false);
            }}
            onClick={() => pick(item)}
          >
            <Picture item={item} tone={tone} />
          </button>
        ))}
        {row.more > 0 ? (
          <button type="button" className="ep-cell ep-more" onClick={() => setExpanded((previous) => new Set(previous).add(row.section.key))}>
            {t`Show ${row.more} more`}
          </button>
        ) : null}
      </div>
    );
  };

  return (
    <div className="ep-panel" data-testid="emoji-panel" onKeyDown={onKeyDown}>
      <div className="ep-top">
        <input
          ref={search}
          className="ep-search"
          value={query}
          aria-label={t`Search emoji`}
          placeholder={hovered ? itemLabel(hovered) : t`Find the perfect emoji`}
          data-autofocus
          onChange={(event) => {
            setQuery(event.target.value);
            setKeyboard(false);
          }}
        />
        {query ? (
          <button
            type="button"
            className="ep-clear"
            aria-label={t`Clear search`}
            onClick={() => {
              setQuery('');
              search.current?.focus();
            }}
          >
            <X size={14} aria-hidden />
          </button>
        ) : null}
        <div className="ep-tone">
          <button type="button" title={t`Skin tone`} aria-label={t`Skin tone`} aria-expanded={toneOpen} onClick={() => setToneOpen((open) => !open)}>
            <ToneSample tone={tone} size={24} />
          </button>
          {toneOpen ? (
            <div
              className="ep-tone-group"
              role="radiogroup"
              aria-label={t`Skin tone`}
              onKeyDown={(event) => {
                if (event.key === 'Escape') {
                  event.stopPropagation();
                  setToneOpen(false);
                }
              }}
            >
              {TONES.map((value) => (
                <button
                  key={value}
                  type="button"
                  role="radio"
                  aria-checked={tone === value}
                  aria-label={value === 0 ? t`Default` : t`Tone ${value}`}
                  onClick={() => {
                    setTone(value);
                    writeTone(value);
                    setToneOpen(false);
                    search.current?.focus();
                  }}
                >
                  <ToneSample tone={value} size={24} />
                </button>
              ))}
            </div>
          ) : null}
        </div>
      </div>
      <div className="ep-body">
        <nav className="ep-rail" aria-label={t`Emoji sections`}>
          {railSections.map((section, index) => (
            <button
              key={section.key}
              type="button"
              title={section.label}
              aria-label={section.label}
              className={[!deferredQuery && current === section.key && 'ep-rail-current', index === firstCategory && index > 0 && 'ep-rail-gap']
                .filter(Boolean)
                .join(' ')}
              onClick={() => jump(section.key)}
            >
              {section.key === 'recent' ? (
                <Clock size={16} aria-hidden />
              ) : section.mark.type === 'image' && section.mark.url ? (
                <img src={section.mark.url} alt="" width={20} height={20} />
              ) : section.key.startsWith('cat:') ? (
                <Picture item={{ kind: 'u', key: '', emoji: standardEmojiById(section.items[0]?.kind === 'u' ? section.items[0].emoji.id : 'grinning')! }} tone={0} size={20} />
              ) : (
                <span className="ep-rail-initial">{section.label.slice(0, 1)}</span>
              )}
            </button>
          ))}
        </nav>
        <div ref={list} className="ep-list" onScroll={sample} role="grid" aria-label={t`Emoji`}>
          {layout.rows.length === 0 ? (
            <p className="ep-empty">{deferredQuery ? t`No emoji match “${query.trim()}”` : t`No emoji`}</p>
          ) : (
            <div className="ep-rows" style={{ height: layout.height }}>
              {layout.rows.slice(first, end).map((row, offset) => renderRow(row, first + offset))}
            </div>
          )}
        </div>
      </div>
      <footer className="ep-footer">
        {activeItem ? (
          <>
            <Picture item={activeItem} tone={tone} size={28} />
            <span className="ep-footer-text">
              {activeItem.kind === 'u'
                ? [activeItem.emoji.id, ...activeItem.emoji.aliases.slice(0, 2)].map((name) => `:${name}:`).join(' ')
                : itemLabel(activeItem)}
              {activeItem.kind === 'c' ? (
                <small>{activeItem.from === 'personal' ? t`Your emoji` : t`from ${activeItem.serverName ?? ''}`}</small>
              ) : null}
            </span>
          </>
        ) : null}
      </footer>
    </div>
  );
}
