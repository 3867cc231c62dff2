// Notification sounds: one per conversation kind ("dm", "channel"), each
// switchable and replaceable by a short audio file of the user's, kept in
// the browser's database (IndexedDB "velmor-sounds"). Plays are throttled per
// kind; every failure falls back to the built-in sound or to silence.
import { logger } from '../core/logger.ts';

const log = logger('notificationSounds');

export type SoundKind = 'dm' | 'channel';

export interface SoundPref {
  enabled: boolean;
  fileName: string | null;
}

export type NotificationSoundPrefs = Record<SoundKind, SoundPref>;

export type CustomSoundError = 'not-audio' | 'too-big' | 'too-long' | 'unplayable' | 'storage';

export const DEFAULT_SOUND_URL = '/sounds/notification.mp3';
export const MAX_SOUND_BYTES = 1048576;
export const MAX_SOUND_SECONDS = 6;
export const SOUND_VOLUME = 0.6;
export const SOUND_THROTTLE_MS = 1500;
export const SOUND_PREFS_KEY = 'velmor-notification-sounds';
const DB_NAME = 'velmor-sounds';
const STORE = 'files';

const KINDS: readonly SoundKind[] = ['dm', 'channel'];

function defaults(): NotificationSoundPrefs {
  return { dm: { enabled: true, fileName: null }, channel: { enabled: true, fileName: null } };
}

export function getSoundPrefs(): NotificationSoundPrefs {
  const prefs = defaults();
  try {
    const raw = localStorage.getItem(SOUND_PREFS_KEY);
    if (!raw) return prefs;
    const stored = JSON.parse(raw) as Partial<Record<SoundKind, Partial<SoundPref>>> | null;
    if (!stored || typeof stored !== 'object') return prefs;
    for (const kind of KINDS) {
      const own = stored[kind];
      if (own && typeof own === 'object') prefs[kind] = { ...prefs[kind], ...own };
    }
  } catch {
    return defaults();
  }
  return prefs;
}

function writePrefs(prefs: NotificationSoundPrefs): void {
  try {
    localStorage.setItem(SOUND_PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // The choice holds for this page only.
  }
}

export function setSoundEnabled(kind: SoundKind, enabled: boolean): NotificationSoundPrefs {
  const prefs = getSoundPrefs();
  prefs[kind] = { ...prefs[kind], enabled };
  writePrefs(prefs);
  return prefs;
}

// --- the database ----------------------------------------------------------------------------------------

function openDb(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('indexedDB open failed'));
  });
}

async function withStore<T>(mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const db = await openDb();
  try {
    return await new Promise<T>((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const request = run(tx.objectStore(STORE));
      let result: T;
      request.onsuccess = () => {
        result = request.result;
      };
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error ?? request.error ?? new Error('indexedDB request failed'));
      tx.onabort = () => reject(tx.error ?? new Error('indexedDB transaction aborted'));
    });
  } finally {
    db.close();
  }
}

// --- playable URLs ---------------------------------------------------------------------------------------

const objectUrls = new Map<SoundKind, string>();
const lastPlay = new Map<SoundKind, number>();

function revokeUrl(kind: SoundKind): void {
  const url = objectUrls.get(kind);
  if (url) {
    URL.revokeObjectURL(url);
    objectUrls.delete(kind);
  }
}

async function sourceOf(kind: SoundKind, prefs: NotificationSoundPrefs): Promise<string> {
  if (!prefs[kind].fileName) return DEFAULT_SOUND_URL;
  const cached = objectUrls.get(kind);
  if (cached) return cached;
  try {
    const file = await withStore<unknown>('readonly', (store) => store.get(kind));
    if (!(file instanceof Blob)) return DEFAULT_SOUND_URL;
    const url = URL.createObjectURL(file);
    objectUrls.set(kind, url);
    return url;
  } catch (error) {
    log.warn('custom sound unavailable, using the default', error);
    return DEFAULT_SOUND_URL;
  }
}

export async function playNotificationSound(kind: SoundKind, options: { preview?: boolean } = {}): Promise<void> {
  const prefs = getSoundPrefs();
  if (!options.preview) {
    if (!prefs[kind].enabled) return;
    const now = Date.now();
    const last = lastPlay.get(kind);
    if (last !== undefined && now - last < SOUND_THROTTLE_MS) return;
    lastPlay.set(kind, now);
  }
  const src = await sourceOf(kind, prefs);
  try {
    const audio = new Audio(src);
    audio.volume = SOUND_VOLUME;
    await audio.play();
  } catch (error) {
    log.debug('notification sound not played', error);
  }
}

/** The file's duration in seconds from its media metadata; null when it cannot be read. */
export function readDuration(file: Blob): Promise<number | null> {
  return new Promise((resolve) => {
    const url = URL.createObjectURL(file);
    const audio = new Audio();
    const done = (value: number | null) => {
      audio.removeAttribute('src');
      URL.revokeObjectURL(url);
      resolve(value);
    };
    audio.preload = 'metadata';
    audio.onloadedmetadata = () => done(audio.duration);
    audio.onerror = () => done(null);
    audio.src = url;
  });
}

export async function setCustomSound(kind: SoundKind, file: File): Promise<CustomSoundError | null> {
  if (!file.type.startsWith('audio/')) return 'not-audio';
  if (file.size > MAX_SOUND_BYTES) return 'too-big';
  const duration = await readDuration(file);
  if (duration === null) return 'unplayable';
  if (!Number.isFinite(duration) || duration > MAX_SOUND_SECONDS) return 'too-long';
  try {
    await withStore('readwrite', (store) => store.put(file, kind));
  } catch (error) {
    log.error('could not store the sound', error);
    return 'storage';
  }
  revokeUrl(kind);
  const prefs = getSoundPrefs();
  prefs[kind] = { ...prefs[kind], fileName: file.name };
  writePrefs(prefs);
  return null;
}

export async function resetSound(kind: SoundKind): Promise<void> {
  try {
    await withStore('readwrite', (store) => store.delete(kind));
  } catch {
    // Nothing stored, or nothing to reach: the default plays either way.
  }
  revokeUrl(kind);
  const prefs = getSoundPrefs();
  prefs[kind] = { ...prefs[kind], fileName: null };
  writePrefs(prefs);
}

/** For tests: forgets throttling and cached URLs. */
export function resetSoundStateForTests(): void {
  lastPlay.clear();
  for (const kind of KINDS) revokeUrl(kind);
}
