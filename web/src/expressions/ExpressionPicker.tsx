// The expression popover above the composer: the emoji panel, the GIF picker
// and the sticker picker in tabs. A press outside closes it, except on the
// composer's expression buttons (they carry `data-expression-toggle`) and
// inside dialogs; Escape closes it.
import { useEffect, useRef, useState } from 'react';
import { useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { Loader2, X } from 'lucide-react';
import {
  clearGifSearch,
  fetchGiphyStickers,
  fetchServerStickers,
  getFeaturedGifs,
  getFrequentStickers,
  getTrendingTerms,
  gifPreviewUrl,
  gifSearchState,
  gifSendUrl,
  isLottieSticker,
  loadMoreGifs,
  registerGifShare,
  searchGifs,
  searchStickers,
  stickerState,
  trackStickerUsage,
  type GifResult,
  type Sticker,
} from '../core/emoji/index.ts';
import { EmojiPanel } from './EmojiPanel.tsx';
import { LottieStickerPlaceholder } from './LottieStickerPlaceholder.tsx';
import './expressionPicker.css';

export type ExpressionTab = 'emoji' | 'gif' | 'sticker';

export interface ExpressionPickerProps {
  isOpen: boolean;
  activeTab: ExpressionTab;
  onTab: (tab: ExpressionTab) => void;
  onClose: () => void;
  onEmojiSelect: (choice: { emoji: string }) => void;
  onGifSelect: (url: string, id: string) => void;
  onStickerSelect: (sticker: Pick<Sticker, 'id' | 'serverId' | 'name' | 'url'> & Partial<Sticker>) => void;
  serverId?: string | null;
  serverIds?: readonly string[];
}

function useDebounced(value: string, ms: number): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

export function GifPicker({ onSelect }: { onSelect: (url: string, id: string) => void }) {
  const { t } = useLingui();
  const state = useSnapshot(gifSearchState);
  const [text, setText] = useState(state.searchTerm);
  useEffect(() => {
    void getFeaturedGifs();
    void getTrendingTerms();
  }, []);
  // Each change restarts the wait; a cleared box clears the search at once.
  useEffect(() => {
    const term = text.trim();
    if (!term) return;
    const timer = setTimeout(() => void searchGifs(term), 300);
    return () => clearTimeout(timer);
  }, [text]);
  const searching = Boolean(text.trim());
  const list = (searching ? state.results : state.featured) as GifResult[];
  const choose = (gif: GifResult) => {
    registerGifShare(gif.id, gifSearchState.searchTerm);
    onSelect(gifSendUrl(gif), gif.id);
  };
  return (
    <div className="xp-gifs" data-testid="gif-picker">
      <input
        className="xp-search"
        autoFocus
        value={text}
        aria-label={t`Search GIFs`}
        placeholder={t`Search GIFs`}
        onChange={(event) => {
          setText(event.target.value);
          if (!event.target.value.trim()) clearGifSearch();
        }}
      />
      {!searching && state.trending.length > 0 ? (
        <div className="xp-chips">
          {state.trending.slice(0, 8).map((chip) => (
            <button key={chip} type="button" className="k-pill" onClick={() => setText(chip)}>
              {chip}
            </button>
          ))}
        </div>
      ) : null}
      <div
        className="xp-scroll"
        onScroll={(event) => {
          const element = event.currentTarget;
          if (element.scrollHeight - element.scrollTop - element.clientHeight < 200) void loadMoreGifs();
        }}
      >
        <h3>{t`Server GIFs`}</h3>
        <p className="xp-note">{t`This server doesn't have any GIFs yet`}</p>
        <h3>{searching ? t`Tenor Results` : t`Trending GIFs`}</h3>
        {(state.loading && list.length === 0) || (!searching && state.featuredLoading) ? (
          <Loader2 className="xp-spin" aria-hidden />
        ) : searching && list.length === 0 && !state.loading ? (
          <p className="xp-note">{t`No GIFs found for "${text.trim()}"`}</p>
        ) : (
          <div className="xp-grid xp-grid-2">
            {list.map((gif) => (
              <button key={gif.id} type="button" className="xp-gif" onClick={() => choose(gif)} title={gif.content_description || gif.title || 'GIF'}>
                <img src={gifPreviewUrl(gif)} alt={gif.content_description || gif.title || 'GIF'} loading="lazy" />
              </button>
            ))}
          </div>
        )}
      </div>
      <footer className="xp-footer">{t`Powered by Tenor`}</footer>
    </div>
  );
}

function StickerTile({ sticker, onPick }: { sticker: Sticker; onPick: () => void }) {
  return (
    <button type="button" className="xp-sticker" title={sticker.name} aria-label={sticker.name} onClick={onPick}>
      {isLottieSticker(sticker) ? (
        <LottieStickerPlaceholder name={sticker.name} />
      ) : (
        <img src={sticker.url} alt={sticker.name} loading="lazy" />
      )}
    </button>
  );
}

export function StickerPicker({
  serverId = null,
  serverIds = [],
  onSelect,
}: {
  serverId?: string | null;
  serverIds?: readonly string[];
  onSelect: ExpressionPickerProps['onStickerSelect'];
}) {
  const { t } = useLingui();
  const stickers = useSnapshot(stickerState);
  const [text, setText] = useState('');
  const [giphy, setGiphy] = useState<GifResult[]>([]);
  const [giphyLoading, setGiphyLoading] = useState(true);
  const query = useDebounced(text.trim(), 300);
  const shown = serverId ? [serverId, ...serverIds.filter((id) => id !== serverId)] : [...serverIds];
  const shownKey = shown.join(',');
  useEffect(() => {
    for (const id of shownKey ? shownKey.split(',') : []) if (!stickerState.serverStickers[id]) void fetchServerStickers(id);
  }, [shownKey]);
  useEffect(() => {
    let live = true;
    void fetchGiphyStickers(query).then((results) => {
      if (!live) return;
      setGiphy(results);
      setGiphyLoading(false);
    });
    return () => {
      live = false;
    };
  }, [query]);
  const searching = Boolean(text.trim());
  const anyLoading = shown.some((id) => stickers.loading[id]);
  const serverList = (searching ? searchStickers(text.trim(), shown) : shown.flatMap((id) => stickerState.serverStickers[id] ?? [])) as Sticker[];
  const frequent = !searching && serverId ? getFrequentStickers(serverId, 8) : [];
  const pickServer = (sticker: Sticker) => {
    trackStickerUsage(sticker.id);
    onSelect(sticker);
  };
  const pickGiphy = (result: GifResult) => {
    const raw = result.media_formats?.gif?.url || result.media_formats?.tinygif?.url || result.url || '';
    let url = raw;
    try {
      const parsed = new URL(raw);
      url = parsed.origin + parsed.pathname;
    } catch {
      // Kept as given.
    }
    onSelect({ id: result.id, serverId: '', name: result.content_description || result.title || 'Sticker', url, uploaderId: '', createdAt: '' });
  };
  return (
    <div className="xp-stickers" data-testid="sticker-picker">
      <input
        className="xp-search"
        autoFocus
        value={text}
        aria-label={t`Search stickers`}
        placeholder={t`Search stickers`}
        onChange={(event) => {
          setText(event.target.value);
          if (event.target.value.trim()) setGiphyLoading(true);
        }}
      />
      <div className="xp-scroll">
        {frequent.length > 0 ? (
          <>
            <h3>{t`Frequently Used`}</h3>
            <div className="xp-grid xp-grid-4">
              {frequent.map((sticker) => (
                <StickerTile key={sticker.id} sticker={sticker} onPick={() => pickServer(sticker)} />
              ))}
            </div>
          </>
        ) : null}
        <h3>{t`Server Stickers`}</h3>
        {anyLoading ? (
          <Loader2 className="xp-spin" aria-hidden />
        ) : serverList.length === 0 ? (
          <p className="xp-note">{searching ? t`No server stickers matching "${text.trim()}"` : t`This server doesn't have any stickers yet`}</p>
        ) : (
          <div className="xp-grid xp-grid-4">
            {serverList.map((sticker) => (
              <StickerTile key={sticker.id} sticker={sticker} onPick={() => pickServer(sticker)} />
            ))}
          </div>
        )}
        <h3>{searching ? t`GIPHY Stickers` : t`Trending Stickers`}</h3>
        {giphyLoading && giphy.length === 0 ? (
          <Loader2 className="xp-spin" aria-hidden />
        ) : searching && giphy.length === 0 ? (
          <p className="xp-note">{t`No GIPHY stickers found for "${text.trim()}"`}</p>
        ) : (
          <div className="xp-grid xp-grid-4">
            {giphy.map((result) => (
              <button key={result.id} type="button" className="xp-sticker" onClick={() => pickGiphy(result)} title={result.content_description || result.title || 'Sticker'}>
                <img src={gifPreviewUrl(result)} alt={result.content_description || result.title || 'Sticker'} loading="lazy" />
              </button>
            ))}
          </div>
        )}
      </div>
      <footer className="xp-footer">{t`Powered by GIPHY`}</footer>
    </div>
  );
}

export function ExpressionPicker({
  isOpen,
  activeTab,
  onTab,
  onClose,
  onEmojiSelect,
  onGifSelect,
  onStickerSelect,
  serverId = null,
  serverIds = [],
}: ExpressionPickerProps) {
  const { t } = useLingui();
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!isOpen) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (!target || root.current?.contains(target)) return;
      if (target.closest('[data-expression-toggle]') || target.closest('[role="dialog"]')) return;
      onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [isOpen, onClose]);
  if (!isOpen) return null;
  const tabs: [ExpressionTab, string][] = [
    ['emoji', t`Emoji`],
    ['gif', t`GIFs`],
    ['sticker', t`Stickers`],
  ];
  return (
    <div ref={root} className="xp-popover" data-testid="expression-picker">
      <div className="xp-head">
        <div role="tablist" aria-label={t`Expressions`}>
          {tabs.map(([tab, label]) => (
            <button key={tab} type="button" role="tab" aria-selected={activeTab === tab} className="k-pill" onClick={() => onTab(tab)}>
              {label}
            </button>
          ))}
        </div>
        <button type="button" className="xp-close" aria-label={t`Close`} onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="xp-body">
        {activeTab === 'emoji' ? <EmojiPanel serverId={serverId} onEmojiSelect={onEmojiSelect} onClose={onClose} /> : null}
        {activeTab === 'gif' ? (
          <GifPicker
            onSelect={(url, id) => {
              onGifSelect(url, id);
              onClose();
            }}
          />
        ) : null}
        {activeTab === 'sticker' ? (
          <StickerPicker
            serverId={serverId}
            serverIds={serverIds}
            onSelect={(sticker) => {
              onStickerSelect(sticker);
              onClose();
            }}
          />
        ) : null}
      </div>
    </div>
  );
}
