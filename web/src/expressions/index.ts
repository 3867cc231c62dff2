// Expressions: the personal emoji settings tab.
export { PersonalEmojiPanel } from './PersonalEmojiPanel.tsx';
