// Serves the design tokens as the stylesheet "virtual:velmor-tokens.css",
// generated from src/shell/styles/tokens.ts with every mixed colour computed
// per palette, because the desktop engine cannot mix colours itself.
import type { Plugin } from 'vite';
import { tokensStylesheet } from '../src/shell/styles/tokenResolve.ts';

export const TOKENS_MODULE = 'virtual:velmor-tokens.css';
const RESOLVED = `\0${TOKENS_MODULE}`;

export function tokensCss(): Plugin {
  return {
    name: 'velmor-tokens-css',
    resolveId: (id) => (id === TOKENS_MODULE ? RESOLVED : null),
    load: (id) => (id === RESOLVED ? tokensStylesheet() : null),
  };
}
