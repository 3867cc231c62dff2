// Search, as the back end's search routes answer it: the global search of the quick switcher (servers,
// channels and people the user can see) and message search with its query language.
import { API_ENDPOINTS, apiFetch } from '../api/index.ts';

export * from './messageSearch.ts';

/** Everything the user can see whose name matches `query`. */
export function searchGlobal(query: string): Promise<unknown> {
  return apiFetch(`${API_ENDPOINTS.SEARCH_GLOBAL}?q=${encodeURIComponent(query)}`);
}
