// The messaging pane's public module: the message list with its context and
// parts, the message groups, the one renderer of message text, the day
// grouping, reactions, and the send, edit and delete actions.
export { VirtualMessageList, type ListItem, type VirtualMessageListProps } from './list/VirtualMessageList.tsx';
export {
  MessageListProvider,
  PaneProvider,
  parseServerRoles,
  useIsSecondaryPane,
  useMessageListContext,
  usePane,
  type MessageListContextValue,
  type MessageListProviderProps,
  type ParsedServerRoles,
} from './list/context.tsx';
export { DateDivider, FileDropOverlay, MessageLoadError, SkeletonRows, UnreadDivider } from './list/parts.tsx';
export { useMobileViewport, useScrollManagement, type MobileViewport } from './list/viewport.ts';
export { MessageGroup, type MessageGroupProps } from './groups/MessageGroup.tsx';
export { MessageReactions } from './groups/Reactions.tsx';
export { CallRow, SystemRow } from './groups/rowParts.tsx';
export { dayItem, groupMessagesByDay, splitByDay, startGroup, type DayRun, type MessageGroup as MessageGroupData, type MessageGroupItem } from './groups/groupMessagesByDay.ts';
export { sendReaction, useBatchReactions, type BatchReactions } from './groups/reactions.ts';
export { useMessageOperations } from './operations.ts';
export { MessageContent, type MessageContentProps, type Surface } from './markdown/MessageContent.tsx';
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
export { toPlainText } from './markdown/plainText.ts';
export { useServerResolvers } from './markdown/serverResolvers.ts';
export { parseInline, ALL_INLINE_RULES, COMPACT_INLINE_RULES, type InlineContext, type InlineRule } from './markdown/inlineRules.tsx';
export { EmbedRenderer, type EmbedContext, type EmbedRendererProps } from './embeds/EmbedRenderer.tsx';
export { ServerInviteCard } from './embeds/ServerInviteCard.tsx';
export { PlayInviteModal, type PlayInviteModalProps } from './embeds/PlayInviteModal.tsx';
export { safeHttpUrl } from './embeds/embedRules.ts';
export { AttachmentMosaic, ImageLightbox, ImageViewerHost, MessageAttachment, openImageViewer } from './attachments/Attachments.tsx';
export { ActionBar, CreateThreadModal, EmojiPickerPopover, MessageMenu, QUICK_REACTIONS, TouchActionSheet } from './actions/MessageActions.tsx';
export {
  enterSelectionMode,
  exitSelectionMode,
  messageSelectionState,
  selectAll,
  selectMessageRange,
  toggleMessageSelection,
  useMessageSelection,
} from './actions/selection.ts';
export { ImageCropModal, type ImageCropModalProps } from './crop/ImageCropModal.tsx';
export { canvasToBlob, loadImage } from './crop/cropImage.ts';
