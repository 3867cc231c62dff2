// What the emoji picker keeps between openings: the recently picked items
// (times picked and last pick), the collapsed sections and the skin tone.
// Every read tolerates missing or unreadable content; every write ignores
// failure.

export const RECENTS_KEY = 'velmor_picker_recents_v1';
export const COLLAPSED_KEY = 'velmor_picker_collapsed_v1';
export const TONE_KEY = 'velmor_emoji_tone';
export const MAX_RECENTS = 60;
const WEEK_MS = 7 * 24 * 60 * 60 * 1000;

export interface RecentEntry {
  /** Times picked. */
  n: number;
  /** Last pick, epoch ms. */
  t: number;
}
export type Recents = Record<string, RecentEntry>;

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage full or unavailable: the picker works without it.
  }
}

function parse(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function readRecents(): Recents {
  const value = parse(read(RECENTS_KEY));
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const out: Recents = {};
  for (const [key, entry] of Object.entries(value as Record<string, unknown>)) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { n, t } = entry as Record<string, unknown>;
    if (typeof n === 'number' && Number.isFinite(n) && typeof t === 'number' && Number.isFinite(t)) out[key] = { n, t };
  }
  return out;
}

/** n / (1 + age in weeks). */
export function recentScore(entry: RecentEntry, now: number): number {
  return entry.n / (1 + (now - entry.t) / WEEK_MS);
}

/** The recents keys, highest score first. */
export function recentKeysByScore(recents: Recents, now: number): string[] {
  return Object.keys(recents).sort((a, b) => recentScore(recents[b], now) - recentScore(recents[a], now));
}

/** Counts a pick of `key` (an item key, "u:" or "c:" and the emoji id), keeping the 60 best scores. */
export function recordRecent(key: string, now = Date.now()): Recents {
  const recents = readRecents();
  const previous = recents[key];
  recents[key] = { n: (previous?.n ?? 0) + 1, t: now };
  const keys = recentKeysByScore(recents, now);
  for (const dropped of keys.slice(MAX_RECENTS)) delete recents[dropped];
  write(RECENTS_KEY, JSON.stringify(recents));
  return recents;
}

export function readCollapsed(): Set<string> {
  const value = parse(read(COLLAPSED_KEY));
  return new Set(Array.isArray(value) ? value.filter((key): key is string => typeof key === 'string') : []);
}

export function writeCollapsed(collapsed: ReadonlySet<string>): void {
  write(COLLAPSED_KEY, JSON.stringify([...collapsed]));
}

/** The chosen skin tone, 0 (default) to 5; anything else reads as 0. */
export function readTone(): number {
  const text = read(TONE_KEY);
  return text !== null && /^[0-5]$/.test(text) ? Number(text) : 0;
}

export function writeTone(tone: number): void {
  write(TONE_KEY, String(tone));
}
