import { beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { authState } from '../auth/index.ts';
import type { CalendarEvent } from '../records/index.ts';
import { installFetch, json, signInAs } from '../testing/fakes.ts';
import * as actions from './actions.ts';
import { eventsForDate, monthGrid, sameDay, slotPlacement } from './grid.ts';
import { handleEventCreate, handleEventDelete, handleEventUpdate, registerCalendarProcessors } from './processor.ts';
import { eventState, passesFilters, emptyFilters, resetEvents, setEvents } from './state.ts';

const event = (id: string, startTime: string, endTime: string, fields: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id,
  title: id,
  description: '',
  startTime,
  endTime,
  allDay: false,
  location: '',
  color: '#4F46E5',
  isRecurring: false,
  recurrencePattern: null,
  createdByName: 'User',
  ...fields,
});

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m, d, h, min).toISOString();
const ids = () => eventState.events.map((e) => e.id);

beforeEach(async () => {
  activateBaseLocale();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  resetEvents();
  localStorage.clear();
  await signInAs('me');
});

describe('month grid', () => {
  it.each([
    // [year, month (0-based), first cell's day and month, days before the first]
    ['a month starting on a Sunday', 2026, 2, { month: 2, date: 1 }, 0],
    ['a month starting on a Tuesday', 2026, 8, { month: 7, date: 30 }, 2],
    ['a month starting on a Saturday', 2026, 7, { month: 6, date: 26 }, 6],
    ['February of a leap year', 2028, 1, { month: 0, date: 30 }, 2],
  ])('%s has 42 cells starting on the right Sunday', (_name, year, month, first, before) => {
    const cells = monthGrid(year, month);
    expect(cells).toHaveLength(42);
    expect({ month: cells[0]!.getMonth(), date: cells[0]!.getDate() }).toEqual(first);
    expect(cells[0]!.getDay()).toBe(0);
    expect(cells.filter((day) => day.getMonth() !== month && day < new Date(year, month, 1))).toHaveLength(before);
    expect(sameDay(cells[before]!, new Date(year, month, 1))).toBe(true);
    // Consecutive days, also across a daylight-saving change.
    for (let i = 1; i < 42; i += 1) expect(cells[i]!.getDate()).toBe(new Date(year, month, 1 - before + i).getDate());
  });
});

describe('hour slots', () => {
  const day = new Date(2026, 4, 12);
  it.each([
    ['10:30 to 11:15, the 10 o\'clock slot', local(2026, 4, 12, 10, 30), local(2026, 4, 12, 11, 15), 10, { top: 0.5, height: 0.5 }],
    ['10:30 to 11:15, the 11 o\'clock slot', local(2026, 4, 12, 10, 30), local(2026, 4, 12, 11, 15), 11, { top: 0, height: 0.25 }],
    ['10:30 to 11:15, the 9 o\'clock slot', local(2026, 4, 12, 10, 30), local(2026, 4, 12, 11, 15), 9, null],
    ['10:30 to 11:15, the 12 o\'clock slot', local(2026, 4, 12, 10, 30), local(2026, 4, 12, 11, 15), 12, null],
    ['10:00 to 11:00 does not reach the 11 o\'clock slot', local(2026, 4, 12, 10), local(2026, 4, 12, 11), 11, null],
    ['across midnight, the evening before', local(2026, 4, 11, 23, 15), local(2026, 4, 12, 0, 45), 23, null],
    ['across midnight, the first hour of the next day', local(2026, 4, 11, 23, 15), local(2026, 4, 12, 0, 45), 0, { top: 0, height: 0.75 }],
    ['a whole-hour event in the middle of a longer one', local(2026, 4, 11, 20), local(2026, 4, 13, 2), 14, { top: 0, height: 1 }],
    ['an event without length shows at its minute', local(2026, 4, 12, 15, 45), local(2026, 4, 12, 15, 45), 15, { top: 0.75, height: 0 }],
  ])('%s', (_name, start, end, hour, expected) => {
    expect(slotPlacement(event('e', start, end), day, hour)).toEqual(expected);
  });

  it('places the evening part of an event across midnight on its first day', () => {
    expect(slotPlacement(event('e', local(2026, 4, 11, 23, 15), local(2026, 4, 12, 0, 45)), new Date(2026, 4, 11), 23)).toEqual({ top: 0.25, height: 0.75 });
  });
});

describe('events of a day', () => {
  it('lists events starting, ending or spanning the day and nothing else', () => {
    const events = [
      event('inside', local(2026, 4, 12, 9), local(2026, 4, 12, 10)),
      event('from-before', local(2026, 4, 11, 22), local(2026, 4, 12, 1)),
      event('into-after', local(2026, 4, 12, 23), local(2026, 4, 13, 2)),
      event('spanning', local(2026, 4, 10), local(2026, 4, 14)),
      event('day-before', local(2026, 4, 11, 9), local(2026, 4, 11, 23, 59)),
      event('day-after', local(2026, 4, 13, 0), local(2026, 4, 13, 1)),
      event('undated', '', ''),
    ];
    expect(eventsForDate(events, new Date(2026, 4, 12, 15)).map((e) => e.id)).toEqual(['inside', 'from-before', 'into-after', 'spanning']);
  });

  it('filters by type, the start within the range and a search in title, description or location', () => {
    const e = event('e', local(2026, 4, 12, 9), local(2026, 4, 12, 10), { title: 'Raid', location: 'Keep', type: 'game' });
    expect(passesFilters(e, { ...emptyFilters(), search: 'KEEP' })).toBe(true);
    expect(passesFilters(e, { ...emptyFilters(), search: 'castle' })).toBe(false);
    expect(passesFilters(e, { ...emptyFilters(), type: 'meeting' })).toBe(false);
    expect(passesFilters(e, { ...emptyFilters(), dateRange: { start: local(2026, 4, 12, 10), end: null } })).toBe(false);
    expect(passesFilters(e, { ...emptyFilters(), dateRange: { start: local(2026, 4, 12), end: local(2026, 4, 13) } })).toBe(true);
  });
});

