import { afterEach, describe, expect, it, vi } from 'vitest';

const root = document.documentElement;

async function loadStore(stored: Record<string, string> = {}) {
  localStorage.clear();
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  root.removeAttribute('data-theme');
  root.removeAttribute('style');
  root.className = '';
  vi.resetModules();
  const store = await import('./theme.ts');
  const tokens = await import('../shell/styles/themeTokens.ts');
  return { ...store, ...tokens };
}

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

afterEach(() => localStorage.clear());

describe('theme store', () => {
  it('corrects an unknown stored palette to the default', async () => {
    const { themeState } = await loadStore({ velmor_palette_v3: 'no-such' });
    expect(themeState.palette).toBe('velmor');
    expect(root.getAttribute('data-theme')).toBe('velmor');
  });

  it('shows light over a stored palette, and the palette again in dark mode', async () => {
    const { themeState, setMode } = await loadStore({ velmor_palette_v3: 'tokyo', velmor_mode_v3: 'light' });
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.classList.contains('dark')).toBe(false);
    setMode('dark');
    expect(themeState.mode).toBe('dark');
    expect(root.getAttribute('data-theme')).toBe('tokyo');
    expect(root.classList.contains('dark')).toBe(true);
    expect(localStorage.getItem('velmor_mode_v3')).toBe('dark');
  });

  it('selects known palettes in dark mode, ignores unknown ones, and removes the attribute for "base"', async () => {
    const { themeState, setPalette, setMode } = await loadStore();
    setMode('light');
    setPalette('nord');
    expect([themeState.mode, themeState.palette, root.getAttribute('data-theme')]).toEqual(['dark', 'nord', 'nord']);
    setPalette('nope');
    expect(themeState.palette).toBe('nord');
    setPalette('base');
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(localStorage.getItem('velmor_palette_v3')).toBe('base');
  });

  it('holds transitions off for two frames around a switch', async () => {
    const { setPalette } = await loadStore();
    setPalette('dim');
    expect(root.classList.contains('theme-switching')).toBe(true);
    setPalette('mocha');
    await frame();
    expect(root.classList.contains('theme-switching')).toBe(true);
    await frame();
    await frame();
    expect(root.classList.contains('theme-switching')).toBe(false);
  });

  it('keeps custom theme mixes in step with the palette, and drops them with clearTheme or a mode change', async () => {
    const { setPalette, setMode, clearTheme, applyThemeTokens } = await loadStore();
    setPalette('base');
    applyThemeTokens(root, { '--bg-chat': '#224466' });
    const onBase = root.style.getPropertyValue('--bg-plate');
    expect(onBase).toMatch(/^#/);
    // "velmor" gives literal plates: the mix is no longer needed.
    setPalette('velmor');
    expect(root.style.getPropertyValue('--bg-plate')).toBe('');
    expect(root.style.getPropertyValue('--bg-chat')).toBe('#224466');
    clearTheme();
    expect(root.getAttribute('style') ?? '').toBe('');
    applyThemeTokens(root, { '--amber': '#00ff00' });
    setMode('light');
    expect(root.style.getPropertyValue('--amber')).toBe('');
  });
});
