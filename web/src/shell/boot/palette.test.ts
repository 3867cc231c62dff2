import { describe, expect, it } from 'vitest';
import { MODE_KEY, PALETTE_KEY, stampStoredPalette } from './palette.ts';

function freshRoot(): HTMLElement {
  const root = document.createElement('html');
  root.className = 'dark notranslate';
  return root;
}

function storageWith(values: Record<string, string>) {
  return () => ({ getItem: (key: string) => values[key] ?? null });
}

describe('palette stamping', () => {
  it.each([
    { mode: 'light', palette: 'dracula', theme: 'light', dark: false },
    { mode: 'light', palette: undefined, theme: 'light', dark: false },
    { mode: undefined, palette: undefined, theme: 'velmor', dark: true },
    { mode: 'dark', palette: 'base', theme: null, dark: true },
    { mode: 'dark', palette: 'nord', theme: 'nord', dark: true },
    { mode: 'sepia', palette: 'no-such-palette', theme: 'no-such-palette', dark: true },
  ])('mode $mode and palette $palette give theme $theme', ({ mode, palette, theme, dark }) => {
    const root = freshRoot();
    const stored: Record<string, string> = {};
    if (mode) stored[MODE_KEY] = mode;
    if (palette) stored[PALETTE_KEY] = palette;
    stampStoredPalette(root, storageWith(stored));
    expect(root.getAttribute('data-theme')).toBe(theme);
    expect(root.classList.contains('dark')).toBe(dark);
    expect(root.classList.contains('notranslate')).toBe(true);
  });

  it('leaves the built-in dark colours when storage cannot be read', () => {
    const root = freshRoot();
    stampStoredPalette(root, () => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(root.classList.contains('dark')).toBe(true);
  });
});
