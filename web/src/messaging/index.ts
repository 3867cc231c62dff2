// The messaging pane's public module: the message list, the one renderer of
// message text, the day grouping and the send, edit and delete actions.
export { MessageContent, type MessageContentProps, type Surface } from './markdown/MessageContent.tsx';
export { groupMessagesByDay, type MessageGroup, type MessageGroupItem } from './groups/groupMessagesByDay.ts';
export {
  cancelOptimisticMessage,
  deleteMessage,
  editMessage,
  messageHasAttachments,
  removeMessageAttachment,
  retryMessage,
  sendMessage,
  type EditResult,
  type SendMessageRequest,
  type SendResult,
} from '../core/messages/index.ts';
