// Message catalogs. The English source catalog is built in; the language
// packs and the other locales are loaded on top of it later.
import { i18n } from '@lingui/core';
import { messages as en } from '../locales/en/messages.po';

export const BASE_LOCALE = 'en';

/** Activates English unless a locale is already active, and keeps <html lang> in step. */
export function activateBaseLocale(): void {
  if (i18n.locale) return;
  i18n.loadAndActivate({ locale: BASE_LOCALE, messages: en });
  document.documentElement.lang = BASE_LOCALE;
}

export { i18n };
