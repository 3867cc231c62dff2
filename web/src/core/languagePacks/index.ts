// Community language packs and the table of language names.
export * from './locales.ts';
export * from './store.ts';
