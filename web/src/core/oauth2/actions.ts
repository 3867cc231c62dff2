// OAuth2 requests of the client: the consent page's details and decision,
// the public app directory on the primary API host, the authorization address
// "Authorize" navigates to, secret regeneration and review on the primary
// host, and the games an app publishes.
import { API_ENDPOINTS, apiFetch, ApiError, apiErrorMessage, pathSegment, PRIMARY_API_BACKEND, withQuery } from '../api/index.ts';
import type { AppGameDraft } from './forms.ts';

export const CONSENT_PARAMS = ['client_id', 'redirect_uri', 'response_type', 'scope', 'state', 'code_challenge', 'code_challenge_method'] as const;
export type ConsentParams = Record<(typeof CONSENT_PARAMS)[number], string>;

export interface ConsentDetails {
  client: { name: string; logoUrl: string; verified: boolean; description: string; privacyUrl: string; termsUrl: string };
  scopes: { scope: string; description: string }[];
  redirectHost: string;
}

/** The consent parameters of a query, each the empty text when absent. */
export function consentParams(query: URLSearchParams): ConsentParams {
  return Object.fromEntries(CONSENT_PARAMS.map((name) => [name, query.get(name) ?? ''])) as ConsentParams;
}

/** The back end's `error_description` (trimmed) when it sent one, else `apiErrorMessage` with the fallback. */
export function consentErrorMessage(error: unknown, fallback: string): string {
  if (error instanceof ApiError && typeof error.body === 'object' && error.body !== null) {
    const description = (error.body as { error_description?: unknown }).error_description;
    if (typeof description === 'string' && description.trim()) return description.trim();
  }
  return apiErrorMessage(error, fallback);
}

export function consentDetails(params: ConsentParams, signal?: AbortSignal): Promise<ConsentDetails> {
  const given = Object.fromEntries(Object.entries(params).filter(([, value]) => value !== ''));
  return apiFetch<ConsentDetails>(withQuery(`${API_ENDPOINTS.OAUTH2_AUTHORIZE}/details`, given), { signal });
}

export async function decideConsent(params: ConsentParams, approved: boolean): Promise<string | undefined> {
  const body: Record<string, unknown> = {
    client_id: params.client_id,
    redirect_uri: params.redirect_uri,
    scope: params.scope,
    state: params.state,
    response_type: 'code',
    approved,
  };
  if (params.code_challenge) body.code_challenge = params.code_challenge;
  if (params.code_challenge_method) body.code_challenge_method = params.code_challenge_method;
  const answer = await apiFetch<{ redirect_url?: string }>(API_ENDPOINTS.OAUTH2_AUTHORIZE, { method: 'POST', body });
  return answer?.redirect_url;
}

// --- the app directory ---

export interface DirectoryApp {
  id: string;
  name: string;
  logo_url: string;
  website: string;
  verified: boolean;
  developer: { name: string };
  description: string;
  stats: { userCount: number; rating: number };
  categories: string[];
  permissions: { scopes: string[] };
}

export interface Category {
  value: string;
  label: string;
}

export const APP_PAGE_SIZE = 20;

export async function appCategories(): Promise<Category[]> {
  return (await apiFetch<{ categories?: Category[] }>(`${PRIMARY_API_BACKEND}/oauth2/apps/categories`, { auth: false }))?.categories ?? [];
}

export async function discoverApps(query: { page: number; search: string; category: string; verified: boolean }, signal?: AbortSignal) {
  const answer = await apiFetch<{ apps?: DirectoryApp[]; pagination?: { totalPages?: number } }>(
    withQuery(`${PRIMARY_API_BACKEND}/oauth2/apps/discover`, {
      page: query.page,
      limit: String(APP_PAGE_SIZE),
      search: query.search.trim() || undefined,
      category: query.category || undefined,
      verified: query.verified ? 'true' : undefined,
    }),
    { auth: false, signal },
  );
  return { apps: answer?.apps ?? [], totalPages: Math.max(1, answer?.pagination?.totalPages ?? 1) };
}

/** 16 random bytes from the platform's secure generator, as 32 lower-case hex digits. */
export function randomState(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return [...bytes].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** Where "Authorize" sends the window: the primary host's authorize address for the app. */
export function authorizeAddress(app: Pick<DirectoryApp, 'id' | 'website' | 'permissions'>, state: string): string {
  return withQuery(`${PRIMARY_API_BACKEND}/oauth2/authorize`, {
    client_id: app.id,
    redirect_uri: app.website,
    response_type: 'code',
    scope: (app.permissions?.scopes ?? []).join(' '),
    state,
  });
}

// --- a developer's clients on the primary host ---

export async function regenerateClientSecret(clientId: string): Promise<string> {
  const answer = await apiFetch<{ client_secret?: string }>(`${PRIMARY_API_BACKEND}/oauth2/clients/${pathSegment(clientId)}/regenerate-secret`, { method: 'POST' });
  if (!answer?.client_secret) throw new Error('No secret in the answer');
  return answer.client_secret;
}

export function resubmitClient(clientId: string) {
  return apiFetch(`${PRIMARY_API_BACKEND}/oauth2/clients/${pathSegment(clientId)}/resubmit`, { method: 'POST' });
}

// --- app games ---

const GAMES = () => `${API_ENDPOINTS.BASE_URL}/games/apps`;

export async function listAppGames(clientId: string): Promise<AppGameDraft[]> {
  return (await apiFetch<{ games?: AppGameDraft[] }>(withQuery(GAMES(), { client_id: clientId })))?.games ?? [];
}

export function saveAppGame(clientId: string, game: AppGameDraft) {
  const { id, ...fields } = game;
  return id
    ? apiFetch(`${GAMES()}/${pathSegment(id)}`, { method: 'PUT', body: fields })
    : apiFetch(GAMES(), { method: 'POST', body: { ...fields, clientId } });
}

export function deleteAppGame(id: string) {
  return apiFetch(`${GAMES()}/${pathSegment(id)}`, { method: 'DELETE' });
}
