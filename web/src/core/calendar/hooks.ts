// The event store as views use it: its fields and every action.
import { useSnapshot } from 'valtio';
import * as actions from './actions.ts';
import { applyFilters, clearFilters, eventState, resetError, resetEvents, setFilters } from './state.ts';

const storeActions = {
  getEvents: actions.getEvents,
  getEventsForChannel: actions.getEventsForChannel,
  createEvent: actions.createEvent,
  updateEvent: actions.updateEvent,
  deleteEvent: actions.deleteEvent,
  joinEvent: actions.joinEvent,
  leaveEvent: actions.leaveEvent,
  getParticipants: actions.getParticipants,
  addParticipant: actions.addParticipant,
  removeParticipant: actions.removeParticipant,
  updateRsvp: actions.updateRsvp,
  getEventsForDate: actions.getEventsForDate,
  getEventsForWeek: actions.getEventsForWeek,
  getEventsForMonth: actions.getEventsForMonth,
  subscribeToEvents: actions.subscribeToEvents,
  applyFilters,
  setFilters,
  clearFilters,
  resetEvents,
  resetError,
};

export function useEventStore() {
  const snapshot = useSnapshot(eventState);
  return { ...snapshot, ...storeActions };
}
