// The home's pure rules: greeting hours, the subline, chat-list times, counts, the menu's place,
// the reputation track and the cards.
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { mojoRows } from '../../core/mojo/index.ts';
import { ringColour, ringShare } from '../../reputation/ringRules.ts';
import { buildHomeCards, chatTime, countText, greetingFor, joinList, menuPosition, sublineKind, trackMarker, trackStep, type CardInput } from './homeRules.ts';

beforeAll(() => activateBaseLocale());

const at = (text: string) => new Date(text).getTime();

describe('home rules', () => {
  it('greets by the local hour and picks the subline by what waits', () => {
    const hours: [number, string][] = [
      [0, 'Late night,'],
      [4, 'Late night,'],
      [5, 'Morning,'],
      [11, 'Morning,'],
      [12, 'Afternoon,'],
      [17, 'Afternoon,'],
      [18, 'Evening,'],
      [23, 'Evening,'],
    ];
    for (const [hour, greeting] of hours) expect(greetingFor(hour), String(hour)).toBe(greeting);
    expect([sublineKind(2, 0), sublineKind(0, 1), sublineKind(1, 3), sublineKind(0, 0)]).toEqual(['requests', 'unread', 'both', 'none']);
  });

  it('writes chat-list times by whole days since the message', () => {
    const now = at('2026-03-12T15:00:00');
    const cases: [string | null, string][] = [
      ['2026-03-12T09:05:00', new Date('2026-03-12T09:05:00').toLocaleTimeString('en', { hour: '2-digit', minute: '2-digit' })],
      ['2026-03-11T15:30:00', new Date('2026-03-11T15:30:00').toLocaleTimeString('en', { hour: '2-digit', minute: '2-digit' })],
      ['2026-03-11T14:00:00', 'Yesterday'],
      ['2026-03-06T16:00:00', new Date('2026-03-06T16:00:00').toLocaleDateString('en', { weekday: 'short' })],
      ['2026-03-05T14:00:00', 'Mar 5'],
      [null, ''],
      ['not a time', ''],
    ];
    for (const [time, text] of cases) expect(chatTime(time, now, 'en'), String(time)).toBe(text);
  });

  it('caps counts, keeps the menu in the window and places the track marker', () => {
    expect([countText(9, 9), countText(10, 9), countText(99, 99), countText(150, 99)]).toEqual(['9', '9+', '99', '99+']);
    expect(menuPosition(990, 300, 1000, 800)).toEqual({ left: 788, top: 300 });
    expect(menuPosition(100, 790, 1000, 800)).toEqual({ left: 100, top: 744 });
    expect(trackMarker(1, 10, 0.5)).toBe('5.56');
    expect(trackMarker(10, 10, 0)).toBe('100.00');
    expect(trackMarker(1, 1, 0)).toBe('0.00');
    expect([1, 2, 3, 4, 5].map((i) => trackStep(i, 3))).toEqual(['past', 'past', 'here', 'next', 'future']);
    expect(joinList(['Ann', 'Bo', 'Cy'], 'en')).toBe('Ann, Bo, and Cy');
  });

  it('colours the ring by level and never draws less than a sliver', () => {
    expect([1, 3, 4, 6, 7, 9, 10, 12].map(ringColour)).toEqual(['#d0672f', '#d0672f', '#6f86a8', '#6f86a8', '#d14b7a', '#d14b7a', '#8b6cf0', '#8b6cf0']);
    expect([ringShare(0), ringShare(0.5), ringShare(2), ringShare(Number.NaN), ringShare(-1)]).toEqual([0.04, 0.5, 1, 0.04, 0.04]);
  });
});

describe('home cards', () => {
  const rows = () => mojoRows();
  const input = (extra: Partial<CardInput> = {}): CardInput => ({
    lifetime: rows().lifetime,
    daily: rows().daily,
    rules: [],
    earned: [],
    earnedWhileOpen: [],
    requestCount: 0,
    goPending: vi.fn(),
    spotlight: null,
    firstSummary: null,
    dailyCap: 20,
    dailyEarned: 12,
    ...extra,
  });

  it('keeps three cards of rows not yet earned, then the daily card with its dots', () => {
    const cards = buildHomeCards(input({ rules: [{ key: 'first_voice_join', points: 20 }, { key: 'reaction_received_daily', points: 5 }], earned: ['first_dm_sent', 'first_friend'] }));
    expect(cards.map((card) => [card.key, card.kind])).toEqual([
      ['first_voice_join', 'one-time'],
      ['first_reaction_given', 'one-time'],
      ['first_reaction_received', 'one-time'],
      ['reaction_received_daily', 'daily'],
    ]);
    expect(cards[0]).toMatchObject({ points: 20, cta: 'Find a voice channel', done: false });
    expect(cards[1]!.points).toBeNull();
    expect(cards[3]).toMatchObject({ label: 'Get a reaction', cta: 'Browse Discover', dots: { dots: 4, filled: 2 } });
    expect(buildHomeCards(input({ firstSummary: { open: vi.fn() } }))[3]!.cta).toBe('Open a channel');
  });

  it('keeps a row earned while the page is open as done, and turns requests and a spotlight into their cards', () => {
    const goPending = vi.fn();
    const open = vi.fn();
    const cards = buildHomeCards(
      input({
        earned: ['first_dm_sent'],
        earnedWhileOpen: ['first_dm_sent'],
        requestCount: 2,
        goPending,
        spotlight: { title: 'Lobby', includesMe: false, friendNames: ['Ann', 'Bo'], people: [{ id: 'a', name: 'Ann' }], open },
      }),
    );
    expect(cards.map((card) => [card.key, card.done])).toEqual([
      ['first_dm_sent', true],
      ['first_friend', false],
      ['first_voice_join', false],
      ['reaction_received_daily', false],
    ]);
    expect(cards[1]).toMatchObject({ cta: 'Review requests', hint: '2 people are already waiting on you. Accepting one counts.' });
    cards[1]!.go();
    expect(goPending).toHaveBeenCalled();
    expect(cards[2]).toMatchObject({ kind: 'live', hint: 'Ann and Bo are in Lobby.', cta: 'Join Lobby' });
    cards[2]!.go();
    expect(open).toHaveBeenCalled();
    const alone = buildHomeCards(input({ spotlight: { title: 'Lobby', includesMe: false, friendNames: [], people: [{ id: 'x', name: '' }], open } }));
    expect(alone.find((card) => card.key === 'first_voice_join')!.hint).toBe('1 person is in Lobby.');
    const mine = buildHomeCards(input({ spotlight: { title: 'Lobby', includesMe: true, friendNames: ['Ann'], people: [], open } }));
    expect(mine.find((card) => card.key === 'first_voice_join')!.kind).toBe('one-time');
  });
});
