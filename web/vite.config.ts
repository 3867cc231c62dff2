// Build of the web client: multi-page output in dist/ for the desktop host's
// asset table and the web build. Scripts target the desktop engine (Chromium
// 102); stylesheets are lowered for it with Lightning CSS.
/// <reference types="vitest/config" />
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, loadEnv } from 'vite';
import react from '@vitejs/plugin-react';
import babel, { defineRolldownBabelPreset } from '@rolldown/plugin-babel';
import { lingui } from '@lingui/vite-plugin';
import { bootPage } from './tools/bootPage.ts';
import { firstScreenCss } from './tools/firstScreenCss.ts';
import { tokensCss } from './tools/tokensCss.ts';
import { defaultTrustedBackendDomains } from './tools/trustedBackendDomains.ts';
import { LOCAL_BACKEND } from './src/core/localAddresses.ts';

const root = path.dirname(fileURLToPath(import.meta.url));

/** The desktop engine. Lightning CSS encodes versions as major << 16. */
const TARGET = 'chrome102';
const CSS_TARGETS = { chrome: 102 << 16 };

/**
 * Test builds (VELMOR_TEST_PAGES=1): the test pages (the interface kit's
 * showcase) go into dist/__test__/, and the client carries the end-to-end
 * tests' page hook (src/core/testHooks.ts). A production build has neither.
 * The message list's page mounts the list and a send box for one channel;
 * the crop page opens the crop dialog over an image the test makes; the sounds
 * page offers custom notification sounds to the real checks.
 */
const TEST_PAGES = process.env.VELMOR_TEST_PAGES === '1';
const testPages: Record<string, string> = TEST_PAGES
  ? { 'test-kit': path.join(root, '__test__/kit.html'), 'test-messages': path.join(root, '__test__/messages.html'), 'test-crop': path.join(root, '__test__/crop.html'), 'test-sounds': path.join(root, '__test__/sounds.html') }
  : {};

/** Lingui's macros are compiled by Babel, only in files that import them. */
const linguiMacros = defineRolldownBabelPreset({
  preset: () => ({ plugins: ['@lingui/babel-plugin-lingui-macro'] }),
  rolldown: { filter: { code: /@lingui\/(core|react)\/macro/ } },
});

/** The configured back ends' domains, the default of VITE_TRUSTED_BACKEND_DOMAINS. */
function trustedDomainsDefault(mode: string): string {
  const env = loadEnv(mode, root, 'VITE_');
  const backends = [env.VITE_PRIMARY_API_BACKEND?.trim() || LOCAL_BACKEND, ...(env.VITE_ALTERNATE_API_BACKENDS ?? '').split(',')];
  return defaultTrustedBackendDomains(backends.map((url) => url.trim()).filter(Boolean)).join(',');
}

/**
 * The router's package exports offer only its development build (with its
 * checks and warnings); builds take its production build by path.
 */
const ROUTER_PRODUCTION = path.join(root, 'node_modules/react-router/dist/production/index.mjs');

export default defineConfig(({ command, mode }) => ({
  root,
  resolve: command === 'build' ? { alias: [{ find: /^react-router$/, replacement: ROUTER_PRODUCTION }] } : {},
  define: {
    __VELMOR_DEFAULT_TRUSTED_BACKEND_DOMAINS__: JSON.stringify(trustedDomainsDefault(mode)),
    __VELMOR_TEST_BUILD__: JSON.stringify(TEST_PAGES),
  },
  plugins: [
    react(),
    babel({ presets: [linguiMacros] }),
    lingui({ failOnMissing: true, failOnCompileError: true }),
    bootPage({ root, target: TARGET, cssTargets: CSS_TARGETS }),
    tokensCss(),
    firstScreenCss(),
  ],
  css: {
    transformer: 'lightningcss',
    lightningcss: { targets: CSS_TARGETS },
  },
  build: {
    target: TARGET,
    cssTarget: TARGET,
    cssMinify: 'lightningcss',
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    rolldownOptions: {
      input: {
        index: path.join(root, 'index.html'),
        auth: path.join(root, 'auth.html'),
        updater: path.join(root, 'updater.html'),
        overlay: path.join(root, 'src/overlay/overlay.html'),
        chat: path.join(root, 'src/overlay/chat/chat.html'),
        ...testPages,
      },
    },
  },
  server: {
    host: '127.0.0.1',
    port: 4500,
    strictPort: true,
  },
  preview: {
    host: '127.0.0.1',
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/unit/setup.ts'],
    restoreMocks: true,
    // The suites share the machine with the other test suites of a full run; a generous limit
    // keeps a slow moment from failing a test whose own waits are bounded.
    testTimeout: 60_000,
    hookTimeout: 30_000,
  },
}));
