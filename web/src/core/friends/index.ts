// Friends, friend requests and blocks, with their realtime processor. The
// direct-message conversations share the store (`friendState`) and live in
// the dms module.
export * from '../friendStore/index.ts';
export * from './actions.ts';
export {
  handleDmConversationDelete,
  handleFriendAdd,
  handleFriendRemove,
  handleFriendRequestAccept,
  handleFriendRequestCreate,
  handleFriendRequestDecline,
  registerFriendProcessors,
} from './processor.ts';
export {
  relationshipKeys,
  useBlockedUsersQuery,
  useConversationListQuery,
  useFriendListQuery,
  usePendingRequestsQuery,
  useRelationshipStatusQuery,
  useSentRequestsQuery,
} from './queries.ts';
