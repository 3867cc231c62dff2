// The message buffers' state and its plain reads alone: the narrow door the
// unread counts read messages through. `core/messages/` re-exports all of it.
export * from './state.ts';
export { getBuffer, getLastMessageId, isViewing } from './reads.ts';
