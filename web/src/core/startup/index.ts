// The realtime start-up: the router's processor table (every feature's
// processor group, in the order they run) and the wiring of the router to the
// socket service, once per page after sign-in. A feature joins the table here
// with its registration function; its processors stay in its own folder.
export { initializeRealtime, PROCESSOR_GROUPS, registerForceLogoutProcessor } from './initializeRealtime.ts';
