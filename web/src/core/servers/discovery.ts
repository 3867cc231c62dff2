// The directory of public servers and the query it is asked with.
import { API_ENDPOINTS, apiFetch, withQuery } from '../api/index.ts';

export const DISCOVERY_PAGE_SIZE = 16;
export const SERVER_DISCOVERY_CATEGORIES = [
  'Gaming',
  'Community',
  'Education',
  'Entertainment',
  'Music',
  'Science & Tech',
  'Creative',
  'Anime & Manga',
  'Movies & TV',
  'Finance',
  'Sports',
  'Other',
] as const;
export const DISCOVERY_TAGS = ['community', 'chill', 'fun', 'memes', 'gaming', 'tech', 'music'] as const;
export type DiscoverySort = 'members' | 'newest' | 'oldest';

export interface DirectoryEntry {
  id: string;
  name: string;
  icon?: string | null;
  iconUrl?: string | null;
  banner?: string | null;
  isMember?: boolean;
  category?: string;
  description?: string;
  memberCount?: number;
  tags?: string[];
}

export interface DirectoryPage {
  servers: DirectoryEntry[];
  hasNext: boolean;
  hasPrev: boolean;
  nextOffset: number | null;
  prevOffset: number | null;
}

export interface DirectoryQuery {
  offset: number;
  keyword: string;
  category: string;
  tag: string | null;
  sort: DiscoverySort;
}

/** The query parameters of a directory request: a blank keyword, no category and no tag are left out. */
export function directoryParams(query: DirectoryQuery): Record<string, string> {
  const params: Record<string, string> = { limit: String(DISCOVERY_PAGE_SIZE), offset: String(query.offset) };
  if (query.keyword.trim()) params.keyword = query.keyword;
  if (query.tag) params.tag = query.tag;
  if (query.category) params.category = query.category;
  params.type = 'public';
  params.sort = query.sort;
  return params;
}

/** How many filters are active: a non-blank keyword, a category and a tag. */
export function activeFilterCount(query: Pick<DirectoryQuery, 'keyword' | 'category' | 'tag'>): number {
  return (query.keyword.trim() ? 1 : 0) + (query.category ? 1 : 0) + (query.tag ? 1 : 0);
}

export async function fetchDirectory(query: DirectoryQuery, signal?: AbortSignal): Promise<DirectoryPage> {
  const answer = await apiFetch<Partial<DirectoryPage>>(withQuery(API_ENDPOINTS.DISCOVER_SERVERS, directoryParams(query)), { signal });
  return {
    servers: Array.isArray(answer?.servers) ? answer.servers : [],
    hasNext: answer?.hasNext === true,
    hasPrev: answer?.hasPrev === true,
    nextOffset: typeof answer?.nextOffset === 'number' ? answer.nextOffset : null,
    prevOffset: typeof answer?.prevOffset === 'number' ? answer.prevOffset : null,
  };
}
