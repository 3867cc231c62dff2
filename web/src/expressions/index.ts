// Expressions: the personal emoji settings tab.
export { PersonalEmojiPanel } from './PersonalEmojiPanel.tsx';
export { EmojiPanel, type EmojiPanelProps } from './EmojiPanel.tsx';
export { ExpressionPicker, GifPicker, StickerPicker, type ExpressionPickerProps, type ExpressionTab } from './ExpressionPicker.tsx';
export { useAutocomplete, emojiOptions, type SuggestionOption, type SuggestionState } from './useAutocomplete.tsx';
export { SuggestionPopup } from './SuggestionPopup.tsx';
export { LottieStickerPlaceholder } from './LottieStickerPlaceholder.tsx';
