// Custom themes at run time. A theme sets base tokens inline on the root
// element; the tokens mixed from them (plates, tints, control mixes) are
// literals in the stylesheet, so they are recomputed here and set inline too,
// under whichever palette is in force. Plain aliases (var() chains) follow by
// themselves.
import { BASE_PALETTE_ID } from './tokens.ts';
import { computeInlineTokens, type TokenValues } from './tokenResolve.ts';

interface Applied {
  custom: TokenValues;
  names: string[];
}

const applied = new WeakMap<HTMLElement, Applied>();

function paletteOf(root: HTMLElement): string {
  return root.getAttribute('data-theme') ?? BASE_PALETTE_ID;
}

function removeInline(root: HTMLElement, names: string[]): void {
  for (const name of names) root.style.removeProperty(name);
}

/** Sets a custom theme's tokens (token name to CSS value) and the mixes that follow from them. */
export function applyThemeTokens(root: HTMLElement, custom: TokenValues): void {
  const previous = applied.get(root);
  if (previous) removeInline(root, previous.names);
  const values = computeInlineTokens(paletteOf(root), custom);
  for (const [name, value] of Object.entries(values)) root.style.setProperty(name, value);
  applied.set(root, { custom: { ...custom }, names: Object.keys(values) });
}

/** Recomputes the inline mixes after the palette changed under an active custom theme. */
export function refreshThemeTokens(root: HTMLElement): void {
  const current = applied.get(root);
  if (current) applyThemeTokens(root, current.custom);
}

/** Removes every inline token a custom theme set. */
export function clearThemeTokens(root: HTMLElement): void {
  const current = applied.get(root);
  if (!current) return;
  removeInline(root, current.names);
  applied.delete(root);
}

/** The custom tokens currently applied to the root element, if any. */
export function activeThemeTokens(root: HTMLElement): TokenValues | null {
  const current = applied.get(root);
  return current ? { ...current.custom } : null;
}
