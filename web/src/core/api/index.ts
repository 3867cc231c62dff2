// The REST client's public module: every other subsystem imports from here.
export { apiFetch, apiErrorMessage, ApiError, setTokenSource, type ApiAuth, type ApiFetchOptions, type TokenSource } from './apiFetch.ts';
export { API_ENDPOINTS, buildEndpoints, type ApiEndpoints, type EndpointKey } from './endpoints.ts';
export { fileKeyPath, InvalidPathParameterError, joinPath, pathSegment, withQuery, type PathParam } from './paths.ts';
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
export { BackendStatusBanner } from './BackendStatusBanner.tsx';
