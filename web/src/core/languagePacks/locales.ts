// Names of the built-in locales and of the base languages of community packs: native name,
// English name and flag.

export interface LocaleInfo {
  native: string;
  english: string;
  flag: string;
}

export const SUPPORTED_LOCALES = [
  'ar', 'bn', 'de', 'en', 'es', 'fr', 'hi', 'id', 'it', 'ja', 'ko', 'nl', 'pl', 'pt-BR', 'ru', 'th', 'tr', 'uk', 'vi', 'zh-CN',
] as const;

export const LOCALE_TABLE: Readonly<Record<string, LocaleInfo>> = {
  en: { native: 'English', english: 'English', flag: '🇬🇧' },
  es: { native: 'Español', english: 'Spanish', flag: '🇪🇸' },
  fr: { native: 'Français', english: 'French', flag: '🇫🇷' },
  de: { native: 'Deutsch', english: 'German', flag: '🇩🇪' },
  ja: { native: '日本語', english: 'Japanese', flag: '🇯🇵' },
  'zh-CN': { native: '简体中文', english: 'Chinese (Simplified)', flag: '🇨🇳' },
  'pt-BR': { native: 'Português', english: 'Portuguese (Brazil)', flag: '🇧🇷' },
  ru: { native: 'Русский', english: 'Russian', flag: '🇷🇺' },
  ar: { native: 'العربية', english: 'Arabic', flag: '🇸🇦' },
  ko: { native: '한국어', english: 'Korean', flag: '🇰🇷' },
  it: { native: 'Italiano', english: 'Italian', flag: '🇮🇹' },
  tr: { native: 'Türkçe', english: 'Turkish', flag: '🇹🇷' },
  hi: { native: 'हिन्दी', english: 'Hindi', flag: '🇮🇳' },
  vi: { native: 'Tiếng Việt', english: 'Vietnamese', flag: '🇻🇳' },
  th: { native: 'ไทย', english: 'Thai', flag: '🇹🇭' },
  pl: { native: 'Polski', english: 'Polish', flag: '🇵🇱' },
  nl: { native: 'Nederlands', english: 'Dutch', flag: '🇳🇱' },
  id: { native: 'Bahasa', english: 'Indonesian', flag: '🇮🇩' },
  uk: { native: 'Українська', english: 'Ukrainian', flag: '🇺🇦' },
  bn: { native: 'বাংলা', english: 'Bengali', flag: '🇧🇩' },
};

const entry = (native: string, english: string, flag: string): LocaleInfo => ({ native, english, flag });

