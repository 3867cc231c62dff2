// The message list's and the composer's wiring shared by a server channel and
// a direct conversation: the reply and edit targets, the send path (uploads
// first, then the message), edits and deletes with their failure notices, the
// jump to a message, the first reactions of the history and the list's
// handlers. What differs (where a message goes, who it is from, the texts of
// the notices, what a send result means) comes from the view.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { t } from '@lingui/core/macro';
import type { User } from '../core/auth/index.ts';
import { logger } from '../core/logger.ts';
import { messageState, sendMessage, thrownErrorText, type SendMessageRequest } from '../core/messages/index.ts';
import type { Message } from '../core/records/index.ts';
import type { EditTarget, ReplyTarget, UploadOptions } from '../messaging/composer/index.ts';
import { deleteMessage, editMessage, messageHasAttachments, useBatchReactions, useMessageOperations } from '../messaging/index.ts';
import { uploadFiles } from '../messaging/upload/index.ts';
import { showConfirm, showError } from '../shell/ui/index.ts';
import { useMessageJump } from './channel/useMessageJump.ts';

const log = logger('ConversationPane');

type SendResult = Awaited<ReturnType<typeof sendMessage>>;
type Notice = readonly [title: string, text: string];

export interface ConversationPaneTexts {
  uploadFailed: Notice;
  /** The notice of a send that threw. */
  sendFailed(error: unknown): Notice;
  /** Title and fallback text of a failed edit (the reason, when known, replaces the text). */
  editFailed: Notice;
  /** Title, question and button of the delete confirmation. */
  confirmDelete: readonly [title: string, text: string, button: string];
  deleteFailed(reason: string | undefined): Notice;
}

export interface ConversationPaneOptions {
  /** The message buffer: the channel's id, or the other user's in a direct conversation. */
  conversationId: string;
  user: User | null;
  uploadUrl: string;
  /** The request of a new message, without reply, stickers or attachments. */
  request(content: string, kind: 'upload' | 'text'): SendMessageRequest;
  onResult(result: SendResult): void;
  /** Runs when the user sends text or files. */
  onCompose?(): void;
  /** Runs right before a text message goes out. */
  beforeTextSend?(): void;
  /** Whether a send also ends an edit the user started meanwhile. */
  endEditAfterSend?: boolean;
  texts: ConversationPaneTexts;
  /** How many of the first messages have their reactions asked once the history is in. */
  firstReactions: number;
  ready: boolean;
  jumpReady: boolean;
  secondary: boolean;
  isDM?: boolean;
}

