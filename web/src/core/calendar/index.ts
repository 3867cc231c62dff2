// Calendar: the event store with its actions and realtime processor, and the
// date arithmetic of the month, week and day grids.
export * from './state.ts';
export * from './actions.ts';
export * from './grid.ts';
export { handleEventCreate, handleEventDelete, handleEventUpdate, registerCalendarProcessors, PARTICIPANT_WINDOW_EVENT } from './processor.ts';
export { useEventStore } from './hooks.ts';
export { answerEvent, loadJoinEvent, type JoinEvent, type JoinEventLoad, type JoinEventState } from './eventJoin.ts';