/** Base languages of pack locales, keyed by the lower-case primary subtag. */
export const PACK_LANGUAGES: Readonly<Record<string, LocaleInfo>> = {
  af: entry('Afrikaans', 'Afrikaans', '🇿🇦'),
  am: entry('አማርኛ', 'Amharic', '🇪🇹'),
  ar: entry('العربية', 'Arabic', '🇸🇦'),
  az: entry('Azərbaycanca', 'Azerbaijani', '🇦🇿'),
  be: entry('Беларуская', 'Belarusian', '🇧🇾'),
  bg: entry('Български', 'Bulgarian', '🇧🇬'),
  bn: entry('বাংলা', 'Bengali', '🇧🇩'),
  bs: entry('Bosanski', 'Bosnian', '🇧🇦'),
  ca: entry('Català', 'Catalan', '🇪🇸'),
  cs: entry('Čeština', 'Czech', '🇨🇿'),
  cy: entry('Cymraeg', 'Welsh', '🏴'),
  da: entry('Dansk', 'Danish', '🇩🇰'),
  de: entry('Deutsch', 'German', '🇩🇪'),
  el: entry('Ελληνικά', 'Greek', '🇬🇷'),
  en: entry('English', 'English', '🇬🇧'),
  es: entry('Español', 'Spanish', '🇪🇸'),
  et: entry('Eesti', 'Estonian', '🇪🇪'),
  eu: entry('Euskara', 'Basque', '🇪🇸'),
  fa: entry('فارسی', 'Persian', '🇮🇷'),
  fi: entry('Suomi', 'Finnish', '🇫🇮'),
  fil: entry('Filipino', 'Filipino', '🇵🇭'),
  fr: entry('Français', 'French', '🇫🇷'),
  ga: entry('Gaeilge', 'Irish', '🇮🇪'),
  gl: entry('Galego', 'Galician', '🇪🇸'),
  gu: entry('ગુજરાતી', 'Gujarati', '🇮🇳'),
  ha: entry('Hausa', 'Hausa', '🇳🇬'),
  he: entry('עברית', 'Hebrew', '🇮🇱'),
  hi: entry('हिन्दी', 'Hindi', '🇮🇳'),
  hr: entry('Hrvatski', 'Croatian', '🇭🇷'),
  hu: entry('Magyar', 'Hungarian', '🇭🇺'),
  hy: entry('Հայերեն', 'Armenian', '🇦🇲'),
  id: entry('Bahasa Indonesia', 'Indonesian', '🇮🇩'),
  is: entry('Íslenska', 'Icelandic', '🇮🇸'),
  it: entry('Italiano', 'Italian', '🇮🇹'),
  ja: entry('日本語', 'Japanese', '🇯🇵'),
  ka: entry('ქართული', 'Georgian', '🇬🇪'),
  kk: entry('Қазақ', 'Kazakh', '🇰🇿'),
  km: entry('ខ្មែរ', 'Khmer', '🇰🇭'),
  kn: entry('ಕನ್ನಡ', 'Kannada', '🇮🇳'),
  ko: entry('한국어', 'Korean', '🇰🇷'),
  ku: entry('Kurdî', 'Kurdish', '🇮🇶'),
  ky: entry('Кыргызча', 'Kyrgyz', '🇰🇬'),
  la: entry('Latina', 'Latin', '🇻🇦'),
  lo: entry('ລາວ', 'Lao', '🇱🇦'),
  lt: entry('Lietuvių', 'Lithuanian', '🇱🇹'),
  lv: entry('Latviešu', 'Latvian', '🇱🇻'),
  mk: entry('Македонски', 'Macedonian', '🇲🇰'),
  ml: entry('മലയാളം', 'Malayalam', '🇮🇳'),
  mn: entry('Монгол', 'Mongolian', '🇲🇳'),
  mr: entry('मराठी', 'Marathi', '🇮🇳'),
  ms: entry('Bahasa Melayu', 'Malay', '🇲🇾'),
  my: entry('မြန်မာ', 'Burmese', '🇲🇲'),
  ne: entry('नेपाली', 'Nepali', '🇳🇵'),
  nl: entry('Nederlands', 'Dutch', '🇳🇱'),
  no: entry('Norsk', 'Norwegian', '🇳🇴'),
  nb: entry('Norsk bokmål', 'Norwegian Bokmål', '🇳🇴'),
  nn: entry('Norsk nynorsk', 'Norwegian Nynorsk', '🇳🇴'),
  pa: entry('ਪੰਜਾਬੀ', 'Punjabi', '🇮🇳'),
  pl: entry('Polski', 'Polish', '🇵🇱'),
  ps: entry('پښتو', 'Pashto', '🇦🇫'),
  pt: entry('Português', 'Portuguese', '🇵🇹'),
  ro: entry('Română', 'Romanian', '🇷🇴'),
  ru: entry('Русский', 'Russian', '🇷🇺'),
  si: entry('සිංහල', 'Sinhala', '🇱🇰'),
  sk: entry('Slovenčina', 'Slovak', '🇸🇰'),
  sl: entry('Slovenščina', 'Slovenian', '🇸🇮'),
  so: entry('Soomaali', 'Somali', '🇸🇴'),
  sq: entry('Shqip', 'Albanian', '🇦🇱'),
  sr: entry('Српски', 'Serbian', '🇷🇸'),
  sv: entry('Svenska', 'Swedish', '🇸🇪'),
  sw: entry('Kiswahili', 'Swahili', '🇰🇪'),
  ta: entry('தமிழ்', 'Tamil', '🇮🇳'),
  te: entry('తెలుగు', 'Telugu', '🇮🇳'),
  tg: entry('Тоҷикӣ', 'Tajik', '🇹🇯'),
  th: entry('ไทย', 'Thai', '🇹🇭'),
  tk: entry('Türkmençe', 'Turkmen', '🇹🇲'),
  tl: entry('Tagalog', 'Tagalog', '🇵🇭'),
  tr: entry('Türkçe', 'Turkish', '🇹🇷'),
  uk: entry('Українська', 'Ukrainian', '🇺🇦'),
  ur: entry('اردو', 'Urdu', '🇵🇰'),
  uz: entry('Oʻzbekcha', 'Uzbek', '🇺🇿'),
  vi: entry('Tiếng Việt', 'Vietnamese', '🇻🇳'),
  yo: entry('Yorùbá', 'Yoruba', '🇳🇬'),
  zh: entry('中文', 'Chinese', '🇨🇳'),
  zu: entry('isiZulu', 'Zulu', '🇿🇦'),
};

/** The primary subtag of a locale, lower-cased ("pt-BR" → "pt"). */
export function baseLanguage(locale: string): string {
  return locale.split('-')[0]!.toLowerCase();
}

/** The built-in table by exact locale, else the base-language table by the locale's base. */
export function localeInfo(locale: string): LocaleInfo | null {
  return LOCALE_TABLE[locale] ?? PACK_LANGUAGES[baseLanguage(locale)] ?? null;
}
