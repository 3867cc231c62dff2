// The search query language, in a fixed time zone so that "local midnight" is one known instant.
process.env.TZ = 'America/New_York';

import { describe, expect, it, vi } from 'vitest';
import {
  applySuggestion,
  pageList,
  parseSearchQuery,
  resolveSearchDate,
  searchAddress,
  searchFilterParams,
  searchSuggestions,
} from './messageSearch.ts';

vi.mock('../api/index.ts', () => ({
  API_ENDPOINTS: { SEARCH_MESSAGES: '/api/search/messages', SEARCH_DM: '/api/search/dm' },
  apiFetch: vi.fn(),
}));

// 2026-03-10 15:30 in New York (UTC-4 after the spring change on 03-08).
const NOW = new Date('2026-03-10T19:30:00Z');
const params = (query: string) => searchFilterParams(parseSearchQuery(query).filters, NOW);

describe('the search query language', () => {
  it.each([
    ['from:anna hello', 'hello', [['author_name', 'anna']]],
    ['hello from:anna has:image has:link', 'hello', [['author_name', 'anna'], ['has', 'image,link']]],
    ['x in:general', 'x', [['channel_name', 'general']]],
    ['from:"Anna Lee"   big   news ', 'big news', [['author_name', 'Anna Lee']]],
    ['FROM:bob from:carl', '', [['author_name', 'carl']]],
    ['note: keep this', 'note: keep this', []],
    ['-has:link -from:bob cats', 'cats', [['exclude_author_name', 'bob'], ['exclude_has', 'link']]],
    ['pinned:true', '', [['pinned', 'true']]],
    ['-pinned:true', '', [['pinned', 'false']]],
    ['-before:today', '', []],
  ])('%s searches %j with %j', (query, text, expected) => {
    expect(parseSearchQuery(query).text).toBe(text);
    expect(params(query).params).toEqual(expected);
  });

  it('turns dates into instants at local midnight', () => {
    expect(params('on:today').params).toEqual([
      ['after', '2026-03-10T04:00:00.000Z'],
      ['before', '2026-03-11T04:00:00.000Z'],
    ]);
    // The day of the clock change is 23 hours long.
    expect(params('during:2026-03-08').params).toEqual([
      ['after', '2026-03-08T05:00:00.000Z'],
      ['before', '2026-03-09T04:00:00.000Z'],
    ]);
    expect(resolveSearchDate('YESTERDAY', NOW)).toBe('2026-03-09T04:00:00.000Z');
    expect(resolveSearchDate('now', NOW)).toBe(NOW.toISOString());
    expect(resolveSearchDate('someday', NOW)).toBe('someday');
    expect(params('before:someday').params).toEqual([['before', 'someday']]);
    expect(params('on:someday').params).toEqual([]);
  });

  it('takes the order from a sort filter, and sends "*" for filters alone', () => {
    const parsed = parseSearchQuery('sort:oldest cats');
    const { sort, params: p } = searchFilterParams(parsed.filters, NOW);
    expect(sort).toBe('oldest');
    expect(searchAddress({ channelId: 'c1' }, parsed.text, 2, sort ?? 'newest', p)).toBe(
      '/api/search/messages?q=cats&channel_id=c1&limit=25&offset=25&sort=oldest',
    );
    const only = parseSearchQuery('from:anna has:image');
    expect(searchAddress({ dmUserId: 'u 1' }, only.text, 1, 'newest', searchFilterParams(only.filters).params)).toBe(
      '/api/search/dm?q=*&user_id=u%201&limit=25&offset=0&sort=newest&author_name=anna&has=image',
    );
    expect(searchAddress({ serverId: 's1' }, 'a&b', 1, 'relevant', [])).toBe('/api/search/messages?q=a%26b&server_id=s1&limit=25&offset=0&sort=relevant');
  });

  it.each([
    [5, 8, [1, '…', 4, 5, 6, '…', 8]],
    [2, 8, [1, 2, 3, '…', 8]],
    [1, 7, [1, 2, 3, 4, 5, 6, 7]],
    [8, 8, [1, '…', 7, 8]],
  ])('page %i of %i lists %j', (current, last, expected) => {
    expect(pageList(current, last)).toEqual(expected);
  });

  it('offers filters, content types and dates as the field is typed', () => {
    const labels = (text: string) => searchSuggestions(text)?.entries.map((e) => e.label) ?? null;
    expect(labels('fr')).toEqual(['from:']);
    expect(labels('from')).toBeNull();
    expect(labels('from:')).toBeNull();
    expect(labels('cats -me')).toEqual(['mentions:']);
    expect(labels('has:')).toEqual(['link', 'image', 'file', 'video', 'embed', 'sticker']);
    expect(labels('x has:i')).toEqual(['image']);
    expect(labels('before:')).toEqual(['today', 'yesterday', 'YYYY-MM-DD']);
    expect(labels('on:y')).toEqual(['yesterday']);
    expect(searchSuggestions('')).toMatchObject({ list: 'filters', emptyField: true });
    expect(searchSuggestions('hello world')).toBeNull();

    const pick = (text: string, label: string) => applySuggestion(text, searchSuggestions(text)!.entries.find((e) => e.label === label)!);
    expect(pick('cats fr', 'from:')).toBe('cats from:');
    expect(pick('-pi', 'pinned:')).toBe('-pinned:true');
    expect(pick('x has:im', 'image')).toBe('x has:image ');
    expect(pick('after:to', 'today')).toBe('after:today ');
    expect(pick('after:', 'YYYY-MM-DD')).toBe('after:');
  });
});
