// Emoji data: the standard catalogue and its atlas, the picker's sections,
// search and rows, the server emoji store, the resolver of unknown custom
// emoji, personal emoji, and the composer's suggestion triggers.
export * from './catalogue.ts';
export * from './pickerStorage.ts';
export * from './pickerItems.ts';
export * from './serverEmoji.ts';
export * from './resolver.ts';
export * from './personalEmoji.ts';
export * from './suggestions.ts';
export * from './gifs.ts';
