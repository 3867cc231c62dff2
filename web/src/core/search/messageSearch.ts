// Message search: the small query language of the search panel (filters such as from:, has:,
// in:, before:, after:, on:, during:, mentions:, pinned:, sort:, each optionally excluded with a
// leading "-"), the request parameters it becomes, and the request itself.
//
// Excluded filters: the back end reads the same parameter under the prefix "exclude_"
// ("-has:image" is sent as exclude_has=image). Dates have no excluded form and are dropped
// when excluded; "-pinned:true" asks for unpinned messages (pinned=false).
import { API_ENDPOINTS, apiFetch } from '../api/index.ts';

export const FILTER_KEYS = ['from', 'has', 'in', 'before', 'after', 'during', 'on', 'mentions', 'pinned', 'sort'] as const;
export type FilterKey = (typeof FILTER_KEYS)[number];
export type SearchSort = 'newest' | 'oldest' | 'relevant';
export const SEARCH_PAGE_SIZE = 25;

export interface SearchFilter {
  key: FilterKey;
  value: string;
  raw: string;
  exclude: boolean;
}

export interface ParsedSearch {
  text: string;
  filters: SearchFilter[];
}

const FILTER_PATTERN = /(-?)(\w+):(?:"([^"]*)"|(\S+))/g;

export function parseSearchQuery(input: string): ParsedSearch {
  const filters: SearchFilter[] = [];
  let text = input;
  for (const match of input.matchAll(FILTER_PATTERN)) {
    const key = match[2]!.toLowerCase();
    if (!(FILTER_KEYS as readonly string[]).includes(key)) continue;
    const raw = match[0];
    filters.push({ key: key as FilterKey, value: match[3] ?? match[4] ?? '', raw, exclude: match[1] === '-' });
    const at = text.indexOf(raw);
    if (at !== -1) text = text.slice(0, at) + text.slice(at + raw.length);
  }
  return { text: text.replace(/\s+/g, ' ').trim(), filters };
}

export function filterChipText(filter: SearchFilter): string {
  return `${filter.exclude ? '-' : ''}${filter.key}:${filter.value}`;
}

function localMidnight(offsetDays: number, from = new Date()): Date {
  const day = new Date(from.getFullYear(), from.getMonth(), from.getDate());
  day.setDate(day.getDate() + offsetDays);
  return day;
}

/** "today", "yesterday", "now" or anything the platform parses, as an ISO text; else as written. */
export function resolveSearchDate(value: string, now = new Date()): string {
  const lower = value.toLowerCase();
  if (lower === 'today') return localMidnight(0, now).toISOString();
  if (lower === 'yesterday') return localMidnight(-1, now).toISOString();
  if (lower === 'now') return now.toISOString();
  const parsed = new Date(value);
  return Number.isNaN(parsed.getTime()) ? value : parsed.toISOString();
}

/** The day a value names, at local midnight; null when it names none. */
function dayOf(value: string, now: Date): Date | null {
  const lower = value.toLowerCase();
  if (lower === 'today' || lower === 'now') return localMidnight(0, now);
  if (lower === 'yesterday') return localMidnight(-1, now);
  // A bare date is a local day, not UTC midnight.
  const ymd = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (ymd) return new Date(Number(ymd[1]), Number(ymd[2]) - 1, Number(ymd[3]));
  const parsed = new Date(value);
  return Number.isNaN(parsed.getTime()) ? null : localMidnight(0, parsed);
}

export interface SearchParams {
  params: [string, string][];
  sort: SearchSort | null;
}

