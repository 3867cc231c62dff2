// Who is typing where, with its realtime processor and view hook.
export * from './typingStore.ts';
export { handleDmTypingStart, handleDmTypingStop, handleTypingStart, handleTypingStop, registerTypingProcessors } from './typingProcessor.ts';
export { useTypingUsers } from './useTypingUsers.ts';
