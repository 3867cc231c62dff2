import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { activateBaseLocale } from '../../settings/i18n.ts';
import { formatDateTime, formatDayLabel, formatDuration, formatTime, formatTimeCompact, setTimeFormat, toDayKey } from './dates.ts';

// A zone west of UTC, so local and UTC days differ in the evening.
const zone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'America/New_York';
  activateBaseLocale();
  return () => {
    process.env.TZ = zone;
  };
});

beforeEach(() => {
  localStorage.clear();
  setTimeFormat('auto');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('dates', () => {
  it('keys a late-evening message by its local day, the same day "Today" names', () => {
    const now = new Date(2024, 2, 9, 23, 50);
    const evening = new Date(2024, 2, 9, 21, 30);
    expect(evening.toISOString().slice(0, 10)).toBe('2024-03-10');
    expect(toDayKey(evening)).toBe('2024-03-09');
    expect(formatDayLabel(evening, now)).toBe('Today');
    expect(formatDayLabel(new Date(2024, 2, 8, 0, 5), now)).toBe('Yesterday');
    expect(formatDayLabel(new Date(2024, 1, 5, 12), now)).toBe('Monday, Feb 5');
    expect(formatDayLabel(undefined, now)).toBe('Unknown Date');
    expect(formatDayLabel('not a date', now)).toBe('Invalid Date');
  });

  it.each([
    [65, '1:05'],
    [0, '0:00'],
    [-3, '0:00'],
    [Number.NaN, '0:00'],
    [3600, '60:00'],
  ])('formatDuration(%s) is %s', (seconds, expected) => {
    expect(formatDuration(seconds)).toBe(expected);
  });

  it('follows the chosen clock format at once', () => {
    const afternoon = new Date(2024, 4, 1, 14, 30);
    setTimeFormat('24h');
    expect(formatTime(afternoon)).toBe('14:30');
    expect(formatTimeCompact(afternoon)).toBe('14:30');
    setTimeFormat('12h');
    expect(formatTime(afternoon)).toMatch(/^2:30\sPM$/);
    expect(formatTimeCompact(afternoon)).toBe('2:30');
    expect(formatTimeCompact(afternoon.getTime() + 59_000)).toBe('2:30');
    expect(localStorage.getItem('velmor-time-format')).toBe('12h');
    setTimeFormat('24h');
    expect(formatTimeCompact(afternoon)).toBe('14:30');
  });

  it('names the day before the time', () => {
    setTimeFormat('24h');
    const now = new Date(2024, 4, 10, 9, 0);
    expect(formatDateTime(new Date(2024, 4, 10, 8, 15), now)).toBe('Today at 08:15');
    expect(formatDateTime(new Date(2024, 4, 9, 23, 0), now)).toBe('Yesterday at 23:00');
    expect(formatDateTime(new Date(2024, 3, 2, 7, 5), now)).toBe('Apr 2 at 07:05');
    expect(formatDateTime(new Date(2023, 11, 31, 7, 5), now)).toBe('Dec 31, 2023 at 07:05');
  });
});
