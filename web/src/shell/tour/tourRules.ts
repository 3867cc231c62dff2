// The first-run tour's rules: when it shows, which languages it offers in which order, and how the
// slides move.
import { baseLanguage, localeInfo, PACK_LANGUAGES, type LanguagePack } from '../../core/languagePacks/index.ts';

export const TOUR_SEEN_KEY_PREFIX = 'velmor-feature-tour-seen:';
export const SUGGESTIONS_SHOWN = 6;
export const SLIDE_COUNT = 6;

export const tourSeenKey = (userId: string) => `${TOUR_SEEN_KEY_PREFIX}${userId}`;

export function tourSeen(userId: string): boolean {
  try {
    return localStorage.getItem(tourSeenKey(userId)) === '1';
  } catch {
    return false;
  }
}

export function markTourSeen(userId: string): void {
  try {
    localStorage.setItem(tourSeenKey(userId), '1');
  } catch {
    // The back end still records the completion.
  }
}

/** The browser's preferred language codes, without repeats, in its order. */
export function browserLanguageCodes(nav: { languages?: readonly string[]; language?: string } = navigator): string[] {
  const list = nav.languages && nav.languages.length > 0 ? nav.languages : nav.language ? [nav.language] : [];
  return [...new Set(list.filter((tag) => typeof tag === 'string' && tag !== '').map(baseLanguage))];
}

export interface LanguageOption {
  code: string;
  native: string;
  english: string;
  pack: LanguagePack | null;
}

/** Official packs first, then more downloads, then higher completion. */
function betterPack(a: LanguagePack, b: LanguagePack): number {
  return (
    Number(b.is_official === true) - Number(a.is_official === true) ||
    (b.download_count ?? 0) - (a.download_count ?? 0) ||
    (b.completion_percent ?? 0) - (a.completion_percent ?? 0)
  );
}

/** English, then the best pack of every other language, ordered by the browser's preferences. */
export function languageOptions(packs: readonly LanguagePack[], browserCodes: readonly string[]): LanguageOption[] {
  const best = new Map<string, LanguagePack>();
  for (const pack of packs) {
    const code = baseLanguage(pack.locale);
    if (code === 'en') continue;
    const held = best.get(code);
    if (!held || betterPack(pack, held) < 0) best.set(code, pack);
  }
  const options: LanguageOption[] = [{ code: 'en', native: 'English', english: 'English', pack: null }];
  for (const [code, pack] of best) {
    const info = PACK_LANGUAGES[code] ?? localeInfo(pack.locale);
    options.push({ code, native: info?.native ?? pack.locale_name, english: info?.english ?? code, pack });
  }
  const rank = (code: string) => {
    const index = browserCodes.indexOf(code);
    return index === -1 ? 99 : index;
  };
  return options
    .map((option, index) => ({ option, index }))
    .sort((a, b) => rank(a.option.code) - rank(b.option.code) || a.option.english.localeCompare(b.option.english) || a.index - b.index)
    .map(({ option }) => option);
}

export interface SlidePosition {
  index: number;
  direction: 1 | -1;
}

/** Next: past the last slide the tour ends (answers null). */
export function nextSlide(position: SlidePosition, count = SLIDE_COUNT): SlidePosition | null {
  if (position.index >= count - 1) return null;
  return { index: position.index + 1, direction: 1 };
}

/** Back: never below the first slide. */
export function previousSlide(position: SlidePosition): SlidePosition {
  return { index: Math.max(0, position.index - 1), direction: -1 };
}

export function slideTo(position: SlidePosition, k: number): SlidePosition {
  return { index: k, direction: k > position.index ? 1 : -1 };
}

/** Two digits with a leading zero: 1 → "01". */
export const twoDigits = (n: number) => String(n).padStart(2, '0');
