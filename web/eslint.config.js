// Lint rules of the web client.
import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

/** The desktop bridge object is reached only through src/shell/desktop.ts. */
const BRIDGE = '__VELMOR__';
const bridgeMessage = `Use src/shell/desktop.ts (IS_WEB, invoke, listen, emit) instead of touching ${BRIDGE}.`;

export default tseslint.config(
  { ignores: ['dist', 'coverage', 'node_modules', 'src/locales/**/*.js', 'src/locales/**/*.ts'] },
  {
    files: ['**/*.{ts,tsx,js}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: {
      ecmaVersion: 2022,
      globals: globals.browser,
    },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-syntax': [
        'error',
        { selector: `Identifier[name='${BRIDGE}']`, message: bridgeMessage },
        { selector: `Literal[value='${BRIDGE}']`, message: bridgeMessage },
      ],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: reactHooks.configs.recommended.rules,
  },
  {
    // The bridge's one owner; the boot page's handover script, which runs
    // before any module and only checks whether the bridge is there; and
    // tests, which stand in for the host.
    files: ['src/shell/desktop.ts', 'src/shell/boot/handover.ts', 'src/**/*.test.{ts,tsx}'],
    rules: { 'no-restricted-syntax': 'off' },
  },
  {
    files: ['*.config.{ts,js}', 'tools/**/*.ts', 'tests/e2e/**/*.ts'],
    languageOptions: { globals: globals.node },
  },
);
