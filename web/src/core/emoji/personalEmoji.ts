// The user's personal emoji: emoji that belong to the user and work in every
// server and direct conversation. Loads share one request; writes answer
// {ok, error} and never throw; the slot count comes with the user's own
// profile.
import { proxy, useSnapshot } from 'valtio';
import { apiFetch, API_ENDPOINTS, ApiError, withQuery } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { onSignOut } from '../lifecycle/index.ts';
import { logger } from '../logger.ts';
import { emojiResolution } from './resolver.ts';

const log = logger('personalEmoji');

export interface PersonalEmojiRecord {
  id: string;
  url: string;
  name: string;
  animated: boolean;
  createdAt: string;
}

export const PERSONAL_EMOJI_TYPES = ['png', 'jpg', 'jpeg', 'gif', 'webp'] as const;
export const ANIMATED_LIMIT = 10 * 1024 * 1024;
export const STILL_LIMIT = 256 * 1024;
export const MAX_EMOJI_NAME = 32;

export interface PersonalEmojiState {
  items: PersonalEmojiRecord[];
  loaded: boolean;
  loading: boolean;
  failed: boolean;
  supported: boolean | null;
  /** The account's slot count; null until the profile has brought it. */
  slots: number | null;
}

export const personalEmoji = proxy<PersonalEmojiState>({
  items: [],
  loaded: false,
  loading: false,
  failed: false,
  supported: null,
  slots: null,
});

export interface WriteResult {
  ok: boolean;
  /** The failure's text; empty for a generic failure. */
  error: string;
}

/** A record of the back end's answer, or null without a non-empty text id and url. */
export function normalizePersonalEmoji(value: unknown): PersonalEmojiRecord | null {
  if (typeof value !== 'object' || value === null) return null;
  const { id, url, name, animated, createdAt } = value as Record<string, unknown>;
  if (typeof id !== 'string' || !id || typeof url !== 'string' || !url) return null;
  return {
    id,
    url,
    name: typeof name === 'string' ? name : '',
    animated: animated === true,
    createdAt: typeof createdAt === 'string' ? createdAt : '',
  };
}

/** Every character outside letters, digits and "_" becomes "_"; at most 32 characters. */
export function normalizeEmojiName(text: string): string {
  return text.replace(/[^a-zA-Z0-9_]/g, '_').slice(0, MAX_EMOJI_NAME);
}

/** "<:name:id>", or "<a:name:id>" when animated. */
export function personalEmojiToken(emoji: { id: string; name: string; animated?: boolean }): string {
  return `<${emoji.animated ? 'a' : ''}:${emoji.name}:${emoji.id}>`;
}

export type FileCheck = { ok: true } | { ok: false; reason: 'type' | 'still-size' | 'animated-size' };

/** A file's extension (after the last ".", lower-cased) and size against the limits. */
export function checkEmojiFile(file: { name: string; size: number }): FileCheck {
  const dot = file.name.lastIndexOf('.');
  const extension = dot >= 0 ? file.name.slice(dot + 1).toLowerCase() : '';
  if (!(PERSONAL_EMOJI_TYPES as readonly string[]).includes(extension)) return { ok: false, reason: 'type' };
  if (extension === 'gif') return file.size <= ANIMATED_LIMIT ? { ok: true } : { ok: false, reason: 'animated-size' };
  return file.size <= STILL_LIMIT ? { ok: true } : { ok: false, reason: 'still-size' };
}

/** The failure's own text, or "" (generic) when it has no body, no message or only "HTTP nnn". */
export function writeErrorText(error: unknown): string {
  if (!(error instanceof ApiError) || error.body === undefined || error.body === null) return '';
  const message = error.message.trim();
  if (!message || /^HTTP \d{3}$/.test(message)) return '';
  return message;
}

let loadInFlight: Promise<void> | null = null;