/** The request parameters of the filters, in order; "sort" replaces the chosen order. */
export function searchFilterParams(filters: readonly SearchFilter[], now = new Date()): SearchParams {
  const values = new Map<string, string>();
  const has: string[] = [];
  const excludedHas: string[] = [];
  let sort: SearchSort | null = null;
  const set = (name: string, value: string, exclude = false) => values.set(exclude ? `exclude_${name}` : name, value);
  for (const f of filters) {
    switch (f.key) {
      case 'from':
        set('author_name', f.value, f.exclude);
        break;
      case 'has':
        (f.exclude ? excludedHas : has).push(f.value);
        break;
      case 'in':
        set('channel_name', f.value, f.exclude);
        break;
      case 'mentions':
        set('mentions', f.value, f.exclude);
        break;
      case 'before':
      case 'after':
        if (!f.exclude) set(f.key, resolveSearchDate(f.value, now));
        break;
      case 'on':
      case 'during': {
        const day = f.exclude ? null : dayOf(f.value, now);
        if (day) {
          const next = new Date(day);
          next.setDate(next.getDate() + 1);
          set('after', day.toISOString());
          set('before', next.toISOString());
        }
        break;
      }
      case 'pinned':
        set('pinned', (f.value === 'true') !== f.exclude ? 'true' : 'false');
        break;
      case 'sort':
        if (f.value === 'newest' || f.value === 'oldest' || f.value === 'relevant') sort = f.value;
        break;
    }
  }
  const params: [string, string][] = [];
  for (const [name, value] of values) params.push([name, value]);
  if (has.length > 0) {
    params.push(['has', has.join(',')]);
  }
  if (excludedHas.length > 0) params.push(['exclude_has', excludedHas.join(',')]);
  return { params, sort };
}

export type SearchTarget = { dmUserId: string } | { channelId: string } | { serverId: string };

export interface SearchResultRow {
  id: string;
  content?: string;
  channelId?: string | null;
  serverId?: string | null;
  createdAt?: string;
  created_at?: string;
  attachments?: unknown[];
  author?: { id?: string; displayName?: string; name?: string; avatarUrl?: string | null; username?: string | null };
  senderId?: string;
  senderName: string | null;
  senderAvatar: string | null;
  senderUsername: string | null;
  [field: string]: unknown;
}

/** The request's address for a search of `text` (already without filters) on a page. */
export function searchAddress(target: SearchTarget, text: string, page: number, sort: SearchSort, params: readonly [string, string][]): string {
  const q = encodeURIComponent(text === '' ? '*' : text);
  let base: string;
  if ('dmUserId' in target) base = `${API_ENDPOINTS.SEARCH_DM}?q=${q}&user_id=${encodeURIComponent(target.dmUserId)}`;
  else if ('channelId' in target) base = `${API_ENDPOINTS.SEARCH_MESSAGES}?q=${q}&channel_id=${encodeURIComponent(target.channelId)}`;
  else base = `${API_ENDPOINTS.SEARCH_MESSAGES}?q=${q}&server_id=${encodeURIComponent(target.serverId)}`;
  let address = `${base}&limit=${SEARCH_PAGE_SIZE}&offset=${(page - 1) * SEARCH_PAGE_SIZE}&sort=${sort}`;
  for (const [name, value] of params) address += `&${encodeURIComponent(name)}=${encodeURIComponent(value)}`;
  return address;
}

/** One page of results with the total; each row gains the sender's name, avatar and username. */
export async function searchMessagePage(address: string, signal?: AbortSignal): Promise<{ rows: SearchResultRow[]; total: number }> {
  const answer = await apiFetch<Record<string, unknown>>(address, { signal });
  const raw = (Array.isArray(answer?.messages) ? answer.messages : Array.isArray(answer?.results) ? answer.results : []) as Record<string, unknown>[];
  const rows = raw.map((row) => {
    const author = (row.author ?? {}) as SearchResultRow['author'] & object;
    return {
      ...row,
      senderName: author?.displayName ?? author?.name ?? null,
      senderAvatar: author?.avatarUrl ?? null,
      senderUsername: author?.username ?? null,
    } as SearchResultRow;
  });
  const total = typeof answer?.total === 'number' ? answer.total : typeof answer?.totalCount === 'number' ? answer.totalCount : rows.length;
  return { rows, total };
}

/** Page buttons: every page up to 7; beyond, 1, gaps ("…") and the pages around the current one. */
export function pageList(current: number, last: number): (number | '…')[] {
  if (last <= 7) return Array.from({ length: last }, (_, i) => i + 1);
  const pages: (number | '…')[] = [1];
  if (current > 3) pages.push('…');
  for (let p = Math.max(2, current - 1); p <= Math.min(last - 1, current + 1); p++) pages.push(p);
  if (current < last - 2) pages.push('…');
  pages.push(last);
  return pages;
}

