// The message box under a channel or a direct conversation. It keeps a draft
// per conversation, formats selected text, runs slash commands, stages files
// that are picked, pasted or dropped, records voice messages, edits a
// message in place, shows the reply or edit bar, the length counter, slow
// mode and time-outs, and hands the finished message to its host, which
// uploads the files and sends. The suggestion list, the expression picker
// panels and the typing pet take the places left for them here.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type FormEvent,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Plus, SendHorizontal, Smile, X } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { sendPlayInvite as postPlayInvite, type MessageTarget } from '../../core/messages/index.ts';
import { updateMemberNickname } from '../../core/members/index.ts';
import { APP_URL } from '../../core/backend/index.ts';
import { authState } from '../../core/auth/index.ts';
import { PERMISSIONS, useHasPermission } from '../../core/permissions/index.ts';
import { cx, showError, showErrorToast, showSuccess } from '../../shell/ui/index.ts';
import { AttachMenu, TimedOutNotice, VerifyEmailNotice, VoiceRecorderBar } from './ComposerParts.tsx';
import { ExpressionPicker, SuggestionPopup, useAutocomplete } from '../../expressions/index.ts';
import { serverStoreState } from '../../core/serverStore/index.ts';
import { preloadEmojiCatalogue } from '../../core/emoji/index.ts';
import { ContextBar } from './ContextBar.tsx';
import { parseSlashCommand, SLASH_COMMANDS } from './commands.ts';
import { lengthCounter, mentionAdjustedLength } from './counter.ts';
import { clearDraft, ensureDraftsLoaded, getDraft, getDraftFiles, setDraftFiles, setDraftReply, setDraftText, toReplyPreview, type ReplyPreview } from './drafts.ts';
import { filesOfClipboard, permissionNotice, sameFile, takeFiles } from './fileIntake.ts';
import { applyEdit, makeLink, toggleMarker, toggleQuote, type FormatEdit, type FormatKind } from './formatting.ts';
import { FormatToolbar, FormattingGuide } from './FormatToolbar.tsx';
import { composerKeyAction, isApplePlatform } from './keys.ts';
import { closePicker, openPicker, pickerState, togglePicker, useIsNarrowLayout, useMyTimeoutRemaining, usePlayingGame, getAdminRestrictions } from './surroundings.ts';
import { StagedFiles, type FileProgress } from './StagedFiles.tsx';
import { useAccountLimits } from '../upload/index.ts';
import { useVoiceRecorder } from './voiceMessage.ts';
import './composer.css';

const MAX_BOX_HEIGHT = 320;

export interface ComposerChannel {
  id: string;
  name?: string | null;
  type?: string | null;
  serverId?: string | null;
}

export interface ExternalSticker {
  id: string;
  name: string;
  url: string;
}

export interface UploadOptions {
  signal: AbortSignal;
  onProgress: (index: number, loaded: number, total: number) => void;
  onProcessing: (index: number) => void;
  onSettled: (result: { index: number; url: string | null; error: string | null }) => void;
}

/** A message being answered, as the host holds it (a message record or a draft's preview). */
export type ReplyTarget = { id: string; [field: string]: unknown };

export interface EditTarget {
  id: string;
  content?: string;
  attachments?: readonly { url?: string | null; filename?: string; name?: string }[];
  [field: string]: unknown;
}

export interface ChatInputProps {
  onSendMessage: (
    content: string,
    replyToId: string | null,
    files: File[] | null,
    stickerIds: string[] | null,
    silent: boolean,
    externalStickers: ExternalSticker[] | null,
  ) => unknown;
  onEditMessage?: (messageId: string, text: string, keepAttachmentUrls?: string[]) => unknown;
  onFileChange?: (files: File[], text: string, replyToId: string | null, options: UploadOptions) => Promise<unknown>;
  replyingToMessage?: ReplyTarget | null;
  setReplyingToMessage?: (message: ReplyTarget | null) => void;
  editingMessage?: EditTarget | null;
  setEditingMessage?: (message: EditTarget | null) => void;
  droppedFiles?: readonly File[];
  setDroppedFiles?: (files: File[]) => void;
  placeholder?: string;
  currentChannel?: ComposerChannel | null;
  /** The other user of a direct conversation. */
  recipientId?: string | null;
  draftKey?: string;
  onTypingStart?: () => void;
  onTypingStop?: () => void;
  slowmodeRemaining?: number;
}

