// Theme store, least form: colour mode, palette and the active custom theme
// id, persisted in local storage and stamped on the root element with the
// boot page's rule. The theme editor, community themes and the custom colour
// table build on this later.
import type { ReactNode } from 'react';
import { proxy, useSnapshot } from 'valtio';
import { msg } from '@lingui/core/macro';
import type { MessageDescriptor } from '@lingui/core';
import {
  applyModeAndPalette,
  BASE_PALETTE,
  DEFAULT_PALETTE,
  MODE_KEY,
  PALETTE_KEY,
} from '../shell/boot/palette.ts';
import { clearThemeTokens, refreshThemeTokens } from '../shell/styles/themeTokens.ts';

export type ThemeMode = 'dark' | 'light';

export interface PaletteInfo {
  id: string;
  label: MessageDescriptor;
}

/** The palettes in picker order. */
export const PALETTES: readonly PaletteInfo[] = [
  { id: 'velmor', label: msg`Velmor` },
  { id: 'tokyo', label: msg`Tokyo Night` },
  { id: BASE_PALETTE, label: msg`Charcoal` },
  { id: 'dark', label: msg`Dark` },
  { id: 'dim', label: msg`Dim` },
  { id: 'mocha', label: msg`Catppuccin` },
  { id: 'dracula', label: msg`Dracula` },
  { id: 'nord', label: msg`Nord` },
  { id: 'ghdark', label: msg`GitHub Dark` },
  { id: 'onedark', label: msg`One Dark` },
  { id: 'gruvbox', label: msg`Gruvbox` },
  { id: 'solarized', label: msg`Solarized` },
  { id: 'carbon', label: msg`Carbon` },
  { id: 'emberglow', label: msg`Emberglow` },
  { id: 'tidepool', label: msg`Tidepool` },
  { id: 'amethyst', label: msg`Amethyst` },
];

const KNOWN = new Set(PALETTES.map((p) => p.id));

export const THEME_KEY = 'velmor_theme_v3';

function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // Unwritable storage: the choice holds for this page only.
  }
}

function storedMode(): ThemeMode {
  return readStorage(MODE_KEY) === 'light' ? 'light' : 'dark';
}

function storedPalette(): string {
  const id = readStorage(PALETTE_KEY);
  return id !== null && KNOWN.has(id) ? id : DEFAULT_PALETTE;
}

export const themeState = proxy({
  mode: storedMode(),
  palette: storedPalette(),
  activeThemeId: null as string | null,
});

let pendingFrames: number[] = [];

/**
 * Stamps mode and palette on the root element. Transitions are held off for
 * two frames (class "theme-switching") so the whole window repaints at once;
 * a newer switch cancels the older one's pending release.
 */
function applyToDocument(): void {
  const root = document.documentElement;
  try {
    for (const id of pendingFrames) cancelAnimationFrame(id);
    root.classList.add('theme-switching');
    applyModeAndPalette(root, themeState.mode, themeState.palette);
    refreshThemeTokens(root);
    const first = requestAnimationFrame(() => {
      const second = requestAnimationFrame(() => {
        root.classList.remove('theme-switching');
        pendingFrames = [];
      });
      pendingFrames = [second];
    });
    pendingFrames = [first];
  } catch (error) {
    console.error('[ThemeStore]', 'Error applying theme to document:', error);
  }
}

/** Sets the colour mode; drops an active custom theme. */
export function setMode(mode: ThemeMode): void {
  const next: ThemeMode = mode === 'light' ? 'light' : 'dark';
  writeStorage(MODE_KEY, next);
  themeState.mode = next;
  clearTheme();
  applyToDocument();
}

export function toggleMode(): void {
  setMode(themeState.mode === 'light' ? 'dark' : 'light');
}

/** Selects a dark palette (and with it dark mode); unknown ids are ignored. */
export function setPalette(id: string): void {
  if (!KNOWN.has(id)) return;
  writeStorage(PALETTE_KEY, id);
  writeStorage(MODE_KEY, 'dark');
  themeState.palette = id;
  themeState.mode = 'dark';
  applyToDocument();
}

/** Drops the active custom theme: its inline colours go, the palette shows again. */
export function clearTheme(): void {
  clearThemeTokens(document.documentElement);
  themeState.activeThemeId = null;
  writeStorage(THEME_KEY, null);
}

/** Renders its children unchanged: the store applies itself to the document. */
export function ThemeProvider({ children }: { children?: ReactNode }) {
  return children;
}

export function useThemeStore() {
  return useSnapshot(themeState);
}

// The boot page stamped the stored choice already; this corrects an unknown
// stored palette to the default.
if (typeof document !== 'undefined') applyModeAndPalette(document.documentElement, themeState.mode, themeState.palette);
