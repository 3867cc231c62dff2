// The per-pane targets of message operations (the message being replied to,
// the one being edited, the one whose emoji picker is open) and the reaction
// action: without an emoji it opens the picker for the message, with one it
// asks the back end to toggle the user's reaction.
import { useCallback, useState } from 'react';
import type { User } from '../core/auth/index.ts';
import type { Message } from '../core/records/index.ts';
import { sendReaction } from './groups/reactions.ts';

export function useMessageOperations(user: User | null, options: { dmUserId?: string | null } = {}) {
  const [replyingToMessage, setReplyingToMessage] = useState<Message | null>(null);
  const [editingMessage, setEditingMessage] = useState<Message | null>(null);
  const [activeEmojiPickerMessageId, setActiveEmojiPickerMessageId] = useState<string | null>(null);
  const { dmUserId = null } = options;
  const handleReaction = useCallback(
    (messageId: string, reaction: string | null, isRemoval = false) => {
      if (!reaction) {
        setActiveEmojiPickerMessageId(messageId);
        return;
      }
      void sendReaction(messageId, reaction, isRemoval, user, dmUserId);
    },
    [user, dmUserId],
  );
  return {
    replyingToMessage,
    setReplyingToMessage,
    editingMessage,
    setEditingMessage,
    activeEmojiPickerMessageId,
    setActiveEmojiPickerMessageId,
    handleReaction,
  };
}
