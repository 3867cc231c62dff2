// Calendar arithmetic in local time: the 42 days of a month grid, the days of
// a week, which events overlap a span, and where an event sits in an hour slot.
import type { CalendarEvent } from '../records/index.ts';

const DAY_MS = 86_400_000;

export function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

export function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days, date.getHours(), date.getMinutes());
}

export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The 42 days of a month grid: from the Sunday-based weekday of the first day, then on into the next month. */
export function monthGrid(year: number, month: number): Date[] {
  const first = new Date(year, month, 1);
  return Array.from({ length: 42 }, (_, index) => new Date(year, month, 1 - first.getDay() + index));
}

/** Sunday to Saturday of the week holding the date. */
export function weekDays(date: Date): Date[] {
  const sunday = new Date(date.getFullYear(), date.getMonth(), date.getDate() - date.getDay());
  return Array.from({ length: 7 }, (_, index) => addDays(sunday, index));
}

function bounds(event: CalendarEvent): { start: number; end: number } | null {
  const start = new Date(event.startTime).getTime();
  if (Number.isNaN(start)) return null;
  const endRaw = new Date(event.endTime).getTime();
  return { start, end: Number.isNaN(endRaw) || endRaw < start ? start : endRaw };
}

/** Events starting in the span, ending in it, or spanning it (`from` inclusive, `to` inclusive). */
export function eventsOverlapping<T extends CalendarEvent>(events: readonly T[], from: Date, to: Date): T[] {
  const lo = from.getTime();
  const hi = to.getTime();
  return events.filter((event) => {
    const span = bounds(event);
    if (!span) return false;
    return (span.start >= lo && span.start <= hi) || (span.end >= lo && span.end <= hi) || (span.start <= lo && span.end >= hi);
  });
}

export function eventsForDate<T extends CalendarEvent>(events: readonly T[], date: Date): T[] {
  const day = startOfDay(date);
  return eventsOverlapping(events, day, new Date(day.getTime() + DAY_MS - 1));
}

export function eventsForWeek<T extends CalendarEvent>(events: readonly T[], date: Date): T[] {
  const day = startOfDay(date);
  return eventsOverlapping(events, day, new Date(addDays(day, 7).getTime() - 1));
}

export function eventsForMonth<T extends CalendarEvent>(events: readonly T[], year: number, month: number): T[] {
  return eventsOverlapping(events, new Date(year, month, 1), new Date(year, month + 1, 0, 23, 59, 59, 999));
}

/** Events that start on the day (the month grid's cells). */
export function eventsStartingOn<T extends CalendarEvent>(events: readonly T[], day: Date): T[] {
  return events.filter((event) => {
    const start = new Date(event.startTime);
    return !Number.isNaN(start.getTime()) && sameDay(start, day);
  });
}

export interface SlotPlacement {
  /** Fraction of the slot above the event (0 to 1). */
  top: number;
  /** Fraction of the slot the event fills. */
  height: number;
}

/**
 * Where the event sits in the hour slot starting at `hour` on `day`, or null when it does not overlap
 * it: from its start minute (or the top of the slot when it began earlier) to its end (or the end of
 * the slot when it goes on).
 */
export function slotPlacement(event: CalendarEvent, day: Date, hour: number): SlotPlacement | null {
  const span = bounds(event);
  if (!span) return null;
  const slotStart = new Date(day.getFullYear(), day.getMonth(), day.getDate(), hour).getTime();
  const slotEnd = slotStart + 3_600_000;
  const overlaps = span.start < slotEnd && (span.end > slotStart || (span.end === span.start && span.start >= slotStart));
  if (!overlaps) return null;
  const from = Math.max(span.start, slotStart);
  const to = Math.min(span.end, slotEnd);
  return { top: (from - slotStart) / 3_600_000, height: Math.max(0, to - from) / 3_600_000 };
}

/** A date as a date-time input's value (local, to the minute). */
export function toLocalInput(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
