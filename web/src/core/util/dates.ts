// Formatting times and days for every view, with one clock format the user
// chooses ("auto" follows the locale). Days ("Today", "Yesterday", the day
// key that groups messages) are calendar days in local time.
import { t } from '@lingui/core/macro';
import { logger } from '../logger.ts';

const log = logger('DateUtils');

export type TimeFormat = 'auto' | '12h' | '24h';

export const TIME_FORMAT_KEY = 'velmor-time-format';

let format: TimeFormat | null = null;
let formatters: { time: Intl.DateTimeFormat; monthDay: Intl.DateTimeFormat; monthDayYear: Intl.DateTimeFormat } | null = null;

function readStoredFormat(): TimeFormat {
  try {
    const value = localStorage.getItem(TIME_FORMAT_KEY);
    return value === '12h' || value === '24h' ? value : 'auto';
  } catch {
    return 'auto';
  }
}

export function getTimeFormat(): TimeFormat {
  format ??= readStoredFormat();
  return format;
}

export function setTimeFormat(next: TimeFormat): void {
  format = next;
  formatters = null;
  try {
    localStorage.setItem(TIME_FORMAT_KEY, next);
  } catch {
    // Kept in memory for this page.
  }
}

function getFormatters() {
  if (formatters) return formatters;
  const clock = getTimeFormat();
  const hourCycle: Intl.DateTimeFormatOptions = clock === '12h' ? { hourCycle: 'h12' } : clock === '24h' ? { hourCycle: 'h23' } : {};
  formatters = {
    time: new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit', ...hourCycle }),
    monthDay: new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' }),
    monthDayYear: new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' }),
  };
  return formatters;
}

/** The locale and the platform may change while the window is away: build the formatters again. */
function dropFormatters(): void {
  formatters = null;
}

if (typeof window !== 'undefined') {
  window.addEventListener('focus', dropFormatters);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') dropFormatters();
  });
}

export type TimeInput = Date | string | number | null | undefined;

function toDate(time: TimeInput): Date | null {
  if (time === null || time === undefined || time === '') return null;
  const date = time instanceof Date ? new Date(time.getTime()) : new Date(time);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** The time of day in the chosen clock format; an invalid time formats now. */
export function formatTime(time: TimeInput): string {
  let date = toDate(time);
  if (!date) {
    log.warn('Invalid timestamp for formatting:', time);
    date = new Date();
  }
  return getFormatters().time.format(date);
}

/** The time of day without the day period (AM or PM). */
export function formatTimeCompact(time: TimeInput): string {
  const date = toDate(time) ?? new Date();
  const formatter = getFormatters().time;
  // Splitting into parts is slow and every message row asks: answers are kept per second (the
  // finest step of any time zone's offset) for the formatter that made them.
  const second = Math.floor(date.getTime() / 1000);
  let cache = compactTimes.get(formatter);
  if (!cache) {
    cache = new Map();
    compactTimes.set(formatter, cache);
  }
  const known = cache.get(second);
  if (known !== undefined) return known;
  const text = formatter
    .formatToParts(date)
    .filter((part) => part.type !== 'dayPeriod')
    .map((part) => part.value)
    .join('')
    .trim();
  if (cache.size >= COMPACT_TIMES_KEPT) cache.clear();
  cache.set(second, text);
  return text;
}

const COMPACT_TIMES_KEPT = 2000;
const compactTimes = new WeakMap<Intl.DateTimeFormat, Map<number, string>>();

function startOfDay(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/** 0 for today, 1 for yesterday, … in local calendar days. */
function daysAgo(date: Date, now: Date): number {
  return Math.round((startOfDay(now) - startOfDay(date)) / 86_400_000);
}

/** "Today", "Yesterday" or the date, followed by " at " and the time. */
export function formatDateTime(time: TimeInput, now: Date = new Date()): string {
  const date = toDate(time);
  if (!date) return formatTime(time);
  const ago = daysAgo(date, now);
  const clock = formatTime(date);
  if (ago === 0) return t`Today at ${clock}`;
  if (ago === 1) return t`Yesterday at ${clock}`;
  const { monthDay, monthDayYear } = getFormatters();
  const day = (date.getFullYear() === now.getFullYear() ? monthDay : monthDayYear).format(date);
  return t`${day} at ${clock}`;
}

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

/** The local calendar day of a time as "YYYY-MM-DD"; an invalid time gives today's. */
export function toDayKey(time: TimeInput): string {
  let date = toDate(time);
  if (!date) {
    log.warn('Invalid timestamp:', time);
    date = new Date();
  }
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** Minutes and two-digit seconds: "1:05"; "0:00" for a negative or non-finite value. */
export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '0:00';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${pad(whole % 60)}`;
}

const dayLabelFormat = new Intl.DateTimeFormat('en-US', { weekday: 'long', month: 'short', day: 'numeric' });

/** "Today", "Yesterday", or the weekday with the date ("Monday, Dec 14"). */
export function formatDayLabel(time: TimeInput, now: Date = new Date()): string {
  if (time === null || time === undefined || time === '') return t`Unknown Date`;
  const date = toDate(time);
  if (!date) return t`Invalid Date`;
  try {
    const ago = daysAgo(date, now);
    if (ago === 0) return t`Today`;
    if (ago === 1) return t`Yesterday`;
    return dayLabelFormat.format(date);
  } catch {
    return t`Invalid Date`;
  }
}
