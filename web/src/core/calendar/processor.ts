// Calendar events into the event store. The echo of this client's own change
// carries its pending nonce: a creation's echo replaces the optimistic entry,
// an update's or deletion's is already shown and is skipped. Participant and
// RSVP events become the window event views listen to.
import { logger } from '../logger.ts';
import { isObject, normalizeCalendarEvent } from '../records/index.ts';
import { attach, type ProcessorRouter } from '../router/index.ts';
import { eventPendingNonces, eventState, setEvents } from './state.ts';

const log = logger('calendarProc');

export const PARTICIPANT_WINDOW_EVENT = 'calendarParticipantEvent';

const hasId = (payload: unknown): payload is Record<string, unknown> & { id: string } =>
  isObject(payload) && typeof payload.id === 'string' && payload.id !== '';

export function handleEventCreate(payload: unknown): void {
  if (!hasId(payload)) {
    log.warn('CALENDAR_EVENT_CREATE received without id, ignoring');
    return;
  }
  const event = normalizeCalendarEvent(payload);
  if (eventPendingNonces.take(payload.nonce)) {
    const nonce = payload.nonce as string;
    if (eventState.events.some((e) => e.id === nonce)) {
      setEvents(eventState.events.filter((e) => e.id !== event.id).map((e) => (e.id === nonce ? event : e)));
      return;
    }
  }
  if (eventState.events.some((e) => e.id === event.id)) return;
  setEvents([...eventState.events, event]);
}

export function handleEventUpdate(payload: unknown): void {
  if (!hasId(payload)) {
    log.warn('CALENDAR_EVENT_UPDATE received without id, ignoring');
    return;
  }
  if (eventPendingNonces.take(payload.nonce)) return;
  if (!eventState.events.some((e) => e.id === payload.id)) return;
  setEvents(eventState.events.map((e) => (e.id === payload.id ? normalizeCalendarEvent({ ...e, ...payload }) : e)));
}

export function handleEventDelete(payload: unknown): void {
  if (!isObject(payload)) return;
  if (eventPendingNonces.take(payload.nonce)) return;
  const id = typeof payload.id === 'string' && payload.id ? payload.id : payload.eventId;
  if (typeof id !== 'string' || !id) {
    log.warn('CALENDAR_EVENT_DELETE received without id, ignoring');
    return;
  }
  setEvents(eventState.events.filter((e) => e.id !== id));
}

const PARTICIPANT_EVENTS = {
  CALENDAR_PARTICIPANT_JOIN: 'participant_joined',
  CALENDAR_PARTICIPANT_ADD: 'participant_added',
  CALENDAR_PARTICIPANT_LEAVE: 'participant_left',
  CALENDAR_PARTICIPANT_REMOVE: 'participant_removed',
  CALENDAR_RSVP_UPDATE: 'rsvp_updated',
} as const;

export function dispatchParticipantEvent(type: string, payload: unknown): void {
  if (!isObject(payload)) return;
  window.dispatchEvent(new CustomEvent(PARTICIPANT_WINDOW_EVENT, { detail: { ...payload, type } }));
}

export function registerCalendarProcessors(router: ProcessorRouter): void {
  attach(router, 'CALENDAR_EVENT_CREATE', handleEventCreate);
  attach(router, 'CALENDAR_EVENT_UPDATE', handleEventUpdate);
  attach(router, 'CALENDAR_EVENT_DELETE', handleEventDelete);
  for (const [event, type] of Object.entries(PARTICIPANT_EVENTS)) {
    attach(router, event, (payload: unknown) => dispatchParticipantEvent(type, payload));
  }
}
