// GIF search (through the back end's Tenor paths, with a cache of every term
// for the window) and server stickers (each server's list, upload, delete, a
// usage record), plus the GIPHY sticker results the sticker picker shows.
import { proxy } from 'valtio';
import { apiFetch, API_ENDPOINTS, withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';

const stickerLog = logger('StickerStore');
const pickerLog = logger('StickerPicker');

export interface GifResult {
  id: string;
  title?: string;
  content_description?: string;
  url?: string;
  media_formats?: Partial<Record<'gif' | 'mp4' | 'tinygif' | 'nanogif', { url?: string }>>;
}

interface CachedSearch {
  results: GifResult[];
  nextPos: string;
}

export const gifSearchState = proxy({
  searchTerm: '',
  results: [] as GifResult[],
  nextPos: '',
  loading: false,
  featured: [] as GifResult[],
  trending: [] as string[],
  featuredLoading: false,
});
const cache = new Map<string, CachedSearch>();

/** The small rendition of a result (tinygif, else nanogif, else gif). */
export function gifPreviewUrl(result: GifResult): string {
  return result.media_formats?.tinygif?.url || result.media_formats?.nanogif?.url || result.media_formats?.gif?.url || '';
}

export async function searchGifs(term: string): Promise<void> {
  if (!term.trim()) {
    clearGifSearch();
    return;
  }
  const cached = cache.get(term);
  if (cached) {
    Object.assign(gifSearchState, { searchTerm: term, results: cached.results, nextPos: cached.nextPos, loading: false });
    return;
  }
  Object.assign(gifSearchState, { searchTerm: term, loading: true });
  try {
    const answer = await apiFetch<{ results?: GifResult[]; next?: string }>(withQuery(API_ENDPOINTS.TENOR_SEARCH, { q: term, limit: 20 }));
    const entry = { results: answer?.results ?? [], nextPos: answer?.next ?? '' };
    cache.set(term, entry);
    if (gifSearchState.searchTerm === term) Object.assign(gifSearchState, { results: entry.results, nextPos: entry.nextPos });
  } catch {
    if (gifSearchState.searchTerm === term) Object.assign(gifSearchState, { results: [], nextPos: '' });
  } finally {
    gifSearchState.loading = false;
  }
}

export async function loadMoreGifs(): Promise<void> {
  const { searchTerm: term, nextPos, loading } = gifSearchState;
  if (!term || !nextPos || loading) return;
  gifSearchState.loading = true;
  try {
    const answer = await apiFetch<{ results?: GifResult[]; next?: string }>(withQuery(API_ENDPOINTS.TENOR_SEARCH, { q: term, limit: 20, pos: nextPos }));
    const results = [...gifSearchState.results, ...(answer?.results ?? [])];
    const next = answer?.next ?? '';
    cache.set(term, { results, nextPos: next });
    Object.assign(gifSearchState, { results, nextPos: next });
  } catch {
    // Quietly: the list stays as it was.
  } finally {
    gifSearchState.loading = false;
  }
}

export async function getFeaturedGifs(): Promise<void> {
  if (gifSearchState.featured.length > 0 || gifSearchState.featuredLoading) return;
  gifSearchState.featuredLoading = true;
  try {
    const answer = await apiFetch<{ results?: GifResult[] }>(withQuery(API_ENDPOINTS.TENOR_FEATURED, { limit: 30 }));
    gifSearchState.featured = answer?.results ?? [];
  } catch {
    // Quietly.
  } finally {
    gifSearchState.featuredLoading = false;
  }
}

export async function getTrendingTerms(): Promise<void> {
  if (gifSearchState.trending.length > 0) return;
  try {
    const answer = await apiFetch<{ results?: unknown[] }>(API_ENDPOINTS.TENOR_TRENDING);
    gifSearchState.trending = (answer?.results ?? []).filter((term): term is string => typeof term === 'string');
  } catch {
    // Quietly.
  }
}

export function registerGifShare(id: string, term: string): void {
  void apiFetch(API_ENDPOINTS.TENOR_SHARE, { method: 'POST', body: { id, q: term } }).catch(() => {});
}

export function clearGifSearch(): void {
  Object.assign(gifSearchState, { searchTerm: '', results: [], nextPos: '', loading: false });
}

// --- stickers ---------------------------------------------------------------------------

export interface Sticker {
  id: string;
  serverId: string;
  name: string;
  url: string;
  description?: string;
  tags?: string;
  format?: string;
  uploaderId: string;
  createdAt: string;
}

export const STICKER_FRECENCY_KEY = 'velmor_sticker_frecency';
const DAY_MS = 24 * 60 * 60 * 1000;

function readStickerFrecency(): Record<string, { count: number; lastUsed: number }> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(STICKER_FRECENCY_KEY) ?? '{}');
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, { count: number; lastUsed: number }>) : {};
  } catch {
    return {};
  }
}

