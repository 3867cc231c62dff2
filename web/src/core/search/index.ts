// Search, as the back end's search routes answer it: the global search of the
// quick switcher (servers, channels and people the user can see), the people
// and direct conversations of the direct-message sidebar, and message search
// with its query language.
import { API_ENDPOINTS, apiFetch, withQuery } from '../api/index.ts';

export * from './messageSearch.ts';

/** Everything the user can see whose name matches `query`. */
export function searchGlobal(query: string): Promise<unknown> {
  return apiFetch(`${API_ENDPOINTS.SEARCH_GLOBAL}?q=${encodeURIComponent(query)}`);
}

export interface DmSearchUser {
  id: string;
  name?: string;
  username?: string;
  avatarUrl?: string | null;
  isOnline?: boolean;
  statusType?: string;
}

export interface DmSearchConversation {
  userId: string;
  username?: string;
  name?: string;
  avatarUrl?: string | null;
  messageCount?: number;
  matchingMessages?: { messageId: string; contentPreview?: string }[];
}

export interface DmSearchResults {
  users: DmSearchUser[];
  conversations: DmSearchConversation[];
}

/** People and conversations with messages matching `query` (the text is sent trimmed). */
export async function searchPeopleAndConversations(query: string, limit = 10): Promise<DmSearchResults> {
  const answer = await apiFetch<Partial<DmSearchResults> | null>(withQuery(API_ENDPOINTS.SEARCH_GLOBAL, { q: query.trim(), limit: String(limit) }));
  return {
    users: Array.isArray(answer?.users) ? answer.users : [],
    conversations: Array.isArray(answer?.conversations) ? answer.conversations : [],
  };
}
