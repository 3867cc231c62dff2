/// <reference types="vite/client" />

// Build settings: src/core/buildSettings.ts reads and documents each of them.
interface ImportMetaEnv {
  readonly VITE_PRIMARY_API_BACKEND?: string;
  readonly VITE_ALTERNATE_API_BACKENDS?: string;
  readonly VITE_PIN_API_BACKEND?: string;
  readonly VITE_TRUSTED_BACKEND_DOMAINS?: string;
  readonly VITE_REALTIME_URL?: string;
  readonly VITE_CONNECTIVITY_TRACE_URL?: string;
  readonly VITE_CONNECTIVITY_NO_CONTENT_URL?: string;
  readonly VITE_APP_URL?: string;
  readonly VITE_PREVIEW_URL?: string;
  readonly VITE_TERMS_URL?: string;
  readonly VITE_DOWNLOAD_URL?: string;
  readonly VITE_APP_STORE_URL?: string;
  readonly VITE_PLAY_STORE_URL?: string;
  readonly VITE_ANDROID_PACKAGE?: string;
  readonly VITE_COOKIE_DOMAIN?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}

/** Default of VITE_TRUSTED_BACKEND_DOMAINS, worked out by the build (tools/trustedBackendDomains.ts). */
declare const __VELMOR_DEFAULT_TRUSTED_BACKEND_DOMAINS__: string;
/** A test build (VELMOR_TEST_PAGES=1): test pages and the end-to-end tests' page hook. False in releases. */
declare const __VELMOR_TEST_BUILD__: boolean;

declare module '*.po' {
  import type { Messages } from '@lingui/core';
  export const messages: Messages;
}
