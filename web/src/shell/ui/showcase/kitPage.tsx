// Test page of the interface kit (built only with VELMOR_TEST_PAGES=1, into
// /__test__/kit.html). Shows every piece under the real stylesheets and gives
// the end-to-end tests a handle on the theme store.
import '../../styles/index.ts';
import { mountPage } from '../../mountPage.tsx';
import { clearTheme, setMode, setPalette, themeState } from '../../../settings/theme.ts';
import { applyThemeTokens, clearThemeTokens } from '../../styles/themeTokens.ts';
import { confirmDialog, showPrompt } from '../dialogRequests.ts';
import { KitShowcase } from './KitShowcase.tsx';

declare global {
  interface Window {
    __kit?: Record<string, unknown>;
  }
}

window.__kit = {
  setMode,
  setPalette,
  clearTheme,
  themeState,
  applyThemeTokens: (tokens: Record<string, string>) => applyThemeTokens(document.documentElement, tokens),
  clearThemeTokens: () => clearThemeTokens(document.documentElement),
  confirmDialog,
  showPrompt,
};

mountPage(<KitShowcase />);
