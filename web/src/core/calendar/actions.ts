// The event actions, one per calendar route: the event list of a server or a
// channel, optimistic creation, update and deletion with nonces, joining and
// leaving, participants and RSVP.
import { apiFetch, API_ENDPOINTS, joinPath, withQuery } from '../api/index.ts';
import { authState } from '../auth/index.ts';
import { onSignOut } from '../lifecycle/index.ts';
import { logger } from '../logger.ts';
import { isObject, list, normalizeCalendarEvent, normalizeServerMember, type CalendarEvent, type Json, type ServerMember } from '../records/index.ts';
import { generateClientNonce, serverStoreState } from '../servers/index.ts';
import { eventsForDate, eventsForMonth, eventsForWeek } from './grid.ts';
import { eventPendingNonces, eventState, resetEvents, setEvents } from './state.ts';

const log = logger('EventStore');

export type EventResult<T extends object = object> = ({ success: true } & T) | { success: false; error: string };

export const NOT_AUTHENTICATED = 'User not authenticated';
const ABORTED = 'Request aborted';
export const RSVP_STATUSES = ['accepted', 'declined', 'pending'] as const;
export type RsvpStatus = (typeof RSVP_STATUSES)[number];

export interface Participant {
  userId: string;
  role: string;
  status: string;
  name?: string;
  username?: string;
  avatar?: string | null;
  [field: string]: unknown;
}

function me(): { id: string; name: string } | null {
  const user = authState.user;
  if (!authState.isAuthenticated || !user) return null;
  const id = user.$id || user.id;
  if (!id) return null;
  return { id, name: typeof user.name === 'string' && user.name ? user.name : 'User' };
}

const refuse = (error: string) => ({ success: false as const, error });

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}


const isoOf = (value: unknown): string | undefined => {
  if (value === undefined || value === null || value === '') return undefined;
  const date = value instanceof Date ? value : new Date(String(value));
  return Number.isNaN(date.getTime()) ? String(value) : date.toISOString();
};

let running: AbortController | null = null;

async function readEvents(url: string, fallback: string): Promise<EventResult<{ events: CalendarEvent[] }>> {
  running?.abort();
  const controller = new AbortController();
  running = controller;
  Object.assign(eventState, { isLoading: true, error: null });
  try {
    const answer = await apiFetch<Json>(url, { signal: controller.signal });
    if (controller.signal.aborted) return refuse(ABORTED);
    const events = list(isObject(answer) ? answer.documents : undefined)
      .filter(isObject)
      .map((raw) => normalizeCalendarEvent(raw));
    setEvents(events);
    eventState.isLoading = false;
    return { success: true, events };
  } catch (error) {
    if (controller.signal.aborted) return refuse(ABORTED);
    const message = messageOf(error, fallback);
    Object.assign(eventState, { isLoading: false, error: message });
    log.error(`${fallback}:`, error);
    return refuse(message);
  } finally {
    if (running === controller) running = null;
  }
}

const rangeQuery = (startDate?: string | Date | null, endDate?: string | Date | null) => ({
  startDate: startDate ? isoOf(startDate) : undefined,
  endDate: endDate ? isoOf(endDate) : undefined,
});

export async function getEvents(serverId?: string | null, startDate?: string | Date | null, endDate?: string | Date | null) {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  const server = serverId || serverStoreState.currentServer?.id || '';
  const result = await readEvents(withQuery(API_ENDPOINTS.CALENDAR_LIST, { serverId: server, ...rangeQuery(startDate, endDate) }), 'Failed to fetch events');
  if (result.success) subscribeToEvents(server);
  return result;
}

export async function getEventsForChannel(serverId: string, channelId: string, startDate?: string | Date | null, endDate?: string | Date | null) {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  return readEvents(withQuery(API_ENDPOINTS.CALENDAR_LIST, { serverId, channelId, ...rangeQuery(startDate, endDate) }), 'Failed to fetch channel events');
}

/** Events reach the client through the router at all times: following a server only records the release. */
export function subscribeToEvents(serverId: string | null | undefined): EventResult {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  if (!serverId) {
    log.error('Cannot subscribe to events: serverId is required');
    return refuse('Server ID is required');
  }
  eventState.unsubscribeRealtime?.();
  eventState.unsubscribeRealtime = () => {
    eventState.unsubscribeRealtime = null;
  };
  return { success: true };
}

