// Community packs grouped by locale for the onboarding page's language step.
import { localeInfo, type LanguagePack } from '../../core/languagePacks/index.ts';

export interface LocaleGroup {
  locale: string;
  flag: string | null;
  native: string;
  english: string;
  packs: LanguagePack[];
}

/** "pt_br" and "pt-BR" are one locale. */
export function normaliseLocale(code: string): string {
  const [language = '', ...rest] = code.trim().replace(/_/g, '-').split('-');
  return [language.toLowerCase(), ...rest.map((part) => part.toUpperCase())].join('-');
}

/** Packs grouped by normalised locale, sorted by English name (the code when unknown). */
export function groupPacksByLocale(packs: readonly LanguagePack[]): LocaleGroup[] {
  const groups = new Map<string, LocaleGroup>();
  for (const pack of packs) {
    const locale = normaliseLocale(pack.locale || '');
    if (!locale) continue;
    let group = groups.get(locale);
    if (!group) {
      const info = localeInfo(locale);
      group = { locale, flag: info?.flag ?? null, native: info?.native ?? locale, english: info?.english ?? locale, packs: [] };
      groups.set(locale, group);
    }
    group.packs.push(pack);
  }
  return [...groups.values()].sort((a, b) => a.english.localeCompare(b.english));
}

/** "by @name", else "by Name"; null without either. */
export function packAuthor(pack: Pick<LanguagePack, 'author_username' | 'author_name'>): string | null {
  if (pack.author_username) return `@${pack.author_username}`;
  return pack.author_name || null;
}
