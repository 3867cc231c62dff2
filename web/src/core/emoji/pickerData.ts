// The full standard emoji set (names, keywords, categories, atlas cells) and
// the picker's items, sections and search: loaded together on first use (the
// picker opened, a ":" completion), never with the page.
export * from './catalogue.ts';
export * from './pickerItems.ts';