// --- suggestions -------------------------------------------------------------------------------------------

export type SuggestionKind = 'filter' | 'type' | 'date';

export interface Suggestion {
  kind: SuggestionKind;
  label: string;
  /** What picking inserts; null: nothing (a hint entry). */
  insert: string | null;
}

export const FILTER_SUGGESTIONS: readonly Suggestion[] = [
  { kind: 'filter', label: 'from:', insert: 'from:' },
  { kind: 'filter', label: 'mentions:', insert: 'mentions:' },
  { kind: 'filter', label: 'has:', insert: 'has:' },
  { kind: 'filter', label: 'before:', insert: 'before:' },
  { kind: 'filter', label: 'after:', insert: 'after:' },
  { kind: 'filter', label: 'on:', insert: 'on:' },
  { kind: 'filter', label: 'in:', insert: 'in:' },
  { kind: 'filter', label: 'pinned:', insert: 'pinned:true' },
];
export const CONTENT_TYPES = ['link', 'image', 'file', 'video', 'embed', 'sticker'] as const;
export const DATE_WORDS = ['today', 'yesterday', 'YYYY-MM-DD'] as const;

export interface SuggestionList {
  list: 'filters' | 'types' | 'dates';
  emptyField: boolean;
  entries: Suggestion[];
}

/** Which suggestions the field's text offers, judged without trailing spaces. */
export function searchSuggestions(fieldText: string): SuggestionList | null {
  const text = fieldText.replace(/\s+$/, '');
  if (text === '') return { list: 'filters', emptyField: true, entries: [...FILTER_SUGGESTIONS] };
  const lastWord = text.slice(text.lastIndexOf(' ') + 1);
  if (lastWord !== '' && !lastWord.includes(':')) {
    const word = lastWord.replace(/^-/, '').toLowerCase();
    const entries = FILTER_SUGGESTIONS.filter((s) => s.label.startsWith(word) && s.label !== `${word}:`);
    if (entries.length > 0) return { list: 'filters', emptyField: false, entries };
  }
  const hasPartial = /(?:^|\s)-?has:(\S*)$/.exec(text) ?? /(?:^|\s)-?has:(\S*)$/.exec(fieldText);
  if (hasPartial) {
    const part = hasPartial[1]!.toLowerCase();
    const entries = CONTENT_TYPES.filter((t) => t.startsWith(part)).map((t) => ({ kind: 'type' as const, label: t, insert: t }));
    return entries.length > 0 ? { list: 'types', emptyField: false, entries } : null;
  }
  const datePartial = /(?:^|\s)-?(before|after|on|during):(\S*)$/.exec(fieldText) ?? /(?:^|\s)-?(before|after|on|during):(\S*)$/.exec(text);
  if (datePartial) {
    const part = datePartial[2]!.toLowerCase();
    const entries = DATE_WORDS.filter((d) => (part === '' ? true : d !== 'YYYY-MM-DD' && d.startsWith(part))).map((d) => ({
      kind: 'date' as const,
      label: d,
      insert: d === 'YYYY-MM-DD' ? null : d,
    }));
    return entries.length > 0 ? { list: 'dates', emptyField: false, entries } : null;
  }
  return null;
}

/** The field's text after picking a suggestion. */
export function applySuggestion(fieldText: string, pick: Suggestion): string {
  if (pick.insert === null) return fieldText;
  if (pick.kind === 'filter') {
    const text = fieldText.replace(/\s+$/, '');
    const cut = text.lastIndexOf(' ') + 1;
    // An excluded filter keeps its "-".
    return text.slice(0, cut) + (text.slice(cut).startsWith('-') ? '-' : '') + pick.insert;
  }
  if (pick.kind === 'type') return fieldText.replace(/(-?has:)\S*$/, `$1${pick.insert} `);
  return fieldText.replace(/(-?(?:before|after|on|during):)\S*$/, `$1${pick.insert} `);
}
