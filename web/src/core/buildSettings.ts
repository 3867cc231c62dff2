// Addresses and switches fixed when the client is built (Vite env, VITE_*).
// Every address of the outside world that the client may reach belongs here,
// so development and test builds can point all of them at loopback.

/** The local back end that development and test builds talk to. */
export const LOCAL_BACKEND = 'http://127.0.0.1:8787';

function setting(value: string | undefined, fallback: string): string {
  const trimmed = value?.trim();
  return trimmed ? trimmed.replace(/\/+$/, '') : fallback;
}

export const buildSettings = {
  /** Base URL of the back end's REST API. */
  primaryApiBackend: setting(import.meta.env.VITE_PRIMARY_API_BACKEND, LOCAL_BACKEND),
  /** URL of the realtime socket server. */
  realtimeUrl: setting(import.meta.env.VITE_REALTIME_URL, LOCAL_BACKEND),
} as const;

export type BuildSettings = typeof buildSettings;
