// Unread and mention counts, read pointers and the channel read
// acknowledgement, with their realtime processor.
export * from './unreadActions.ts';
export { applyUnreadUpdate, registerCountProcessors } from './countProcessor.ts';