export function useConversationPane(options: ConversationPaneOptions) {
  const { conversationId, texts } = options;
  const [replyTo, setReplyTo] = useState<ReplyTarget | null>(null);
  const [editing, setEditing] = useState<Message | null>(null);
  const paneRoot = useRef<HTMLDivElement>(null);
  const scrollToBottomRef = useRef<(() => boolean) | null>(null);
  const scrollToBottom = () => requestAnimationFrame(() => scrollToBottomRef.current?.());

  const batch = useBatchReactions();
  const { requestMultipleReactions } = batch;
  const reactionsAsked = useRef(false);
  const { ready, firstReactions } = options;
  useEffect(() => {
    if (!ready || reactionsAsked.current) return;
    reactionsAsked.current = true;
    requestMultipleReactions(messageState.channels[conversationId]?.messages.slice(0, firstReactions).map((message) => message.id) ?? []);
  }, [ready, conversationId, requestMultipleReactions, firstReactions]);

  // The list keeps the rendered rows; a jump looks its target up in this pane.
  const getElement = useCallback(
    (id: string) => paneRoot.current?.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(id)}"]`) ?? undefined,
    [],
  );
  const jump = useMessageJump(conversationId, getElement, options.jumpReady, options.secondary, options.isDM ?? false);

  const sendWithFiles = async (files: File[], content: string, replyToId: string | null, upload?: Partial<UploadOptions>) => {
    try {
      const results = await uploadFiles(options.uploadUrl, files, {
        signal: upload?.signal,
        onProgress: upload?.onProgress,
        onProcessing: upload?.onProcessing,
        onSettled: upload?.onSettled ? (result) => upload.onSettled!({ index: result.index, url: result.url, error: result.error }) : undefined,
      });
      for (const result of results) {
        if (result.error) {
          const name = result.file.name;
          void showError(t`Couldn't attach ${name}`, result.error);
        }
      }
      const urls = results.map((result) => result.url).filter((url): url is string => !!url);
      if (urls.length === 0 && !content.trim()) return;
      const request = options.request(content, 'upload');
      if (replyToId) request.replyToId = replyToId;
      scrollToBottom();
      options.onResult(await sendMessage(request, urls));
    } catch (error) {
      log.error('Upload failed:', error);
      void showError(...texts.uploadFailed);
    }
  };

  const onEditMessage = async (messageId: string, content: string, keepUrls?: string[]) => {
    const keeps = keepUrls ? keepUrls.length > 0 : messageHasAttachments(messageId, conversationId);
    if (!content.trim() && !keeps) {
      setEditing(null);
      return;
    }
    const [title, fallback] = texts.editFailed;
    try {
      const result = await editMessage(messageId, content, keepUrls, conversationId);
      if (!result.success) void showError(title, result.error || fallback);
    } catch (error) {
      void showError(title, thrownErrorText(error) ?? fallback);
    } finally {
      setEditing(null);
    }
  };

  const onSendMessage = async (
    content: string,
    replyToId: string | null = null,
    files: File[] | null = null,
    stickerIds: string[] | null = null,
    silent = false,
    externalStickers: unknown[] | null = null,
  ) => {
    const hasFiles = !!files && files.length > 0;
    if (!content.trim() && !hasFiles && !stickerIds?.length && !externalStickers?.length) return;
    options.onCompose?.();
    try {
      if (editing) {
        await onEditMessage(editing.id, content);
        return;
      }
      if (hasFiles) {
        await sendWithFiles(files, content, replyToId);
        return;
      }
      const request: SendMessageRequest = { ...options.request(content, 'text'), replyToId: replyToId ?? replyTo?.id ?? null, attachmentIds: [] };
      if (stickerIds?.length) request.stickerIds = stickerIds;
      if (externalStickers?.length) request.externalStickers = externalStickers;
      if (silent) request.suppressNotifications = true;
      options.beforeTextSend?.();
      const pending = sendMessage(request);
      scrollToBottom();
      options.onResult(await pending);
    } catch (error) {
      log.error('Error sending message:', error);
      void showError(...texts.sendFailed(error));
    } finally {
      setReplyTo(null);
      if (options.endEditAfterSend) setEditing(null);
    }
  };

  const onFileChange = async (files: File[], text: string, replyToId: string | null, upload: UploadOptions) => {
    options.onCompose?.();
    await sendWithFiles(files, text, replyToId, upload);
    setReplyTo(null);
  };

  const onDelete = async (message: Message) => {
    const confirmed = await showConfirm(...texts.confirmDelete);
    if (!confirmed.isConfirmed) return;
    const result: { success: boolean; error?: string } = await deleteMessage(message.id, conversationId).catch((error: unknown) => ({
      success: false,
      error: thrownErrorText(error) ?? undefined,
    }));
    if (!result.success) void showError(...texts.deleteFailed(result.error));
  };

  const operations = useMessageOperations(options.user);
  const focusComposer = () => setTimeout(() => paneRoot.current?.querySelector<HTMLTextAreaElement>('[data-chat-input]')?.focus(), 100);
  const onReply = (message: Message) => {
    setReplyTo(message as ReplyTarget);
    setEditing(null);
    focusComposer();
  };
  const onEdit = (message: Message) => {
    setEditing(message);
    setReplyTo(null);
    focusComposer();
  };

  return {
    paneRoot: paneRoot as RefObject<HTMLDivElement>,
    scrollToBottomRef,
    scrollToBottom,
    batch,
    ...jump,
    operations,
    /** The list's handlers of one message. */
    onReply,
    onEdit,
    onDelete: (message: Message) => void onDelete(message),
    jumpToMessage: (id: string) => void jump.jumpTo(id),
    /** The composer's props of the send, reply and edit paths. */
    composer: {
      onSendMessage,
      onFileChange,
      replyingToMessage: replyTo,
      setReplyingToMessage: setReplyTo,
      editingMessage: editing as EditTarget | null,
      setEditingMessage: (message: EditTarget | null) => setEditing(message as Message | null),
      onEditMessage,
    },
  };
}