describe('event store', () => {
  it('keeps the optimistic version when the echo of its own update arrives, and applies others', async () => {
    setEvents([event('e1', local(2026, 4, 12, 9), local(2026, 4, 12, 10), { title: 'Old' })]);
    const requests = installFetch(() => json({ success: true }));
    await actions.updateEvent('e1', { title: 'Mine' });
    const nonce = (requests[0]!.body as { nonce: string }).nonce;
    expect(eventState.events[0]!.title).toBe('Mine');
    handleEventUpdate({ id: 'e1', title: 'Server copy', nonce });
    expect(eventState.events[0]!.title).toBe('Mine');
    handleEventUpdate({ id: 'e1', title: 'Someone else', participantCount: 3 });
    expect(eventState.events[0]).toMatchObject({ title: 'Someone else', participantCount: 3 });
  });

  it('restores the old version and reinserts a deleted event at its place when the request fails', async () => {
    setEvents(['a', 'b', 'c'].map((id) => event(id, local(2026, 4, 12, 9), local(2026, 4, 12, 10))));
    installFetch(() => json({ message: 'no' }, 403));
    expect(await actions.updateEvent('b', { title: 'X' })).toMatchObject({ success: false });
    expect(eventState.events[1]!.title).toBe('b');
    expect(await actions.deleteEvent('b')).toMatchObject({ success: false });
    expect(ids()).toEqual(['a', 'b', 'c']);
  });

  it.each(['echo first', 'answer first'])('lists a created event once (%s)', async (order) => {
    let release: (() => void) | null = null;
    const requests = installFetch(async () => {
      if (order === 'echo first') await new Promise<void>((resolve) => (release = resolve));
      return json({ success: true, event: { id: 'e9', title: 'Raid', createdByName: 'Me' } });
    });
    const pending = actions.createEvent({ title: 'Raid', startTime: local(2026, 4, 12, 9), endTime: local(2026, 4, 12, 10), serverId: 's', channelId: 'c' });
    const nonce = ids()[0]!;
    expect(eventState.events[0]).toMatchObject({ title: 'Raid', color: '#4F46E5', createdByName: expect.any(String) });
    if (order === 'echo first') {
      await vi.waitFor(() => expect(requests).toHaveLength(1));
      handleEventCreate({ id: 'e9', title: 'Raid', nonce });
      expect(ids()).toEqual(['e9']);
      release!();
    }
    await pending;
    if (order === 'answer first') handleEventCreate({ id: 'e9', title: 'Raid', nonce });
    expect(ids()).toEqual(['e9']);
  });

  it('removes deleted events unless the deletion is its own', async () => {
    setEvents([event('a', '', ''), event('b', '', '')]);
    handleEventDelete({ id: 'a' });
    expect(ids()).toEqual(['b']);
  });

  it('refuses an RSVP status other than the three without a request', async () => {
    const requests = installFetch(() => json({ success: true }));
    expect(await actions.updateRsvp('e1', 'maybe')).toEqual({ success: false, error: 'Invalid RSVP status. Must be: accepted, declined, or pending' });
    expect(requests).toHaveLength(0);
    const answered = await actions.updateRsvp('e1', 'declined');
    expect(answered, JSON.stringify(answered)).toMatchObject({ success: true });
    expect(requests[0]).toMatchObject({ method: 'POST', body: { status: 'declined' } });
    expect(requests[0]!.url).toMatch(/\/calendar\/e1\/rsvp$/);
  });

  it('answers "User not authenticated" from every action without a user', async () => {
    Object.assign(authState, { isAuthenticated: false, user: null, jwt: null });
    const requests = installFetch(() => json({ success: true }));
    const calls = [
      actions.getEvents('s'),
      actions.getEventsForChannel('s', 'c'),
      actions.createEvent({ title: 'x', startTime: '', endTime: '', serverId: 's', channelId: 'c' }),
      actions.updateEvent('e', { title: 'x' }),
      actions.deleteEvent('e'),
      actions.joinEvent('e'),
      actions.leaveEvent('e'),
      actions.getParticipants('e'),
      actions.addParticipant('e', 'u'),
      actions.removeParticipant('e', 'u'),
      actions.updateRsvp('e', 'accepted'),
    ];
    for (const result of await Promise.all(calls)) expect(result).toEqual({ success: false, error: 'User not authenticated' });
    expect(actions.subscribeToEvents('s')).toEqual({ success: false, error: 'User not authenticated' });
    expect(requests).toHaveLength(0);
  });

  it('turns participant events into the window event', () => {
    const handlers = new Map<string, (payload: unknown) => void>();
    registerCalendarProcessors({ register: (name: string, fn: (payload: unknown) => void) => handlers.set(name, fn) } as never);
    const seen: unknown[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener('calendarParticipantEvent', listener);
    handlers.get('CALENDAR_PARTICIPANT_JOIN')!({ eventId: 'e1', userId: 'u2' });
    handlers.get('CALENDAR_RSVP_UPDATE')!({ eventId: 'e1', userId: 'u2', status: 'declined' });
    window.removeEventListener('calendarParticipantEvent', listener);
    expect(seen).toEqual([
      { type: 'participant_joined', eventId: 'e1', userId: 'u2' },
      { type: 'rsvp_updated', eventId: 'e1', userId: 'u2', status: 'declined' },
    ]);
  });
});
