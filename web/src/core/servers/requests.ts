// Server reads that fill no store by themselves: the public card of any
// server and a server's categories (the caller decides what to keep).
import { API_ENDPOINTS, apiFetch, joinPath, withQuery } from '../api/index.ts';
import type { Category } from '../records/index.ts';

/** The public card of a server (its name, icon and member count). */
export function requestPublicServer(serverId: string): Promise<unknown> {
  return apiFetch<unknown>(joinPath(API_ENDPOINTS.BASE_URL, 'api', 'servers', serverId, 'public'));
}

/** A server's categories without their channels. */
export function requestServerCategories(serverId: string, signal?: AbortSignal): Promise<{ data?: { categories?: Category[] } }> {
  return apiFetch<{ data?: { categories?: Category[] } }>(withQuery(API_ENDPOINTS.SERVER_CATEGORIES(serverId), { includeChannels: 'false' }), { signal });
}
