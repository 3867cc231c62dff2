// Presence by user id with its realtime processor, and idle detection of
// this tab's session.
export * from './presence.ts';
export { handlePresenceUpdate, presenceChanges, registerPresenceProcessors } from './presenceProcessor.ts';
export * from './idle.ts';
