// The event store: the loaded events of a calendar channel (or server), the
// filtered list, the filters, and the nonces of this client's own changes
// still awaiting their answer or echo.
import { proxy } from 'valtio';
import type { CalendarEvent } from '../records/index.ts';
import { PendingNonces } from '../servers/index.ts';

export interface EventFilters {
  type: string | null;
  dateRange: { start: string | Date | null; end: string | Date | null };
  search: string;
}

export interface EventState {
  events: CalendarEvent[];
  filteredEvents: CalendarEvent[];
  activeFilters: EventFilters;
  isLoading: boolean;
  error: string | null;
  unsubscribeRealtime: (() => void) | null;
}

export const emptyFilters = (): EventFilters => ({ type: null, dateRange: { start: null, end: null }, search: '' });

const initial = (): EventState => ({
  events: [],
  filteredEvents: [],
  activeFilters: emptyFilters(),
  isLoading: false,
  error: null,
  unsubscribeRealtime: null,
});

export const eventState = proxy<EventState>(initial());

/** Temporary ids of this client's creations, updates and deletions awaiting their answer or echo. */
export const eventPendingNonces = new PendingNonces();

/** The seven role colours offered for an event, in order; the first is a new event's colour. */
export const EVENT_COLORS = [
  'var(--role-staff)',
  'var(--role-og)',
  'var(--role-l10)',
  'var(--role-owner)',
  'var(--role-l5)',
  'var(--role-vet)',
  'var(--role-admin)',
] as const;

const time = (value: string | Date | null | undefined): number | null => {
  if (value === null || value === undefined || value === '') return null;
  const at = new Date(value).getTime();
  return Number.isNaN(at) ? null : at;
};

/** Whether the event passes the type, date-range and search filters. */
export function passesFilters(event: CalendarEvent, filters: EventFilters): boolean {
  if (filters.type && event.type !== filters.type) return false;
  const start = time(event.startTime);
  const from = time(filters.dateRange.start);
  const to = time(filters.dateRange.end);
  if (from !== null && (start === null || start < from)) return false;
  if (to !== null && (start === null || start > to)) return false;
  const needle = filters.search.trim().toLowerCase();
  if (!needle) return true;
  return [event.title, event.description, event.location].some((field) => typeof field === 'string' && field.toLowerCase().includes(needle));
}

/** Replaces the event list and recomputes the filtered one. */
export function setEvents(events: CalendarEvent[]): void {
  eventState.events = events;
  applyFilters();
}

export function applyFilters(): void {
  eventState.filteredEvents = eventState.events.filter((event) => passesFilters(event, eventState.activeFilters));
}

export function setFilters(changes: Partial<EventFilters>): void {
  eventState.activeFilters = { ...eventState.activeFilters, ...changes };
  applyFilters();
}

export function clearFilters(): void {
  eventState.activeFilters = emptyFilters();
  applyFilters();
}

export function resetError(): void {
  eventState.error = null;
}

/** Empties the store (sign-out, another user). */
export function resetEvents(): void {
  eventState.unsubscribeRealtime?.();
  eventPendingNonces.clear();
  Object.assign(eventState, initial());
}
