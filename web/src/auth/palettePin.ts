// The sign-in and invite pages show the default palette in dark mode whatever
// the user chose, and give the user's look back when they go. This is the
// theme store's palette pin in the form these pages need; the theme editor
// takes it over.
import { useLayoutEffect } from 'react';
import { applyModeAndPalette, DEFAULT_PALETTE } from '../shell/boot/palette.ts';
import { activeThemeTokens, applyThemeTokens, clearThemeTokens } from '../shell/styles/themeTokens.ts';
import { themeState } from '../settings/theme.ts';

/**
 * Removes the custom inline colours and stamps `id` in dark mode. The answer
 * restores the stored mode and palette, then the custom colours: those set
 * while pinned, else those that were active when pinning.
 */
export function pinPaletteToDocument(id: string): () => void {
  const root = document.documentElement;
  const customAtPin = activeThemeTokens(root);
  clearThemeTokens(root);
  root.setAttribute('data-theme', id);
  root.classList.add('dark');
  return () => {
    const customNow = activeThemeTokens(root);
    applyModeAndPalette(root, themeState.mode, themeState.palette);
    const custom = customNow ?? customAtPin;
    if (custom) applyThemeTokens(root, custom);
  };
}

/** Pins the default palette while the calling view is shown (when `on`). */
export function usePinnedPalette(on: boolean): void {
  useLayoutEffect(() => (on ? pinPaletteToDocument(DEFAULT_PALETTE) : undefined), [on]);
}
