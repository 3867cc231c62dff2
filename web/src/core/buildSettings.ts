// Addresses and switches fixed when the client is built (Vite env, VITE_*).
// Every address of the outside world that the client may reach belongs here,
// so development and test builds can point all of them at loopback.

import { LOCAL_BACKEND, LOCAL_WEB } from './localAddresses.ts';

export { LOCAL_BACKEND, LOCAL_WEB };

function setting(value: string | undefined, fallback: string): string {
  const trimmed = value?.trim();
  return trimmed ? trimmed.replace(/\/+$/, '') : fallback;
}

function list(value: string | undefined): string[] {
  return (value ?? '')
    .split(',')
    .map((entry) => entry.trim().replace(/\/+$/, ''))
    .filter(Boolean);
}

const env = import.meta.env;

/** Local storage key through which end-to-end tests point a test build at the back end they started. */
export const TEST_BACKEND_STORAGE_KEY = 'velmor-test-backend';

/**
 * Test builds only: the address of the back end that the running test
 * started on a free port. Release builds compile this away.
 */
function testBackend(): string | undefined {
  if (!__VELMOR_TEST_BUILD__) return undefined;
  try {
    return localStorage.getItem(TEST_BACKEND_STORAGE_KEY) ?? undefined;
  } catch {
    return undefined;
  }
}

const testBackendUrl = testBackend();

export const buildSettings = {
  /** Base URL of the back end's REST API. */
  primaryApiBackend: setting(testBackendUrl ?? env.VITE_PRIMARY_API_BACKEND, LOCAL_BACKEND),
  /** Further base URLs of the same back end (mirrors), comma-separated. */
  alternateApiBackends: list(env.VITE_ALTERNATE_API_BACKENDS),
  /** Use the primary URL only: nothing is discovered or chosen. */
  pinApiBackend: (env.VITE_PIN_API_BACKEND ?? '').trim().toLowerCase() === 'true',
  /**
   * Domains under which a mirror that a back end advertises may live. The
   * build fills the default in (vite.config.ts): the registrable domain of each
   * configured back end, never a public suffix; the host itself for addresses
   * that have none (IP addresses, localhost).
   */
  trustedBackendDomains: list(env.VITE_TRUSTED_BACKEND_DOMAINS || __VELMOR_DEFAULT_TRUSTED_BACKEND_DOMAINS__).map(
    (domain) => domain.toLowerCase(),
  ),
  /**
   * The service's own file host: attachments on it or any subdomain are shown
   * through signed links. Unset, the local back end that stores the files.
   */
  fileHost: setting(testBackendUrl ?? env.VITE_FILE_HOST, LOCAL_BACKEND),
  /** URL of the realtime socket server. */
  realtimeUrl: setting(testBackendUrl ?? env.VITE_REALTIME_URL, LOCAL_BACKEND),
  /**
   * Two addresses asked (no-CORS) when no back end answers, to tell "offline"
   * from "our servers are unreachable": a CDN trace page and a no-content page.
   */
  connectivityCheckUrls: [
    setting(env.VITE_CONNECTIVITY_TRACE_URL, `${LOCAL_WEB}/`),
    setting(env.VITE_CONNECTIVITY_NO_CONTENT_URL, `${LOCAL_BACKEND}/`),
  ] as const,
  /** Public URL of the web application. */
  appUrl: setting(env.VITE_APP_URL, LOCAL_WEB),
  /** Public URL of the preview site. */
  previewUrl: setting(env.VITE_PREVIEW_URL, LOCAL_WEB),
  /** The desktop program's download page (the open-in-app banner's link on desktop browsers). */
  downloadUrl: setting(env.VITE_DOWNLOAD_URL, `${LOCAL_WEB}/download`),
  /** The phone app's store pages and the Android package the banner opens. */
  appStoreUrl: setting(env.VITE_APP_STORE_URL, `${LOCAL_WEB}/download/ios`),
  playStoreUrl: setting(env.VITE_PLAY_STORE_URL, `${LOCAL_WEB}/download/android`),
  androidPackage: (env.VITE_ANDROID_PACKAGE ?? '').trim() || 'app.velmor.android',
  /** The terms of service page. */
  termsUrl: setting(env.VITE_TERMS_URL, `${LOCAL_WEB}/terms`),
  /**
   * Domain attribute of the signed-in marker cookie: the service's parent
   * domain. Used only when the page's host lies under it; empty = host-only.
   */
  cookieDomain: (env.VITE_COOKIE_DOMAIN ?? '').trim().replace(/^\./, '').toLowerCase(),
} as const;

export type BuildSettings = typeof buildSettings;