export interface NewEventInput {
  title: string;
  description?: string;
  startTime: string | Date;
  endTime: string | Date;
  allDay?: boolean;
  location?: string;
  serverId: string;
  channelId: string;
  color?: string;
  isRecurring?: boolean;
  recurrencePattern?: unknown;
  [field: string]: unknown;
}

export async function createEvent(input: NewEventInput): Promise<EventResult<{ event: CalendarEvent }>> {
  const user = me();
  if (!user) return refuse(NOT_AUTHENTICATED);
  const nonce = generateClientNonce();
  const now = new Date().toISOString();
  const fields = {
    title: input.title,
    description: input.description ?? '',
    startTime: isoOf(input.startTime) ?? '',
    endTime: isoOf(input.endTime) ?? '',
    allDay: input.allDay ?? false,
    location: input.location ?? '',
    serverId: input.serverId,
    channelId: input.channelId,
    color: input.color || '#4F46E5',
    isRecurring: input.isRecurring ?? false,
    recurrencePattern: input.recurrencePattern ?? null,
  };
  const optimistic: CalendarEvent = { ...fields, id: nonce, createdByName: user.name || 'User', createdAt: now, updatedAt: now, creatorId: user.id };
  eventPendingNonces.add(nonce);
  setEvents([...eventState.events, optimistic]);
  try {
    const { startTime: _s, endTime: _e, ...rest } = input;
    const answer = await apiFetch<Json>(API_ENDPOINTS.CALENDAR_CREATE, { method: 'POST', body: { ...rest, ...fields, nonce } });
    const created = isObject(answer) && isObject(answer.event) ? answer.event : answer;
    if (!isObject(created) || typeof created.id !== 'string' || !created.id) throw new Error('Failed to create event');
    eventPendingNonces.delete(nonce);
    const event = normalizeCalendarEvent({ ...optimistic, ...created });
    if (eventState.events.some((e) => e.id === created.id)) setEvents(eventState.events.filter((e) => e.id !== nonce));
    else setEvents(eventState.events.map((e) => (e.id === nonce ? event : e)));
    return { success: true, event };
  } catch (error) {
    eventPendingNonces.delete(nonce);
    setEvents(eventState.events.filter((e) => e.id !== nonce));
    const message = messageOf(error, 'Failed to create event');
    eventState.error = message;
    log.error('Failed to create event:', error);
    return refuse(message);
  }
}

export async function updateEvent(eventId: string, changes: Partial<CalendarEvent>): Promise<EventResult<{ event: CalendarEvent | null }>> {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  const clean: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(changes)) {
    if (value === undefined) continue;
    clean[key] = key === 'startTime' || key === 'endTime' ? isoOf(value) : value;
  }
  const nonce = generateClientNonce();
  eventPendingNonces.add(nonce);
  const previous = eventState.events.find((event) => event.id === eventId) ?? null;
  if (previous) setEvents(eventState.events.map((event) => (event.id === eventId ? { ...previous, ...clean } : event)));
  try {
    const answer = await apiFetch<Json>(API_ENDPOINTS.CALENDAR_UPDATE, { method: 'POST', body: { ...clean, eventId, nonce } });
    eventPendingNonces.settle(nonce);
    const updated = isObject(answer) && isObject(answer.event) ? normalizeCalendarEvent(answer.event) : null;
    return { success: true, event: updated };
  } catch (error) {
    eventPendingNonces.delete(nonce);
    if (previous) setEvents(eventState.events.map((event) => (event.id === eventId ? previous : event)));
    const message = messageOf(error, 'Failed to update event');
    eventState.error = message;
    log.error('Failed to update event:', error);
    return refuse(message);
  }
}

export async function deleteEvent(eventId: string): Promise<EventResult> {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  const nonce = generateClientNonce();
  eventPendingNonces.add(nonce);
  const index = eventState.events.findIndex((event) => event.id === eventId);
  const removed = index >= 0 ? eventState.events[index]! : null;
  if (removed) setEvents(eventState.events.filter((event) => event.id !== eventId));
  try {
    await apiFetch(API_ENDPOINTS.CALENDAR_DELETE, { method: 'POST', body: { eventId, nonce } });
    eventPendingNonces.settle(nonce);
    return { success: true };
  } catch (error) {
    eventPendingNonces.delete(nonce);
    if (removed) {
      const events = [...eventState.events];
      events.splice(Math.min(index, events.length), 0, removed);
      setEvents(events);
    }
    const message = messageOf(error, 'Failed to delete event');
    eventState.error = message;
    log.error('Failed to delete event:', error);
    return refuse(message);
  }
}

