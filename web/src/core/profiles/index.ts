// Small stores about users and servers: the profile cache, notes, saved
// messages, server customizations and the signed-in user's timeouts, with the
// processor of user events.
export * from './profileCache.ts';
export * from './notes.ts';
export * from './savedMessages.ts';
export * from './customization.ts';
export * from './customizationRules.ts';
export * from './useServerChannelBackground.ts';
export * from './timeouts.ts';
export { handlePrimaryTagUpdate, handleSessionRevoked, handleUserNoteUpdate, handleUserUpdate, registerUserProcessors } from './userProcessor.ts';
export { requestUserProfile } from './requests.ts';
