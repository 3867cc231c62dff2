// Loads the full emoji set on first use. Views that draw it read it through
// useEmojiCatalogue, which suspends until it is in (a Suspense boundary above
// shows the wait); code outside rendering starts the load and reads the value
// once it is in.
import { use } from 'react';
import { onDemand } from '../util/index.ts';

export type EmojiCatalogue = typeof import('./pickerData.ts');

export const emojiCatalogue = onDemand<EmojiCatalogue>(() => import('./pickerData.ts'));

/** The full emoji set; suspends the component while it loads. */
export function useEmojiCatalogue(): EmojiCatalogue {
  return emojiCatalogue.loaded() ?? use(emojiCatalogue.load());
}

/**
 * Starts the full set's load ahead of the picker (an opener pointed at or
 * focused). A failed load is left to the picker's own, which tries again.
 */
export function preloadEmojiCatalogue(): void {
  emojiCatalogue.load().catch(() => undefined);
}