async function post(path: (eventId: string) => string, eventId: string, body: Record<string, unknown> | undefined, fallback: string): Promise<EventResult<{ answer: Json }>> {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  try {
    const answer = await apiFetch<Json>(path(eventId), { method: 'POST', body: body ?? {} });
    return { success: true, answer: isObject(answer) ? answer : {} };
  } catch (error) {
    log.error(`${fallback}:`, error);
    return refuse(messageOf(error, fallback));
  }
}

export const joinEvent = (eventId: string) => post(API_ENDPOINTS.CALENDAR_JOIN, eventId, undefined, 'Failed to join event');
export const leaveEvent = (eventId: string) => post(API_ENDPOINTS.CALENDAR_LEAVE, eventId, undefined, 'Failed to leave event');
export const addParticipant = (eventId: string, userId: string) =>
  post(API_ENDPOINTS.CALENDAR_ADD_PARTICIPANT, eventId, { userId }, 'Failed to add participant');
export const removeParticipant = (eventId: string, userId: string) =>
  post(API_ENDPOINTS.CALENDAR_REMOVE_PARTICIPANT, eventId, { userId }, 'Failed to remove participant');

export async function updateRsvp(eventId: string, status: string): Promise<EventResult<{ answer: Json }>> {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  if (!(RSVP_STATUSES as readonly string[]).includes(status)) return refuse('Invalid RSVP status. Must be: accepted, declined, or pending');
  return post(API_ENDPOINTS.CALENDAR_RSVP, eventId, { status }, 'Failed to update RSVP');
}

export interface ParticipantPage {
  participants: Participant[];
  hasNext: boolean;
  total: number | null;
}

export async function getParticipants(
  eventId: string,
  query: { search?: string; page?: number; limit?: number } = {},
  signal?: AbortSignal,
): Promise<EventResult<ParticipantPage>> {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  try {
    const url = withQuery(API_ENDPOINTS.CALENDAR_PARTICIPANTS(eventId), {
      search: query.search || undefined,
      page: query.page,
      limit: query.limit,
    });
    const answer = await apiFetch<Json>(url, { signal });
    const participants = list(isObject(answer) ? answer.participants : undefined)
      .filter(isObject)
      .filter((raw) => typeof raw.userId === 'string')
      .map((raw) => ({ ...raw, userId: raw.userId as string, role: String(raw.role ?? 'participant'), status: String(raw.status ?? 'accepted') }));
    const pagination = isObject(answer) && isObject(answer.pagination) ? answer.pagination : {};
    const totalRaw = pagination.total ?? (isObject(answer) ? answer.total : undefined);
    return { success: true, participants, hasNext: pagination.hasNext === true, total: typeof totalRaw === 'number' ? totalRaw : null };
  } catch (error) {
    if (signal?.aborted) return refuse(ABORTED);
    log.error('Failed to fetch participants:', error);
    return refuse(messageOf(error, 'Failed to fetch participants'));
  }
}

/** Members of the server matching a text (the first ten), for adding participants. */
export async function searchEventMembers(serverId: string, search: string, signal?: AbortSignal): Promise<EventResult<{ members: ServerMember[] }>> {
  if (!me()) return refuse(NOT_AUTHENTICATED);
  try {
    const url = withQuery(joinPath(API_ENDPOINTS.SERVER_MEMBERS_CACHED, serverId, 'members'), { page: 1, limit: 10, search });
    const answer = await apiFetch<Json>(url, { signal });
    const data = isObject(answer) && isObject(answer.data) ? answer.data : answer;
    const rows = Array.isArray(data) ? data : list(isObject(data) ? data.members : undefined);
    return { success: true, members: rows.map((row) => normalizeServerMember(row)).filter((member) => member.userId) };
  } catch (error) {
    if (signal?.aborted) return refuse(ABORTED);
    return refuse(messageOf(error, 'Failed to search members'));
  }
}

export const getEventsForDate = (date: Date) => eventsForDate(eventState.events, date);
export const getEventsForWeek = (date: Date) => eventsForWeek(eventState.events, date);
export const getEventsForMonth = (year: number, month: number) => eventsForMonth(eventState.events, year, month);

onSignOut('stores', () => {
  running?.abort();
  resetEvents();
});
