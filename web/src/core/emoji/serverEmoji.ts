// Each server's custom emoji, loaded on demand, with upload, delete, a usage
// record kept in local storage, and lookups by id and by name over every
// loaded list (the first emoji met wins: servers in the map's order, emoji in
// list order).
import { proxy, useSnapshot } from 'valtio';
import { apiFetch, API_ENDPOINTS } from '../api/index.ts';
import { logger } from '../logger.ts';

const log = logger('EmojiStore');

export const FRECENCY_KEY = 'velmor_emoji_frecency';
const DAY_MS = 24 * 60 * 60 * 1000;

export interface CustomEmoji {
  id: string;
  serverId: string;
  name: string;
  url: string;
  animated: boolean;
}

export interface UsageEntry {
  count: number;
  lastUsed: number;
}

export interface EmojiState {
  serverEmojis: Record<string, CustomEmoji[]>;
  loading: Record<string, boolean>;
  frecency: Record<string, UsageEntry>;
}

function readFrecency(): Record<string, UsageEntry> {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(FRECENCY_KEY) ?? '{}');
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, UsageEntry>) : {};
  } catch {
    return {};
  }
}

export const emojiState = proxy<EmojiState>({ serverEmojis: {}, loading: {}, frecency: readFrecency() });

export function normalizeCustomEmoji(value: unknown, serverId: string): CustomEmoji | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.id !== 'string' || !record.id || typeof record.url !== 'string') return null;
  return {
    id: record.id,
    serverId: typeof record.serverId === 'string' ? record.serverId : serverId,
    name: typeof record.name === 'string' ? record.name : '',
    url: record.url,
    animated: record.animated === true,
  };
}

let indexedFrom: Record<string, CustomEmoji[]> | null = null;
let byId = new Map<string, CustomEmoji>();
let byName = new Map<string, CustomEmoji>();

function indexes(): void {
  if (indexedFrom === emojiState.serverEmojis) return;
  indexedFrom = emojiState.serverEmojis;
  byId = new Map();
  byName = new Map();
  for (const list of Object.values(emojiState.serverEmojis)) {
    for (const emoji of list) {
      if (!byId.has(emoji.id)) byId.set(emoji.id, emoji);
      if (!byName.has(emoji.name)) byName.set(emoji.name, emoji);
    }
  }
}

function replaceList(serverId: string, list: CustomEmoji[]): void {
  // A new map object marks the lookup indexes stale.
  emojiState.serverEmojis = { ...emojiState.serverEmojis, [serverId]: list };
}

export async function fetchServerEmojis(serverId: string): Promise<void> {
  if (emojiState.loading[serverId]) return;
  emojiState.loading[serverId] = true;
  try {
    const answer = await apiFetch<unknown>(API_ENDPOINTS.SERVER_EMOJIS(serverId));
    if (Array.isArray(answer)) {
      replaceList(
        serverId,
        answer.map((value) => normalizeCustomEmoji(value, serverId)).filter((emoji) => emoji !== null),
      );
    }
  } catch (error) {
    log.warn('Failed to fetch emojis:', error);
  } finally {
    emojiState.loading[serverId] = false;
  }
}

export function ensureServerEmojis(serverIds: readonly string[]): void {
  for (const id of serverIds) {
    if (id && !emojiState.serverEmojis[id] && !emojiState.loading[id]) void fetchServerEmojis(id);
  }
}

export async function uploadEmoji(serverId: string, name: string, file: Blob & { name?: string }): Promise<CustomEmoji | null> {
  // The name goes first: the back end checks the form's fields before it keeps the file.
  const form = new FormData();
  form.append('name', name);
  form.append('file', file, file.name ?? 'emoji');
  try {
    const created = normalizeCustomEmoji(
      await apiFetch<unknown>(API_ENDPOINTS.SERVER_EMOJIS(serverId), { method: 'POST', body: form }),
      serverId,
    );
    if (!created) throw new Error('The answer holds no emoji');
    replaceList(serverId, [...(emojiState.serverEmojis[serverId] ?? []), created]);
    return created;
  } catch (error) {
    log.warn('Failed to upload emoji:', error);
    return null;
  }
}

export async function deleteEmoji(serverId: string, emojiId: string): Promise<boolean> {
  try {
    await apiFetch(API_ENDPOINTS.SERVER_EMOJI_DELETE(serverId, emojiId), { method: 'DELETE' });
    replaceList(serverId, (emojiState.serverEmojis[serverId] ?? []).filter((emoji) => emoji.id !== emojiId));
    return true;
  } catch (error) {
    log.warn('Failed to delete emoji:', error);
    return false;
  }
}

export function trackUsage(emojiId: string, now = Date.now()): void {
  const previous = emojiState.frecency[emojiId];
  emojiState.frecency[emojiId] = { count: (previous?.count ?? 0) + 1, lastUsed: now };
  try {
    localStorage.setItem(FRECENCY_KEY, JSON.stringify(emojiState.frecency));
  } catch {
    // The usage record is a convenience.
  }
}

export function getFrequentEmojis(serverId: string, limit = 10, now = Date.now()): CustomEmoji[] {
  return (emojiState.serverEmojis[serverId] ?? [])
    .map((emoji) => {
      const usage = emojiState.frecency[emoji.id];
      const score = usage ? usage.count * Math.max(0, 1 - (now - usage.lastUsed) / DAY_MS / 7) : 0;
      return { emoji, score };
    })
    .filter((entry) => entry.score > 0)
    .sort((a, b) => b.score - a.score)
    .slice(0, limit)
    .map((entry) => entry.emoji);
}

export function searchEmojis(query: string, serverIds: readonly string[]): CustomEmoji[] {
  const needle = query.toLowerCase();
  return serverIds.flatMap((id) => (emojiState.serverEmojis[id] ?? []).filter((emoji) => emoji.name.toLowerCase().includes(needle)));
}

export function getEmojiById(id: string): CustomEmoji | undefined {
  indexes();
  return byId.get(id);
}

export function getEmojiByName(name: string): CustomEmoji | undefined {
  indexes();
  return byName.get(name);
}

export function useEmojiStore() {
  const snap = useSnapshot(emojiState);
  return {
    ...snap,
    fetchServerEmojis,
    ensureServerEmojis,
    uploadEmoji,
    deleteEmoji,
    trackUsage,
    getFrequentEmojis,
    searchEmojis,
    getEmojiById,
    getEmojiByName,
  };
}
