// Colour mode and palette stamping. Runs in the boot page's head before the first
// paint so that the first frame already has the user's colours; the theme store
// applies the same rule when it loads, so both go through applyModeAndPalette.
//
// Inlined into index.html as a classic script: no imports allowed here.

export const MODE_KEY = 'velmor_mode_v3';
export const PALETTE_KEY = 'velmor_palette_v3';
export const DEFAULT_PALETTE = 'velmor';
/** The palette id that means "no palette attribute". */
export const BASE_PALETTE = 'base';

/**
 * Stamps the colour mode and palette on the root element. The palette id is not
 * validated: an unknown id matches no style rule and the base colours show.
 */
export function applyModeAndPalette(root: Element, mode: string | null, palette: string | null): void {
  const light = mode === 'light';
  const id = palette ?? DEFAULT_PALETTE;
  if (light) root.setAttribute('data-theme', 'light');
  else if (id !== BASE_PALETTE) root.setAttribute('data-theme', id);
  else root.removeAttribute('data-theme');
  root.classList.toggle('dark', !light);
}

export function stampStoredPalette(root: Element, getStorage: () => Pick<Storage, 'getItem'>): void {
  let mode: string | null;
  let palette: string | null;
  try {
    const storage = getStorage();
    mode = storage.getItem(MODE_KEY);
    palette = storage.getItem(PALETTE_KEY);
  } catch {
    // Unreadable storage keeps the built-in dark colours; the theme store retries.
    return;
  }
  applyModeAndPalette(root, mode, palette);
}
