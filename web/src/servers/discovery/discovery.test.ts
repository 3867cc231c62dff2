import { describe, expect, it } from 'vitest';
import { activeFilterCount, directoryParams } from '../../core/servers/index.ts';
import { attendingCount, eventDateText, eventEndText, eventJoinActions, organizerName } from '../eventJoin/eventJoinRules.ts';
import { groupPacksByLocale, packAuthor } from '../onboarding/packGroups.ts';
import { visibilityChanges, visibilityOf } from '../settings/VisibilityTab.tsx';

describe('the directory query', () => {
  it('leaves out a blank keyword, no category and no tag', () => {
    expect(directoryParams({ offset: 32, keyword: '   ', category: '', tag: null, sort: 'members' })).toEqual({ limit: '16', offset: '32', type: 'public', sort: 'members' });
    expect(directoryParams({ offset: 0, keyword: 'guild ', category: 'Gaming', tag: 'chill', sort: 'newest' })).toMatchObject({ keyword: 'guild ', category: 'Gaming', tag: 'chill' });
    expect(activeFilterCount({ keyword: '  ', category: '', tag: null })).toBe(0);
    expect(activeFilterCount({ keyword: 'x', category: 'Music', tag: 'fun' })).toBe(3);
  });
});

describe('the event invitation page', () => {
  it.each([
    [{ serverId: 's' }, false, null, null, ['join']],
    [{ serverId: 's' }, true, 'accepted', 'creator', ['goToServer']],
    [{}, true, 'accepted', 'creator', []],
    [{ serverId: 's' }, true, 'accepted', 'participant', ['goToServer', 'leave']],
    [{}, true, 'accepted', 'participant', ['leave']],
    [{ serverId: 's' }, true, 'pending', 'participant', ['accept', 'decline']],
    [{ serverId: 's' }, true, 'declined', null, ['accept', 'decline']],
  ] as const)('offers %j participant=%s status=%s role=%s: %j', (event, participant, status, role, actions) => {
    expect(eventJoinActions(event, participant, status, role)).toEqual(actions);
  });

  it('shows no time and no end for an all-day event, and TBD without a time', () => {
    const allDay = { startTime: '2026-03-04T00:00:00Z', endTime: '2026-03-05T00:00:00Z', allDay: true };
    expect(eventDateText(allDay, 'en-GB')).not.toMatch(/\d{1,2}:\d{2}/);
    expect(eventEndText(allDay, 'en-GB')).toBeNull();
    expect(eventDateText({ startTime: '2026-03-04T10:30:00Z' }, 'en-GB')).toMatch(/\d{1,2}:30/);
    expect(eventDateText({ startTime: 'soon' }, 'en-GB')).toBeNull();
    expect(organizerName({ creator: { username: 'ana' }, organizer: 'Bo' })).toBe('ana');
    expect(organizerName({ organizer: { name: 'Bo' } })).toBe('Bo');
    expect(attendingCount({ participants: [1, 2] })).toBe(2);
    expect(attendingCount({ participantCount: 5, participants: [1] })).toBe(5);
  });
});

describe('the onboarding language step', () => {
  it('groups packs by normalised locale, sorted by English name', () => {
    const packs = [
      { pack_id: '1', locale: 'pt_br', locale_name: 'Português' },
      { pack_id: '2', locale: 'de', locale_name: 'Deutsch', author_username: 'ana' },
      { pack_id: '3', locale: 'pt-BR', locale_name: 'Português 2', author_name: 'Bo' },
      { pack_id: '4', locale: 'xx', locale_name: 'Unknown' },
    ];
    expect(groupPacksByLocale(packs).map((g) => [g.locale, g.packs.length])).toEqual([
      ['de', 1],
      ['pt-BR', 2],
      ['xx', 1],
    ]);
    expect([packAuthor(packs[1]!), packAuthor(packs[2]!), packAuthor(packs[0]!)]).toEqual(['@ana', 'Bo', null]);
  });
});

describe('the public page tab', () => {
  it('sends only what changed, and indexing off with going private', () => {
    const saved = visibilityOf({ type: 'public', allowIndexing: true, publicSummary: 'Hi' });
    expect(visibilityChanges(saved, { ...saved, type: 'private' })).toEqual({ type: 'private', allowIndexing: false });
    expect(visibilityChanges(saved, { ...saved, publicSummary: 'Hello' })).toEqual({ publicSummary: 'Hello' });
    expect(visibilityChanges(saved, saved)).toEqual({});
  });
});