export function loadPersonalEmoji(): Promise<void> {
  if (loadInFlight) return loadInFlight;
  if (personalEmoji.supported === false) return Promise.resolve();
  personalEmoji.loading = true;
  personalEmoji.failed = false;
  loadInFlight = (async () => {
    try {
      const answer = await apiFetch<unknown>(API_ENDPOINTS.USER_EMOJIS);
      const items = (Array.isArray(answer) ? answer : []).map(normalizePersonalEmoji).filter((item) => item !== null);
      Object.assign(personalEmoji, { items, loaded: true, supported: true, failed: false });
      emojiResolution.prime(items);
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) {
        Object.assign(personalEmoji, { supported: false, loaded: true, failed: false, items: [] });
      } else {
        personalEmoji.failed = true;
        log.warn('Failed to load personal emoji:', error);
      }
    } finally {
      personalEmoji.loading = false;
      loadInFlight = null;
    }
  })();
  return loadInFlight;
}

function failure(error: unknown, adding: boolean): WriteResult {
  log.warn('Personal emoji write failed:', error);
  if (adding && error instanceof ApiError && error.status === 404) personalEmoji.supported = false;
  return { ok: false, error: writeErrorText(error) };
}

export async function addPersonalEmoji(name: string, file: Blob & { name?: string }): Promise<WriteResult> {
  const clean = normalizeEmojiName(name.trim());
  if (!clean) return { ok: false, error: '' };
  const form = new FormData();
  form.append('file', file, file.name ?? 'emoji');
  form.append('name', clean);
  try {
    const created = normalizePersonalEmoji(await apiFetch<unknown>(API_ENDPOINTS.USER_EMOJIS, { method: 'POST', body: form }));
    if (!created) return { ok: false, error: '' };
    personalEmoji.items.push(created);
    personalEmoji.supported = true;
    emojiResolution.prime([created]);
    return { ok: true, error: '' };
  } catch (error) {
    return failure(error, true);
  }
}

export async function renamePersonalEmoji(id: string, name: string): Promise<WriteResult> {
  const clean = normalizeEmojiName(name.trim());
  if (!clean) return { ok: false, error: '' };
  try {
    await apiFetch(API_ENDPOINTS.USER_EMOJI(id), { method: 'PATCH', body: { name: clean } });
    const item = personalEmoji.items.find((entry) => entry.id === id);
    if (item) item.name = clean;
    emojiResolution.prime(personalEmoji.items);
    return { ok: true, error: '' };
  } catch (error) {
    return failure(error, false);
  }
}

export async function deletePersonalEmoji(id: string): Promise<WriteResult> {
  try {
    await apiFetch(API_ENDPOINTS.USER_EMOJI(id), { method: 'DELETE' });
    personalEmoji.items = personalEmoji.items.filter((entry) => entry.id !== id);
    emojiResolution.forget(id);
    return { ok: true, error: '' };
  } catch (error) {
    return failure(error, false);
  }
}

export function searchPersonalEmoji(query: string): PersonalEmojiRecord[] {
  const needle = query.toLowerCase();
  return personalEmoji.items.filter((item) => item.name.toLowerCase().includes(needle));
}

/** Reads the account's slot count from the user's own profile. */
export async function loadPersonalEmojiSlots(): Promise<void> {
  const userId = authState.user?.id;
  if (!userId) return;
  try {
    const answer = await apiFetch<{ user?: { personalEmojiSlots?: unknown } }>(withQuery(API_ENDPOINTS.USER_PROFILE, { userId }));
    setPersonalEmojiSlots(answer?.user?.personalEmojiSlots);
  } catch (error) {
    log.warn('Failed to load the emoji slots:', error);
  }
}

onSignOut('stores', () => {
  Object.assign(personalEmoji, { items: [], loaded: false, loading: false, failed: false, supported: null, slots: null });
});

/** Sets the account's slot count (from the user's own profile answer). */
export function setPersonalEmojiSlots(slots: unknown): void {
  personalEmoji.slots = typeof slots === 'number' && Number.isFinite(slots) && slots >= 0 ? Math.floor(slots) : null;
}

export function usePersonalEmoji() {
  const snap = useSnapshot(personalEmoji);
  const supported = snap.supported !== false;
  const slotsKnown = snap.slots !== null;
  const slots = snap.slots ?? 0;
  const used = snap.items.length;
  return {
    items: snap.items as readonly PersonalEmojiRecord[],
    loaded: snap.loaded,
    loading: snap.loading,
    failed: snap.failed,
    supported,
    slotsKnown,
    slots,
    used,
    canAdd: supported && slotsKnown && used < slots,
  };
}
