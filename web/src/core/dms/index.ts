// Direct-message conversations: the list with its previews, blocks that
// refuse a conversation, and conversation paths. The message processor and
// the send path report every direct message through `onDirectMessage` (or
// `updateConversationLastMessage` when they know the other user).
export * from './conversations.ts';
export { activeDmState, setActiveDmUserId } from '../friendStore/index.ts';
export { clearDmUsernameCache, decodeDmParam, resolveDmUserId, resolveDmUserIdLocally } from './resolve.ts';