export const stickerState = proxy({
  serverStickers: {} as Record<string, Sticker[]>,
  loading: {} as Record<string, boolean>,
  frecency: readStickerFrecency(),
});

/** A Lottie animation sticker (shown as a file: the client has no player for it). */
export function isLottieSticker(sticker: { format?: string; url?: string }): boolean {
  return sticker.format === 'lottie' || /\.json(?:$|[?#])/i.test(sticker.url ?? '');
}

export async function fetchServerStickers(serverId: string): Promise<void> {
  if (stickerState.loading[serverId]) return;
  stickerState.loading[serverId] = true;
  try {
    const answer = await apiFetch<unknown>(API_ENDPOINTS.SERVER_STICKERS(serverId));
    if (Array.isArray(answer)) stickerState.serverStickers = { ...stickerState.serverStickers, [serverId]: answer as Sticker[] };
  } catch (error) {
    stickerLog.warn('Failed to fetch stickers:', error);
  } finally {
    stickerState.loading[serverId] = false;
  }
}

export async function uploadSticker(serverId: string, name: string, file: Blob & { name?: string }, description?: string, tags?: string): Promise<Sticker | null> {
  const form = new FormData();
  form.append('name', name);
  if (description) form.append('description', description);
  if (tags) form.append('tags', tags);
  form.append('file', file, file.name ?? 'sticker');
  try {
    const created = await apiFetch<Sticker>(API_ENDPOINTS.SERVER_STICKERS(serverId), { method: 'POST', body: form });
    stickerState.serverStickers = { ...stickerState.serverStickers, [serverId]: [...(stickerState.serverStickers[serverId] ?? []), created] };
    return created;
  } catch (error) {
    stickerLog.warn('Failed to upload sticker:', error);
    return null;
  }
}

export async function deleteSticker(serverId: string, stickerId: string): Promise<boolean> {
  try {
    await apiFetch(API_ENDPOINTS.SERVER_STICKER_DELETE(serverId, stickerId), { method: 'DELETE' });
    stickerState.serverStickers = {
      ...stickerState.serverStickers,
      [serverId]: (stickerState.serverStickers[serverId] ?? []).filter((sticker) => sticker.id !== stickerId),
    };
    return true;
  } catch (error) {
    stickerLog.warn('Failed to delete sticker:', error);
    return false;
  }
}

export function trackStickerUsage(stickerId: string, now = Date.now()): void {
  const previous = stickerState.frecency[stickerId];
  stickerState.frecency[stickerId] = { count: (previous?.count ?? 0) + 1, lastUsed: now };
  try {
    localStorage.setItem(STICKER_FRECENCY_KEY, JSON.stringify(stickerState.frecency));
  } catch {
    // A convenience only.
  }
}

export function getFrequentStickers(serverId: string, limit = 10, now = Date.now()): Sticker[] {
  return (stickerState.serverStickers[serverId] ?? [])
    .map((sticker) => {
      const usage = stickerState.frecency[sticker.id];
      return { sticker, score: usage ? usage.count * Math.max(0, 1 - (now - usage.lastUsed) / DAY_MS / 7) : 0 };
    })
    .filter((entry) => entry.score > 0)
    .sort((a, b) => b.score - a.score)
    .slice(0, limit)
    .map((entry) => entry.sticker);
}

export function searchStickers(query: string, serverIds: readonly string[]): Sticker[] {
  const needle = query.toLowerCase();
  return serverIds.flatMap((id) =>
    (stickerState.serverStickers[id] ?? []).filter((sticker) =>
      [sticker.name, sticker.tags ?? '', sticker.description ?? ''].some((text) => text.toLowerCase().includes(needle)),
    ),
  );
}

/** GIPHY stickers: trending without a query, else the search. */
export async function fetchGiphyStickers(query: string): Promise<GifResult[]> {
  const trimmed = query.trim();
  try {
    const answer = await apiFetch<{ results?: GifResult[] }>(
      trimmed ? withQuery(API_ENDPOINTS.GIPHY_STICKERS_SEARCH, { q: trimmed, limit: 30 }) : withQuery(API_ENDPOINTS.GIPHY_STICKERS_TRENDING, { limit: 30 }),
    );
    return answer?.results ?? [];
  } catch (error) {
    pickerLog.warn(trimmed ? 'GIPHY search error:' : 'Failed to load GIPHY stickers:', error);
    return [];
  }
}
