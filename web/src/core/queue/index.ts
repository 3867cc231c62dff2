// The outgoing message queue's public module.
export {
  cancelPendingSends,
  createSendPromise,
  enqueue,
  getQueueStats,
  MAX_CONCURRENT_SENDS,
  resetQueue,
  SEND_MAX_RETRIES,
  type SendCompletion,
} from './messageQueue.ts';
