// OAuth2Store: the signed-in developer's OAuth2 clients, a page at a time.
// Every operation marks the store busy around it, keeps the error's message
// and logs it before throwing it again. Secrets never enter the store: create
// hands its answer's secret back to the caller, which holds it for the page.
import { proxy } from 'valtio';
import { API_ENDPOINTS, apiFetch, withQuery } from '../api/index.ts';
import { logger } from '../logger.ts';

const log = logger('OAuth2Store');

export interface OAuth2Client {
  id: string;
  name: string;
  description: string;
  redirect_uris: string[];
  allowed_scopes: string[];
  client_type: 'confidential' | 'public';
  website_url: string;
  privacy_policy_url: string;
  terms_of_service_url: string;
  logo_url: string;
  support_email: string;
  categories: string[] | string;
  permissions_description: string;
  developer_email: string;
  developer_website: string;
  public: boolean;
  active?: boolean;
  review_state?: string;
  verified?: boolean;
  rejection_reason?: string | null;
}

export type OAuth2ClientBody = Omit<OAuth2Client, 'id' | 'active' | 'review_state' | 'verified' | 'rejection_reason'>;

export const OAUTH2_SCOPES = [
  { value: 'openid', label: 'OpenID Connect', description: 'Basic OpenID Connect identity' },
  { value: 'profile', label: 'Profile', description: 'Access to basic profile information (name, username)' },
  { value: 'email', label: 'Email', description: 'Access to email address' },
  { value: 'servers', label: 'Servers', description: "Access to user's servers and bot invitations (Read only)." },
  { value: 'friends', label: 'Friends', description: 'Access to friends list (Read only).' },
  { value: 'games', label: 'Games', description: 'List this app as a game and report scores (limited profile: id, username, avatar).' },
] as const;

export const oauth2Store = proxy({
  clients: [] as OAuth2Client[],
  isLoading: false,
  error: null as string | null,
  currentPage: 1,
  totalClients: 0,
  hasMore: false,
  limit: 4,
  availableScopes: OAUTH2_SCOPES,
});

const CLIENTS = () => API_ENDPOINTS.OAUTH2_CLIENTS;
const withoutSecret = ({ client_secret: _secret, ...client }: OAuth2Client & { client_secret?: string }) => client as OAuth2Client;

async function run<T>(failure: string, work: () => Promise<T>): Promise<T> {
  oauth2Store.isLoading = true;
  try {
    return await work();
  } catch (error) {
    oauth2Store.error = error instanceof Error ? error.message : String(error);
    log.error(failure, error);
    throw error;
  } finally {
    oauth2Store.isLoading = false;
  }
}

export function listClients(page = oauth2Store.currentPage): Promise<void> {
  return run('Error listing OAuth2 clients:', async () => {
    const answer = await apiFetch<{ documents?: OAuth2Client[]; total?: number; page?: number; hasMore?: boolean }>(
      withQuery(CLIENTS(), { page, limit: oauth2Store.limit }),
    );
    oauth2Store.clients = (answer?.documents ?? []).map(withoutSecret);
    oauth2Store.totalClients = answer?.total ?? 0;
    oauth2Store.currentPage = answer?.page ?? page;
    oauth2Store.hasMore = answer?.hasMore === true;
  });
}

export function setPage(page: number): Promise<void> {
  oauth2Store.currentPage = page;
  return listClients(page);
}

/** Creates the client; answers it with the secret the back end shows this once. */
export function createClient(body: OAuth2ClientBody): Promise<{ client: OAuth2Client; secret: string | null }> {
  return run('Error creating OAuth2 client:', async () => {
    const answer = await apiFetch<OAuth2Client & { client_secret?: string }>(CLIENTS(), { method: 'POST', body });
    const client = withoutSecret(answer);
    oauth2Store.clients.push(client);
    oauth2Store.totalClients += 1;
    return { client, secret: answer.client_secret ?? null };
  });
}

export function updateClient(id: string, body: Partial<OAuth2ClientBody>): Promise<OAuth2Client> {
  return run('Error updating OAuth2 client:', async () => {
    const client = withoutSecret(await apiFetch<OAuth2Client>(withQuery(CLIENTS(), { client_id: id }), { method: 'PUT', body }));
    oauth2Store.clients = oauth2Store.clients.map((entry) => (entry.id === id ? client : entry));
    return client;
  });
}

export function deleteClient(id: string): Promise<void> {
  return run('Error deleting OAuth2 client:', async () => {
    await apiFetch(withQuery(CLIENTS(), { client_id: id }), { method: 'DELETE' });
    oauth2Store.clients = oauth2Store.clients.filter((entry) => entry.id !== id);
    oauth2Store.totalClients = Math.max(0, oauth2Store.totalClients - 1);
  });
}

export function resetError(): void {
  oauth2Store.error = null;
}

/** The directory status of an app. */
export function directoryStatus(client: Pick<OAuth2Client, 'public' | 'review_state' | 'verified'>): 'private' | 'approved' | 'rejected' | 'pending' {
  if (!client.public) return 'private';
  if (client.review_state === 'rejected') return 'rejected';
  if (client.review_state === 'approved' || client.verified) return 'approved';
  return 'pending';
}

