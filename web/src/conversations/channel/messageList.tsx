// The message list the channel view draws: the messaging pane's list inside
// its context, given the channel view's handlers.
import type { MouseEvent, ReactNode } from 'react';
import type { User } from '../../core/auth/index.ts';
import type { Message, Server } from '../../core/records/index.ts';
import { formatDateTime } from '../../core/util/index.ts';
import { EmojiPickerPopover, ImageViewerHost, MessageListProvider, VirtualMessageList, type BatchReactions, type ListItem } from '../../messaging/index.ts';

export { groupMessagesByDay, useIsSecondaryPane, type ListItem } from '../../messaging/index.ts';

export interface MessageListProps {
  user: User | null;
  channelId: string;
  server: Server | null;
  items: readonly ListItem[];
  highlightedId: string | null;
  loading: { isLoadingOlder: boolean; isLoadingNewer: boolean; hasMore: boolean; hasNewer: boolean; ready: boolean };
  onLoadOlder: () => void | Promise<unknown>;
  onLoadNewer: () => void | Promise<unknown>;
  onAtBottomChange: (atBottom: boolean) => void;
  scrollToBottomRef: { current: (() => boolean) | null };
  batchReactions: BatchReactions;
  canManageMessages: boolean;
  canPinMessages: boolean;
  canCreateThreads: boolean;
  /** The message whose reaction picker is open, and its closing. */
  emojiPickerMessageId: string | null;
  onCloseEmojiPicker: () => void;
  pinnedMessageIds: ReadonlySet<string>;
  isPreview: boolean;
  scrollToMessage: (messageId: string) => void;
  onReply: (message: Message) => void;
  onEdit: (message: Message) => void;
  onDelete: (message: Message) => void;
  onPin: (message: Message) => void;
  onReport?: (message: Message) => void;
  onForward?: (message: Message) => void;
  onReaction: (messageId: string, reaction: string | null, hasReacted?: boolean) => void;
  showUserProfileCard?: (userId: string, anchor?: MouseEvent | Element | null) => void;
  children?: ReactNode;
}

/** "Today at 6:48 AM", "Yesterday at …" or the date and time. */
const stamp = (time: string) => formatDateTime(time);

export function MessageList(props: MessageListProps) {
  return (
    <MessageListProvider
      user={props.user}
      channelId={props.channelId}
      currentServer={props.server}
      canManageMessages={props.canManageMessages}
      canPinMessages={props.canPinMessages}
      canCreateThreads={props.canCreateThreads}
      pinnedMessageIds={props.pinnedMessageIds}
      isPreview={props.isPreview}
      formatTimestamp={stamp}
      scrollToMessage={props.scrollToMessage}
      handleReplyClick={props.onReply}
      handleEditClick={props.onEdit}
      handleDeleteMessage={props.onDelete}
      handleReaction={props.onReaction}
      onPin={props.onPin}
      onReport={props.onReport}
      onForward={props.onForward}
      showUserProfileCard={props.showUserProfileCard}
    >
      <VirtualMessageList
        items={props.items}
        isLoadingOlder={props.loading.isLoadingOlder}
        isLoadingNewer={props.loading.isLoadingNewer}
        hasMore={props.loading.hasMore}
        hasNewer={props.loading.hasNewer}
        readyToLoad={props.loading.ready}
        onLoadOlder={props.onLoadOlder}
        onLoadNewer={props.onLoadNewer}
        onAtBottomChange={props.onAtBottomChange}
        highlightedMessageId={props.highlightedId}
        batchReactions={props.batchReactions}
        scrollToBottomRef={props.scrollToBottomRef}
      />
      {props.children}
      <ImageViewerHost />
      <EmojiPickerPopover
        isVisible={props.emojiPickerMessageId !== null}
        onClose={props.onCloseEmojiPicker}
        serverId={props.server?.id ?? null}
        onEmojiClick={(emoji) => props.emojiPickerMessageId && props.onReaction(props.emojiPickerMessageId, emoji, false)}
      />
    </MessageListProvider>
  );
}
