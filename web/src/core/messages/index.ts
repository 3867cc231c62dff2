// The message store's public module: buffers and history paging, optimistic
// copies and sending, pins, reply parents, the view hooks, the realtime
// message processor and read acknowledgement. Other subsystems import
// messages from here.
export {
  FETCH_PAGE_SIZE,
  LRU_MAX_CHANNELS,
  MAX_BUFFER,
  MAX_VISIBLE,
  messageState,
  type MessageBuffer,
  type MessageState,
  type Reserve,
  type ScrollRecord,
} from '../messageStore/index.ts';
export {
  addReaction,
  bulkRemoveMessages,
  clearActiveChannel,
  clearAllMessages,
  clearScrollPosition,
  clearViewing,
  deleteRealtimeMessage,
  dismissGap,
  ensureBuffer,
  findInAllSegments,
  generateTempId,
  getBuffer,
  getLastMessageId,
  getReplyMessage,
  getScrollPosition,
  insertOptimistic,
  invalidateChannel,
  isViewing,
  markOptimisticFailed,
  markReplyParentGone,
  markViewing,
  patchLoadedMessages,
  receiveRealtimeMessage,
  removeAllReactionsFromMessage,
  removeBuffer,
  removeEmojiReactionsFromMessage,
  removeOptimistic,
  removeReaction,
  restoreMessage,
  takeMessage,
  saveScrollPosition,
  setReplyingTo,
  cleanupReplyMessages,
  updateRealtimeMessage,
  viewingChannels,
} from './actions.ts';
export {
  enrichMessages,
  fetchInitialMessages,
  fetchNewerMessages,
  fetchNewerOnReconnect,
  fetchOlderMessages,
  fillReconnectGaps,
  forceRefreshMessages,
  jumpToMessageFetch,
  prefetchNewerToBuffer,
  prefetchOlderToBuffer,
  setActiveChannel,
  type FetchResult,
} from './fetch.ts';
export { applyHeldUpdate, holdUpdate } from './heldUpdates.ts';
export { fetchReplyMessage } from './reply.ts';
export { forwardMessage } from './forward.ts';
export {
  clearChannel,
  fetchPins,
  handleSocketUpdate,
  isMessagePinned,
  pinMessage,
  pinState,
  removeDeletedPins,
  unpinMessage,
  usePinStore,
} from './pins.ts';
export {
  cancelOptimisticMessage,
  deleteMessage,
  editMessage,
  messageHasAttachments,
  removeMessageAttachment,
  retryMessage,
  sendMessage,
  sendPlayInvite,
  type MessageTarget,
  type PlayInvite,
  type EditResult,
  type SendMessageRequest,
  type SendResult,
} from './send.ts';
export {
  useActiveBuffer,
  useActiveChannelId,
  useChannelBuffer,
  useChannelLoading,
  useChannelMessages,
  useGapIndicator,
  useGoneReplyParents,
  useIsDMContext,
  useMessageList,
  useMessageLoading,
  useReplyMessages,
  useReplyState,
  useScrollPosition,
} from './hooks.ts';
export { registerMessageProcessors } from './processor.ts';
export { flushPendingAcks, updateReadStatus } from './readAck.ts';
export { startAutoAck } from './autoAck.ts';
// What a failed send or edit reads as: a request that got no answer as a
// network failure in the user's language, else the error's own text.
export { thrownErrorText } from '../api/index.ts';
export {
  cancelPendingSends,
  createSendPromise,
  enqueue,
  getQueueStats,
  MAX_CONCURRENT_SENDS,
  resetQueue,
  SEND_MAX_RETRIES,
  type SendCompletion,
} from './queue.ts';
