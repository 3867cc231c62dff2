// Time tokens of message text ("<t:" seconds [":" format] ">"): their
// formats, the relative form, and how often a relative form is refreshed.
export const TIMESTAMP_FORMATS = ['t', 'T', 'd', 'D', 'f', 'F', 'R'] as const;
export type TimestampFormat = (typeof TIMESTAMP_FORMATS)[number];

const MINUTE = 60;
const HOUR = 3600;
const DAY = 86_400;

/** The token's time, or null when the number is not a valid time. */
export function tokenDate(seconds: number): Date | null {
  if (!Number.isFinite(seconds)) return null;
  const date = new Date(seconds * 1000);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** "5 minutes ago", "in 2 days", "now": seconds, minutes, hours, days, months, then years. */
export function formatRelative(date: Date, now: number = Date.now()): string {
  const seconds = (date.getTime() - now) / 1000;
  const size = Math.abs(seconds);
  const steps: [number, Intl.RelativeTimeFormatUnit, number][] = [
    [MINUTE, 'second', 1],
    [HOUR, 'minute', MINUTE],
    [DAY, 'hour', HOUR],
    [30 * DAY, 'day', DAY],
    [365 * DAY, 'month', 30 * DAY],
  ];
  if (typeof Intl === 'undefined' || typeof Intl.RelativeTimeFormat !== 'function') return date.toLocaleDateString();
  const format = new Intl.RelativeTimeFormat(undefined, { numeric: 'auto' });
  for (const [limit, unit, divisor] of steps) {
    if (size < limit) return format.format(Math.round(seconds / divisor), unit);
  }
  return format.format(Math.round(seconds / (365 * DAY)), 'year');
}

/** The text of a time token in a format; relative by default. */
export function formatTimestamp(date: Date, format: TimestampFormat = 'R', now: number = Date.now()): string {
  switch (format) {
    case 't':
      return new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' }).format(date);
    case 'T':
      return date.toLocaleTimeString();
    case 'd':
      return date.toLocaleDateString();
    case 'D':
      return new Intl.DateTimeFormat(undefined, { dateStyle: 'long' }).format(date);
    case 'f':
      return new Intl.DateTimeFormat(undefined, { dateStyle: 'long', timeStyle: 'short' }).format(date);
    case 'F':
      return new Intl.DateTimeFormat(undefined, { dateStyle: 'full', timeStyle: 'short' }).format(date);
    default:
      return formatRelative(date, now);
  }
}

/** Milliseconds until a relative form should be drawn again; null when it need not be. */
export function relativeRefreshDelay(date: Date, now: number = Date.now()): number | null {
  const distance = Math.abs(date.getTime() - now);
  if (distance > 7 * DAY * 1000) return null;
  return distance <= 2 * MINUTE * 1000 ? 5_000 : 60_000;
}
