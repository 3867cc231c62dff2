// The REST client's public module: every other subsystem imports from here.
export { apiFetch, setTokenSource, type ApiAuth, type ApiFetchOptions, type TokenSource } from './apiFetch.ts';
export { isNetworkFailure, networkFailureText, thrownErrorText } from './networkFailure.ts';
export { API_ENDPOINTS, buildEndpoints, type ApiEndpoints, type EndpointKey } from './endpoints.ts';
export { fileKeyPath, InvalidPathParameterError, joinPath, pathSegment, withQuery, type PathParam } from './paths.ts';
// Which back end, its reachability, the app's page addresses and the platform
// environment live in core/backend; the REST client's callers find them here too.
export * from '../backend/index.ts';
