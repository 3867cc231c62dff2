// The message processor and the send function report each direct message
// here; the conversation list (dms module) moves its conversation to the top
// with the new preview.
export { updateConversationLastMessage } from '../dms/index.ts';
