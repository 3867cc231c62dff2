// Emoji data: the shortcode table the message renderer reads, the picker's
// stored choices, the server emoji store, the resolver of unknown custom
// emoji, personal emoji, gifs and stickers, and the composer's suggestion
// triggers. The full standard set and the picker's items (pickerData.ts)
// load on first use through emojiCatalogue / useEmojiCatalogue.
export * from './shortcodes.ts';
export * from './pickerStorage.ts';
export * from './serverEmoji.ts';
export * from './resolver.ts';
export * from './personalEmoji.ts';
export * from './suggestions.ts';
export * from './gifs.ts';
export * from './pickerDataLoader.ts';
export type { AtlasPicture, CategoryId, StandardEmoji } from './catalogue.ts';
export type {
  CustomItem,
  CustomSource,
  PickerItem,
  PickerRow,
  PickerRows,
  PickerSection,
  SectionInput,
  SectionMark,
  ServerEmojiList,
  StandardItem,
} from './pickerItems.ts';
