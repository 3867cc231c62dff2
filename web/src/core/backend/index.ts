// The back end the client talks to and the world around the page: which back
// end is selected and whether it can be reached, the addresses of the app's
// own pages, where the page runs (web build or desktop) and how it opens
// outside addresses, and the back end's refusals (ApiError). Views read these
// here; requests themselves go through the feature actions and core/api.
export {
  ACTIVE_BACKEND_STORAGE_KEY,
  ALTERNATE_API_BACKENDS,
  API_BACKEND,
  API_BACKEND_CANDIDATES,
  APP_URL,
  checkBackendReachability,
  DISCOVERED_BACKENDS_STORAGE_KEY,
  getReachability,
  isTrustedBackendUrl,
  needsReloadForBackendSwitch,
  PIN_API_BACKEND,
  PREVIEW_URL,
  PRIMARY_API_BACKEND,
  rememberDiscoveredBackends,
  subscribeReachability,
  TERMS_URL,
  TRUSTED_BACKEND_DOMAINS,
  type ReachabilityKind,
  type ReachabilityState,
} from './apiConfig.ts';
export { IS_WEB, openExternalUrl, registerShellOpen } from './environment.ts';
export { ApiError, apiErrorMessage } from './errors.ts';
