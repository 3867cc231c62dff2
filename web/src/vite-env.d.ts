/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Base URL of the back end's REST API. */
  readonly VITE_PRIMARY_API_BACKEND?: string;
  /** URL of the realtime socket server. */
  readonly VITE_REALTIME_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}

declare module '*.po' {
  import type { Messages } from '@lingui/core';
  export const messages: Messages;
}