const EVERYONE = /(^|[^\w@])@(everyone|here)\b/i;

function errorText(error: unknown): string | null {
  return error instanceof Error && error.message ? error.message : typeof error === 'string' && error ? error : null;
}

/** Applies an edit through the browser's editing command (so undo works), else by replacing the value. */
function applyToBox(box: HTMLTextAreaElement, edit: FormatEdit, setText: (value: string) => void): void {
  box.focus();
  box.setSelectionRange(edit.from, edit.to);
  let done = false;
  try {
    done = typeof document.execCommand === 'function' && document.execCommand('insertText', false, edit.insert);
  } catch {
    done = false;
  }
  if (!done || box.value.slice(edit.from, edit.from + edit.insert.length) !== edit.insert) {
    const next = applyEdit(box.value, edit);
    box.value = next;
    setText(next);
  }
  requestAnimationFrame(() => box.setSelectionRange(edit.selectStart, edit.selectEnd));
}

export function ChatInput(props: ChatInputProps) {
  const {
    onSendMessage,
    onEditMessage,
    onFileChange,
    replyingToMessage = null,
    setReplyingToMessage,
    editingMessage = null,
    setEditingMessage,
    droppedFiles,
    setDroppedFiles,
    placeholder,
    currentChannel = null,
    recipientId = null,
    onTypingStart,
    onTypingStop,
    slowmodeRemaining = 0,
  } = props;
  const { t: tr, i18n: lingui } = useLingui();
  const channelId = currentChannel?.id ?? null;
  const serverId = currentChannel?.serverId || null;
  const key = props.draftKey ?? channelId ?? '';
  const narrow = useIsNarrowLayout();
  const apple = useMemo(() => isApplePlatform(), []);
  const { messageMaxLength } = useAccountLimits();
  const { emailVerified, user } = useSnapshot(authState);

  const sendRight = useHasPermission(serverId, PERMISSIONS.SEND_MESSAGES, channelId);
  const attachRight = useHasPermission(serverId, PERMISSIONS.ATTACH_FILES, channelId);
  const adminRight = useHasPermission(serverId, PERMISSIONS.ADMINISTRATOR, channelId);
  // Outside a server, and while the permissions load, the back end has the last word.
  const mayPost = !serverId || sendRight.isLoading || sendRight.can;
  const canAttach = !serverId || attachRight.isLoading || attachRight.can;
  const canSend = mayPost && emailVerified;
  const timeoutSeconds = useMyTimeoutRemaining(serverId);
  const timedOut = timeoutSeconds > 0;
  const playing = usePlayingGame();

  const [text, setTextState] = useState('');
  const [staged, setStagedState] = useState<File[]>([]);
  const [uploading, setUploading] = useState<{ files: File[]; progress: FileProgress[] } | null>(null);
  const [sending, setSending] = useState(false);
  const sendingRef = useRef(false);
  const [dragDepth, setDragDepth] = useState(0);
  const [hasSelection, setHasSelection] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [guideOpen, setGuideOpen] = useState(false);
  const [silent, setSilent] = useState(false);
  const [removedUrls, setRemovedUrls] = useState<string[]>([]);
  const box = useRef<HTMLTextAreaElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const abort = useRef<AbortController | null>(null);
  const editing = editingMessage !== null;
  const reply = useMemo(() => (replyingToMessage ? toReplyPreview(replyingToMessage) : null), [replyingToMessage]);

  const recorder = useVoiceRecorder(useCallback((message: string) => showErrorToast(message), []));

  const setText = useCallback(
    (value: string) => {
      setTextState(value);
      // An edit's text is not a draft.
      if (!editing) setDraftText(key, value);
    },
    [editing, key],
  );

  const setStaged = useCallback(
    (files: File[]) => {
      setStagedState(files);
      setDraftFiles(key, files);
    },
    [key],
  );

  // Drafts: whenever the key changes the box takes that key's text, files and reply.
  ensureDraftsLoaded();
  const [loadedKey, setLoadedKey] = useState<string | null>(null);
  const [loadedReply, setLoadedReply] = useState<{ reply: ReplyPreview | null } | null>(null);
  if (loadedKey !== key) {
    const draft = getDraft(key);
    setLoadedKey(key);
    setTextState(draft.text ?? '');
    setStagedState(getDraftFiles(key));
    setRemovedUrls([]);
    setLoadedReply({ reply: draft.replyTo ? (JSON.parse(JSON.stringify(draft.replyTo)) as ReplyPreview) : null });
  }
  // The host holds the reply target: it is handed the loaded one, and until it shows it, its
  // old one is not written to the new key.
  const awaitedReply = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (!loadedReply) return;
    awaitedReply.current = loadedReply.reply?.id ?? null;
    setReplyingToMessage?.(loadedReply.reply as ReplyTarget | null);
  }, [loadedReply, setReplyingToMessage]);

  useEffect(() => {
    const id = reply?.id ?? null;
    if (awaitedReply.current !== undefined) {
      if (awaitedReply.current === id) awaitedReply.current = undefined;
      return;
    }
    setDraftReply(key, reply);
  }, [reply, key]);

  // Editing fills the box with the message and focuses it.
  const editId = editingMessage?.id ?? null;
  const [shownEdit, setShownEdit] = useState<string | null>(null);
  if (shownEdit !== editId) {
    setShownEdit(editId);
    if (editId) {
      setTextState(editingMessage?.content ?? '');
      setRemovedUrls([]);
    }
  }
  useEffect(() => {
    if (editId) requestAnimationFrame(() => box.current?.focus());
  }, [editId]);

  // The box grows with its content up to 320 px.
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    element.style.height = 'auto';
    element.style.height = `${Math.min(element.scrollHeight, MAX_BOX_HEIGHT)}px`;
  }, [text]);

  const notify = useCallback((notice: { title: string; text: string }) => void showError(notice.title, notice.text), []);

  /** Picked, pasted and dropped files go through the same checks. */
  const intake = useCallback(
    (files: readonly File[], focus: boolean) => {
      const outcome = takeFiles(files, canAttach);
      outcome.notices.forEach(notify);
      if (outcome.accepted.length === 0) return;
      setStaged([...staged, ...outcome.accepted]);
      if (focus) box.current?.focus();
    },
    [canAttach, notify, setStaged, staged],
  );

  // Files dropped on the pane arrive through the host.
  useEffect(() => {
    if (!droppedFiles || droppedFiles.length === 0) return;
    const fresh = droppedFiles.filter((file) => !staged.some((existing) => sameFile(existing, file)));
    // Files dropped on the pane are an outside event that reaches the box through its host.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    if (fresh.length > 0) intake(fresh, true);
    setDroppedFiles?.([]);
  }, [droppedFiles, staged, intake, setDroppedFiles]);

  const onTextChange = (value: string) => {
    setText(value);
    if (value.length > 0) onTypingStart?.();
    else onTypingStop?.();
  };

  const format = useCallback(
    (kind: FormatKind) => {
      const element = box.current;
      if (!element) return;
      const { selectionStart: start, selectionEnd: end, value } = element;
      const edit = kind === 'quote' ? toggleQuote(value, start, end) : kind === 'link' ? makeLink(value, start, end, t`text`) : toggleMarker(value, start, end, kind);
      applyToBox(element, edit, setText);
    },
    [setText],
  );

  const insertAtCaret = useCallback(
    (insert: string, block: boolean) => {
      const element = box.current;
      if (!element) return;
      const { selectionStart: start, selectionEnd: end, value } = element;
      let piece = insert;
      if (block) {
        if (start > 0 && value[start - 1] !== '\n') piece = `\n${piece}`;
        if (end < value.length && value[end] !== '\n') piece = `${piece}\n`;
      }
      const caret = start + piece.length;
      applyToBox(element, { from: start, to: end, insert: piece, selectStart: caret, selectEnd: caret }, setText);
    },
    [setText],
  );

  const expressions = useSnapshot(pickerState);
  const suggestionCommands = useMemo(
    () => SLASH_COMMANDS.filter((command) => serverId || !command.serversOnly).map((command) => ({ name: command.name, description: lingui._(command.description) })),
    [serverId, lingui],
  );
  const suggest = useAutocomplete(serverId, suggestionCommands, setText, box);
  const serverList = useSnapshot(serverStoreState).servers;
  const serverIds = useMemo(() => serverList.map((server) => server.id), [serverList]);
  /** A GIF (its address as the text) or a sticker goes out at once, as a reply when one is set. */
  const sendExpression = (content: string, stickerIds: string[] | null, external: ExternalSticker[] | null) => {
    const replyId = reply?.id ?? null;
    setReplyingToMessage?.(null);
    void onSendMessage(content, replyId, null, stickerIds, silent, external);
  };

  const editAttachments = useMemo(() => (editingMessage?.attachments ?? []).filter((a) => !!a.url), [editingMessage]);
  const keptEditAttachments = editAttachments.filter((a) => !removedUrls.includes(a.url!));

  const cancelEdit = useCallback(() => {
    setEditingMessage?.(null);
    setTextState('');
    setRemovedUrls([]);
  }, [setEditingMessage]);

  const submit = async () => {
    const content = text;
    const blank = content.trim() === '';
    const filesToSend = staged;
    if (blank && filesToSend.length === 0 && (!editing || keptEditAttachments.length === 0)) return;
    if (sendingRef.current || (slowmodeRemaining > 0 && !editing) || timedOut) return;
    if (mayPost && !emailVerified) {
      showErrorToast(t`Verify your email to send messages.`);
      return;
    }
    if (!canSend) {
      void showError(t`Permission Denied`, t`You don't have permission to send messages in this channel.`);
      return;
    }
    if (filesToSend.length > 0 && !canAttach) {
      notify(permissionNotice());
      return;
    }
    if (serverId && !(adminRight.can && !adminRight.isLoading) && EVERYONE.test(content)) {
      try {
        const restrictions = await getAdminRestrictions(serverId);
        if (restrictions.suppressEveryone) {
          void showError(t`Mention Disabled`, t`Server has disabled @everyone and @here.`);
          return;
        }
      } catch {
        // A failed check lets the message through; the back end decides.
      }
    }
    let outgoing = content;
    if (!editing) {
      const command = parseSlashCommand(content);
      if (command?.command.kind === 'text') {
        outgoing = command.command.rewrite!(command.args);
      } else if (command?.command.name === 'gif') {
        openPicker('gif', channelId);
        return;
      } else if (command?.command.name === 'nick' && serverId && user?.id) {
        await changeNickname(serverId, user.id, command.args.trim());
        setText('');
        return;
      }
    }
    const counter = lengthCounter(outgoing, messageMaxLength);
    if (counter?.over) {
      const limit = counter.max;
      const over = -counter.remaining;
      const allowedEdit = editing && mentionAdjustedLength(outgoing) <= mentionAdjustedLength(editingMessage?.content ?? '');
      if (!allowedEdit) {
        showErrorToast(
          editing
            ? t`Your edit is over the ${limit}-character limit. Remove ${over} to save.`
            : t`Your message is over the ${limit}-character limit. Remove ${over} to send.`,
        );
        return;
      }
    }

    sendingRef.current = true;
    setSending(true);
    const replyId = reply?.id ?? null;
    const savedReply = replyingToMessage;
    const edited = editingMessage;
    if (!edited) {
      setTextState('');
      clearDraft(key);
      closePicker();
      setStagedState([]);
      setReplyingToMessage?.(null);
      onTypingStop?.();
      if (box.current) box.current.style.height = 'auto';
      if (narrow) box.current?.blur();
    }
    try {
      if (edited) {
        const keep = removedUrls.length > 0 ? keptEditAttachments.map((a) => a.url!) : undefined;
        await onEditMessage?.(edited.id, outgoing, keep);
        setEditingMessage?.(null);
        setTextState('');
        setDraftText(key, '');
        setRemovedUrls([]);
      } else if (filesToSend.length > 0) {
        const controller = new AbortController();
        abort.current = controller;
        setUploading({ files: filesToSend, progress: filesToSend.map((file) => ({ loaded: 0, total: file.size, phase: 'uploading' })) });
        const patch = (index: number, change: Partial<FileProgress>) =>
          setUploading((current) => (current ? { ...current, progress: current.progress.map((p, i) => (i === index ? { ...p, ...change } : p)) } : current));
        try {
          if (onFileChange) {
            await onFileChange(filesToSend, outgoing.trim(), replyId, {
              signal: controller.signal,
              onProgress: (index, loaded, total) => patch(index, { loaded, total }),
              onProcessing: (index) => patch(index, { phase: 'processing' }),
              onSettled: ({ index, url, error }) => patch(index, { phase: url && !error ? 'done' : 'error' }),
            });
          } else {
            await onSendMessage(outgoing, replyId, filesToSend, null, silent, null);
          }
        } finally {
          abort.current = null;
          setUploading(null);
        }
      } else {
        await onSendMessage(outgoing, replyId, null, null, silent, null);
      }
    } catch (error) {
      void showError(t`Send Failed`, errorText(error) ?? t`Error sending. Please try again.`);
      if (!edited) {
        setText(content);
        setStaged(filesToSend);
        setReplyingToMessage?.(savedReply);
      }
    } finally {
      sendingRef.current = false;
      setSending(false);
    }
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void submit();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    // The suggestion list takes every key first.
    if (suggest.onKeyDown(event)) return;
    const action = composerKeyAction(
      { key: event.key, shiftKey: event.shiftKey, ctrlKey: event.ctrlKey, metaKey: event.metaKey, altKey: event.altKey, repeat: event.repeat, isComposing: event.nativeEvent.isComposing },
      { apple, narrow, editing, replying: reply !== null },
    );
    switch (action) {
      case 'bold':
      case 'italic':
      case 'underline':
        event.preventDefault();
        format(action);
        return;
      case 'cancel-edit':
        event.preventDefault();
        cancelEdit();
        return;
      case 'cancel-reply':
        event.preventDefault();
        setReplyingToMessage?.(null);
        return;
      case 'submit':
        event.preventDefault();
        void submit();
        return;
      default:
    }
  };

  const updateSelection = () => {
    const element = box.current;
    setHasSelection(!!element && document.activeElement === element && element.selectionStart !== element.selectionEnd);
  };

  const onPaste = (event: ClipboardEvent) => {
    const target = event.target as Node;
    if (!(event.currentTarget as Node).contains(target)) return;
    const files = filesOfClipboard(event.clipboardData);
    if (files.length === 0) return;
    event.preventDefault();
    intake(files, true);
  };

  const dragHasFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
  const dragHandlers = {
    onDragEnter: (event: DragEvent) => {
      if (!dragHasFiles(event)) return;
      event.preventDefault();
      setDragDepth((depth) => depth + 1);
    },
    onDragLeave: (event: DragEvent) => {
      if (!dragHasFiles(event)) return;
      setDragDepth((depth) => Math.max(0, depth - 1));
    },
    onDragOver: (event: DragEvent) => {
      if (!dragHasFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = canAttach ? 'copy' : 'none';
    },
    onDrop: (event: DragEvent) => {
      if (!dragHasFiles(event)) return;
      event.preventDefault();
      event.stopPropagation();
      setDragDepth(0);
      intake(Array.from(event.dataTransfer.files), true);
    },
  };

  const sendVoice = async () => {
    const file = await recorder.finish();
    if (!file) return;
    try {
      if (onFileChange) {
        await onFileChange([file], '', reply?.id ?? null, { signal: new AbortController().signal, onProgress: () => {}, onProcessing: () => {}, onSettled: () => {} });
      } else {
        await onSendMessage('', reply?.id ?? null, [file], null, silent, null);
      }
    } catch {
      void showError(t`Send Failed`, t`Failed to send voice message. Please try again.`);
    }
  };

  const sendPlayInvite = async () => {
    if (!playing) return;
    const target: MessageTarget = recipientId ? { isDirect: true, receiverId: recipientId } : { serverId, channelId };
    try {
      await postPlayInvite(target, { appId: playing.appId, coverHash: playing.coverHash ?? '', steamAppId: playing.steamAppId ?? '' });
    } catch (error) {
      showErrorToast(errorText(error) ?? t`Couldn't send the invite.`);
    }
  };

  if (timedOut) return <TimedOutNotice remainingSeconds={timeoutSeconds} />;
  if (mayPost && !emailVerified) return <VerifyEmailNotice />;

  const dragging = dragDepth > 0;
  const channelName = currentChannel?.name || '...';
  const boxPlaceholder = !canSend
    ? tr`You don't have permission to send messages in this channel`
    : dragging && canAttach
      ? tr`Drop files to attach`
      : (placeholder ?? tr`Message #${channelName}`);
  const counter = lengthCounter(text, messageMaxLength);
  const hasContent = text.trim() !== '' || staged.length > 0 || (editing && keptEditAttachments.length > 0);
  const slowmodeActive = slowmodeRemaining > 0 && !editing;
  const minutes = Math.floor(slowmodeRemaining / 60);
  const seconds = String(slowmodeRemaining % 60).padStart(2, '0');
  let status: ReactNode = null;
  if (counter?.over) status = <span className="composer__count composer__count--over">{`${counter.used}/${counter.max}`}</span>;
  else if (slowmodeRemaining > 0) status = slowmodeRemaining >= 60 ? <Trans>Slowmode — {minutes}:{seconds}</Trans> : <Trans>Slowmode — {slowmodeRemaining}s</Trans>;
  else if (counter?.show) status = <span className="composer__count">{`${counter.used}/${counter.max}`}</span>;
  else if (editing) status = <Trans>Escape to cancel · Enter to save</Trans>;

  const showToolbar = hasSelection && !narrow && !menuOpen;
  const shownFiles = uploading ? uploading.files : staged;

  return (
    <div className={cx('composer', dragging && 'composer--drop')} data-edit-region="composer" data-testid="composer" onPaste={onPaste} {...dragHandlers}>
      <SuggestionPopup state={suggest.state} onSelect={suggest.selectOption} />
      <ExpressionPicker
        isOpen={expressions.isOpen && expressions.channelId === channelId}
        activeTab={expressions.activeTab}
        onTab={(tab) => (pickerState.activeTab = tab)}
        onClose={closePicker}
        onEmojiSelect={({ emoji }) => insertAtCaret(emoji, false)}
        onGifSelect={(url) => sendExpression(url, null, null)}
        onStickerSelect={(sticker) =>
          sticker.serverId ? sendExpression('', [sticker.id], null) : sendExpression('', null, [{ id: sticker.id, name: sticker.name, url: sticker.url }])
        }
        serverId={serverId}
        serverIds={serverIds}
      />
      {recorder.state !== 'idle' ? (
        <VoiceRecorderBar
          paused={recorder.state === 'paused'}
          elapsed={recorder.elapsed}
          bars={recorder.bars}
          onDiscard={recorder.discard}
          onPause={recorder.pause}
          onResume={recorder.resume}
          onSend={() => void sendVoice()}
        />
      ) : (
        <form className="composer__form" onSubmit={onSubmit}>
          <ContextBar
            editing={editing}
            reply={reply}
            onCancel={() => (editing ? cancelEdit() : setReplyingToMessage?.(null))}
          />
          {editing && editAttachments.length > 0 && (
            <div className="composer-edit-files" aria-label={tr`Attachments on this message`}>
              <span className="composer-edit-files__title">
                <Trans>Attachments on this message</Trans>
              </span>
              {keptEditAttachments.map((attachment) => {
                const name = attachment.filename || attachment.name || tr`Attachment`;
                return (
                  <span key={attachment.url} className="k-chip">
                    {name}
                    <button type="button" className="k-icon-btn" aria-label={tr`Remove ${name}`} onClick={() => setRemovedUrls((list) => [...list, attachment.url!])}>
                      <X size={12} />
                    </button>
                  </span>
                );
              })}
            </div>
          )}
          <StagedFiles
            files={shownFiles}
            progress={uploading?.progress ?? null}
            onRemove={(index) => setStaged(staged.filter((_, i) => i !== index))}
            onAddMore={() => fileInput.current?.click()}
            onCancel={() => abort.current?.abort()}
          />
          {showToolbar && <FormatToolbar apple={apple} onFormat={format} onGuide={() => setGuideOpen(true)} />}
          <div className="composer__box">
            <textarea
              ref={box}
              className="composer__input"
              data-chat-input=""
              rows={1}
              value={text}
              placeholder={boxPlaceholder}
              aria-label={boxPlaceholder}
              disabled={!canSend}
              onChange={(event) => {
                onTextChange(event.target.value);
                suggest.onInputChange(event.target.value, event.target.selectionStart ?? event.target.value.length);
              }}
              onKeyDown={onKeyDown}
              onSelect={updateSelection}
              onKeyUp={updateSelection}
              onMouseUp={updateSelection}
              onBlur={() => {
                setHasSelection(false);
                onTypingStop?.();
              }}
            />
            {/* Drawn first (at the box's start), after the text box in the Tab order: the list is one Tab from the text box. */}
            <div className="composer__attach">
              <button
                type="button"
                className="k-icon-btn composer__icon"
                aria-label={tr`Add attachment`}
                aria-haspopup="menu"
                aria-expanded={menuOpen}
                data-tip={canAttach ? tr`Upload and more` : tr`You don't have permission to attach files`}
                disabled={!canAttach || editing}
                onClick={() => setMenuOpen((open) => !open)}
              >
                <Plus size={20} />
              </button>
              {menuOpen && (
                <AttachMenu
                  onClose={() => setMenuOpen(false)}
                  onUpload={() => fileInput.current?.click()}
                  onRecord={canSend ? () => void recorder.start() : undefined}
                  onGuide={canSend ? () => setGuideOpen(true) : undefined}
                  playInviteName={playing && (recipientId || (currentChannel?.type !== 'threads' && serverId)) ? playing.name : null}
                  onPlayInvite={() => void sendPlayInvite()}
                  silent={!editing && !narrow ? { on: silent, toggle: () => setSilent((on) => !on) } : null}
                />
              )}
            </div>
            <button type="button" className="k-icon-btn composer__icon composer__gif" aria-label={tr`Send a GIF`} data-tip={tr`GIF`} data-expression-toggle onClick={() => togglePicker('gif', channelId)}>
              <span aria-hidden="true">GIF</span>
            </button>
            {!narrow && (
              <button
                type="button"
                className="k-icon-btn composer__icon"
                aria-label={tr`Expression picker`}
                data-tip={tr`Emoji`}
                data-expression-toggle
                onPointerEnter={preloadEmojiCatalogue}
                onFocus={preloadEmojiCatalogue}
                onClick={() => togglePicker('emoji', channelId)}
              >
                <Smile size={20} />
              </button>
            )}
            {/* The typing pet sits here when it is switched on. */}
            <button
              type="submit"
              className="composer-send"
              aria-label={tr`Send message`}
              data-tip={canSend ? tr`Send · Enter` : tr`You don't have permission to send messages`}
              disabled={sending || slowmodeActive || !canSend || !hasContent}
            >
              <SendHorizontal size={18} />
            </button>
          </div>
          {status && (
            <div className="composer__status" data-testid="composer-status">
              {status}
            </div>
          )}
        </form>
      )}
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        data-file-upload=""
        onChange={(event) => {
          const input = event.currentTarget;
          const files = Array.from(input.files ?? []);
          input.value = '';
          if (files.length > 0) intake(files, false);
        }}
      />
      <FormattingGuide isOpen={guideOpen} onClose={() => setGuideOpen(false)} onInsert={insertAtCaret} appUrl={APP_URL} />
    </div>
  );
}

async function changeNickname(serverId: string, userId: string, newNickname: string): Promise<void> {
  try {
    await updateMemberNickname(serverId, userId, newNickname);
    void showSuccess(newNickname ? t`Nickname changed to ${newNickname}` : t`Nickname removed`);
  } catch {
    void showError(t`Error`, t`Failed to change nickname`);
  }
}
