// What the showcase pulls from the kit's style names.
export { badgeCount, badgeUnread, buttonDanger, buttonGhost, buttonPrimary, buttonSecondary, chip, chipAccent, iconButton, textField } from '../controls.ts';
export { BubbleGlyph as Bubble } from '../glyphs.tsx';
