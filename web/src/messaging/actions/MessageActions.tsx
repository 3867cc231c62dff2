// What a user does to one message: the hover bar, the message menu (right-click or "More"), the
// touch sheet (a long press), the thread dialog and the reaction picker. The menu's entries and
// placement come from menuRules.ts; the actions run through the host's handlers in the message
// list context, or through the data layer's actions.
import { EmojiPanel } from '../../expressions/index.ts';
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { CornerUpLeft, MessageSquarePlus, MoreHorizontal, Plus, SmilePlus } from 'lucide-react';
import { Trans, useLingui } from '@lingui/react/macro';
import { t } from '@lingui/core/macro';
import { useSnapshot } from 'valtio';
import { APP_URL } from '../../core/backend/index.ts';
import { preloadEmojiCatalogue } from '../../core/emoji/index.ts';
import { getBuffer, updateRealtimeMessage } from '../../core/messages/index.ts';
import { markMessageUnread } from '../../core/messageOps/index.ts';
import { isSaved, saveMessage, savedMessagesState, unsaveMessage } from '../../core/profiles/index.ts';
import type { Message } from '../../core/records/index.ts';
import { createThreadFromMessage } from '../../core/threads/index.ts';
import { navigateTo } from '../../shell/navigation.ts';
import { buttonPrimary, buttonSecondary, copyToClipboard, cx, fieldHint, iconButton, menuItem, menuItemDanger, menuPanel, Modal, showError, textField, useDeveloperMode } from '../../shell/ui/index.ts';
import type { MessageListContextValue } from '../list/context.tsx';
import { DANGER_ENTRIES, messageLink, messageMenuItems, placeMenu, THREAD_NAME_TYPED_MAX, threadNameState, unreadTarget, type MenuEntryId, type MenuItem } from './menuRules.ts';
import { enterSelectionMode, toggleSuppressedEmbeds, useSuppressedEmbeds } from './selection.ts';
import './messageActions.css';

export const QUICK_REACTIONS = ['❤️', '😂', '😮', '😢', '😠', '👍'] as const;

const selfId = (context: MessageListContextValue) => context.user?.$id || context.user?.id || null;

/** Whether a message's sender is the signed-in user. */
export const isOwnMessage = (message: Message, context: MessageListContextValue) => {
  const me = selfId(context);
  return Boolean(me) && message.senderId === me;
};

const mayCreateThread = (message: Message, context: MessageListContextValue) => context.canCreateThreads && !context.isDM && !context.isPreview && !message.threadInfo;

function entryLabel(id: MenuEntryId): string {
  switch (id) {
    case 'reply':
      return t`Reply`;
    case 'copy':
      return t`Copy Message`;
    case 'edit':
      return t`Edit Message`;
    case 'createThread':
      return t`Create Thread`;
    case 'pin':
      return t`Pin Message`;
    case 'unpin':
      return t`Unpin Message`;
    case 'save':
      return t`Save Message`;
    case 'unsave':
      return t`Unsave Message`;
    case 'copyLink':
      return t`Copy Message Link`;
    case 'markUnread':
      return t`Mark as Unread`;
    case 'suppressEmbeds':
      return t`Suppress Embeds`;
    case 'showEmbeds':
      return t`Show Embeds`;
    case 'forward':
      return t`Forward Message`;
    case 'report':
      return t`Report Message`;
    case 'select':
      return t`Select Messages`;
    case 'delete':
      return t`Delete Message`;
    case 'copyId':
      return t`Copy Message ID`;
  }
}

async function markUnread(message: Message, context: MessageListContextValue): Promise<void> {
  const bufferId = context.channelId;
  if (!bufferId) return;
  const ids = (getBuffer(bufferId)?.messages ?? []).map((entry) => entry.id);
  const target = unreadTarget(ids, message.id);
  try {
    await markMessageUnread({
      channelId: context.isDM ? (context.dmChannelKey ?? bufferId) : bufferId,
      serverId: context.isDM ? null : (context.currentServer?.id ?? message.serverId ?? null),
      isDm: context.isDM,
      ...target,
    });
  } catch {
    void showError(t`Mark as Unread`, t`Couldn't mark the message unread. Try again.`);
  }
}

/** Runs one menu entry (the thread dialog is opened by the caller). */
export function runMessageAction(id: MenuEntryId, message: Message, context: MessageListContextValue, openThread: () => void): void {
  switch (id) {
    case 'reply':
      context.handleReplyClick(message);
      return;
    case 'copy':
      void copyToClipboard(message.content ?? '', t`Copied to clipboard`);
      return;
    case 'edit':
      context.handleEditClick(message);
      return;
    case 'createThread':
      openThread();
      return;
    case 'pin':
    case 'unpin':
      context.onPin(message);
      return;
    case 'save':
      void saveMessage({
        id: message.id,
        channelId: message.channelId,
        serverId: message.serverId ?? context.currentServer?.id ?? null,
        content: message.content ?? '',
        authorId: (message as { author_id?: string }).author_id ?? message.senderId,
        authorName: message.senderName,
        authorAvatar: message.senderAvatar,
      });
      return;
    case 'unsave':
      void unsaveMessage(message.id);
      return;
    case 'copyLink': {
      const channelId = context.isDM ? (context.dmChannelKey ?? context.channelId ?? '') : (context.channelId ?? message.channelId ?? '');
      const link = messageLink(APP_URL, message, { isDM: context.isDM, channelId, serverId: context.currentServer?.id ?? message.serverId });
      void copyToClipboard(link, t`Link copied`);
      return;
    }
    case 'markUnread':
      void markUnread(message, context);
      return;
    case 'suppressEmbeds':
    case 'showEmbeds':
      toggleSuppressedEmbeds(message.id);
      return;
    case 'forward':
      context.onForward(message);
      return;
    case 'report':
      context.onReport(message);
      return;
    case 'select':
      if (context.channelId) enterSelectionMode(context.channelId);
      return;
    case 'delete':
      context.handleDeleteMessage(message);
      return;
    case 'copyId':
      void copyToClipboard(message.id, t`Message ID copied`);
      return;
  }
}

function useMenuItems(message: Message, context: MessageListContextValue): MenuItem[] {
  const developerMode = useDeveloperMode();
  const suppressed = useSuppressedEmbeds();
  useSnapshot(savedMessagesState);
  const own = isOwnMessage(message, context);
  return messageMenuItems({
    own,
    isDM: context.isDM,
    canPin: context.canPinMessages && !context.isPreview,
    canManageMessages: context.canManageMessages,
    canCreateThread: mayCreateThread(message, context),
    hasThread: Boolean(message.threadInfo),
    pinned: context.pinnedMessageIds.has(message.id),
    saved: isSaved(message.id),
    hasEmbeds: Array.isArray(message.embeds) && message.embeds.length > 0,
    embedsSuppressed: suppressed.has(message.id),
    developerMode,
  });
}

// --- the menu ---------------------------------------------------------------------------------

export interface MenuAnchor {
  x: number;
  y: number;
}

export function MessageMenu({ message, context, anchor, onClose, onOpenThread }: { message: Message; context: MessageListContextValue; anchor: MenuAnchor; onClose: () => void; onOpenThread: () => void }) {
  const { t: tr } = useLingui();
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const items = useMenuItems(message, context);
  useLayoutEffect(() => {
    const element = panel.current;
    if (!element) return;
    const box = element.getBoundingClientRect();
    setPlace(placeMenu(anchor, { width: box.width, height: box.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor]);
  useEffect(() => {
    if (!place) return;
    panel.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [place]);
  useEffect(() => {
    const onPointer = (event: PointerEvent) => {
      if (!panel.current?.contains(event.target as Node)) onClose();
    };
    const onScroll = (event: Event) => {
      if (!panel.current?.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        onClose();
      }
    };
    document.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [onClose]);
  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const entries = [...(panel.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    if (entries.length === 0) return;
    const index = entries.indexOf(document.activeElement as HTMLElement);
    const next = event.key === 'ArrowDown' ? (index + 1) % entries.length : (index - 1 + entries.length) % entries.length;
    entries[next]!.focus();
  };
  return createPortal(
    <div
      ref={panel}
      className={cx(menuPanel, 'ma-menu')}
      role="menu"
      aria-label={tr`Message actions`}
      data-testid="message-menu"
      style={{ left: place?.left ?? anchor.x, top: place?.top ?? anchor.y, visibility: place ? 'visible' : 'hidden' }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      {items.map((item, index) =>
        item === 'separator' ? (
          <div key={`sep-${index}`} role="separator" className="ma-separator" />
        ) : (
          <button
            key={item}
            type="button"
            role="menuitem"
            tabIndex={-1}
            className={DANGER_ENTRIES.has(item) ? menuItemDanger : menuItem}
            data-entry={item}
            onClick={() => {
              onClose();
              runMessageAction(item, message, context, onOpenThread);
            }}
          >
            {entryLabel(item)}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}

// --- the hover bar ----------------------------------------------------------------------------

export function ActionBar({ message, context, onMore, onCreateThread }: { message: Message; context: MessageListContextValue; onMore: (anchor: MenuAnchor) => void; onCreateThread: () => void }) {
  const { t: tr } = useLingui();
  const canReact = context.canAddReactions && !context.isPreview;
  return (
    // A keyboard user walking the bar, or a pointer on "Add Reaction", may open the picker next: its emoji set starts loading.
    <div className="mg-actions" role="toolbar" aria-label={tr`Message actions`} data-testid="action-bar" onFocus={canReact ? preloadEmojiCatalogue : undefined}>
      {canReact
        ? QUICK_REACTIONS.slice(0, 2).map((emoji) => (
            <button key={emoji} type="button" className={iconButton} aria-label={tr`React with ${emoji}`} title={tr`React with ${emoji}`} onClick={() => context.handleReaction(message.id, emoji, false)}>
              {emoji}
            </button>
          ))
        : null}
      {canReact ? <span className="ma-bar-separator" aria-hidden="true" /> : null}
      <button
        type="button"
        className={iconButton}
        disabled={!canReact}
        aria-label={tr`Add Reaction`}
        title={canReact ? tr`Add Reaction` : tr`You don't have permission to add reactions`}
        onPointerEnter={canReact ? preloadEmojiCatalogue : undefined}
        onClick={() => context.handleReaction(message.id, null)}
      >
        <SmilePlus size={16} aria-hidden="true" />
      </button>
      <button type="button" className={iconButton} aria-label={tr`Reply`} title={tr`Reply`} onClick={() => context.handleReplyClick(message)}>
        <CornerUpLeft size={16} aria-hidden="true" />
      </button>
      {mayCreateThread(message, context) ? (
        <button type="button" className={iconButton} aria-label={tr`Create Thread`} title={tr`Create Thread`} onClick={onCreateThread}>
          <MessageSquarePlus size={16} aria-hidden="true" />
        </button>
      ) : null}
      <button
        type="button"
        className={iconButton}
        aria-label={tr`More`}
        title={tr`More`}
        aria-haspopup="menu"
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          onMore({ x: box.left, y: box.bottom });
        }}
      >
        <MoreHorizontal size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

// --- the touch sheet --------------------------------------------------------------------------

export const LONG_PRESS_MS = 500;

export function TouchActionSheet({ message, context, rowTop, onClose, onOpenThread }: { message: Message; context: MessageListContextValue; rowTop: number | null; onClose: () => void; onOpenThread: () => void }) {
  const { t: tr } = useLingui();
  const own = isOwnMessage(message, context);
  useSnapshot(savedMessagesState);
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });
  useEffect(() => {
    // A history entry of its own, so that Back closes the sheet and not the page.
    const marker = { velmorSheet: message.id };
    window.history.pushState({ ...(window.history.state ?? {}), ...marker }, '');
    let poppedByBack = false;
    const onPop = () => {
      poppedByBack = true;
      closeRef.current();
    };
    window.addEventListener('popstate', onPop);
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      window.removeEventListener('popstate', onPop);
      document.body.style.overflow = overflow;
      if (!poppedByBack && (window.history.state as Record<string, unknown> | null)?.velmorSheet === message.id) window.history.back();
    };
  }, [message.id]);
  const run = (id: MenuEntryId) => {
    onClose();
    runMessageAction(id, message, context, onOpenThread);
  };
  const canReact = context.canAddReactions && !context.isPreview;
  const top = rowTop === null ? null : Math.max(10, rowTop - 64);
  // Only presses that start inside the sheet count: lifting the long press that opened it lands a
  // click on whatever the sheet now shows under the finger, which must do nothing.
  const pressed = useRef<EventTarget | null>(null);
  return createPortal(
    <div
      className="ma-sheet-backdrop"
      data-testid="touch-sheet"
      onPointerDownCapture={(event) => {
        pressed.current = event.target;
      }}
      onClickCapture={(event) => {
        const started = pressed.current;
        pressed.current = null;
        if (event.detail === 0) return;
        if (!started || !(started instanceof Node) || !event.currentTarget.contains(started)) {
          event.preventDefault();
          event.stopPropagation();
        }
      }}
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      {canReact ? (
        <div className="ma-sheet-reactions" style={top === null ? { bottom: 88 } : { top }} onClick={(event) => event.stopPropagation()}>
          {QUICK_REACTIONS.map((emoji) => (
            <button
              key={emoji}
              type="button"
              aria-label={tr`React with ${emoji}`}
              onClick={() => {
                onClose();
                context.handleReaction(message.id, emoji, false);
              }}
            >
              {emoji}
            </button>
          ))}
          <button
            type="button"
            aria-label={tr`Add Reaction`}
            onPointerEnter={preloadEmojiCatalogue}
            onFocus={preloadEmojiCatalogue}
            onClick={() => {
              onClose();
              context.handleReaction(message.id, null);
            }}
          >
            <Plus size={18} aria-hidden="true" />
          </button>
        </div>
      ) : null}
      <div className="ma-sheet" role="dialog" aria-label={tr`Message actions`} onClick={(event) => event.stopPropagation()}>
        <button type="button" onClick={() => run('reply')}>
          <Trans>Reply</Trans>
        </button>
        <button type="button" onClick={() => run('copy')}>
          <Trans>Copy</Trans>
        </button>
        {context.canPinMessages && !context.isPreview ? (
          <button type="button" onClick={() => run('pin')}>
            {context.pinnedMessageIds.has(message.id) ? <Trans>Unpin</Trans> : <Trans>Pin</Trans>}
          </button>
        ) : null}
        <button type="button" onClick={() => run(isSaved(message.id) ? 'unsave' : 'save')}>
          {isSaved(message.id) ? <Trans>Unsave</Trans> : <Trans>Save</Trans>}
        </button>
        {own ? (
          <button type="button" onClick={() => run('edit')}>
            <Trans>Edit</Trans>
          </button>
        ) : null}
        {own || context.canManageMessages ? (
          <button type="button" className="ma-danger" onClick={() => run('delete')}>
            <Trans>Delete</Trans>
          </button>
        ) : null}
        {!own ? (
          <button type="button" className="ma-danger" onClick={() => run('report')}>
            <Trans>Report</Trans>
          </button>
        ) : null}
      </div>
    </div>,
    document.body,
  );
}

// --- thread dialog ----------------------------------------------------------------------------

export interface CreateThreadModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSubmit: (title: string) => Promise<void>;
  messagePreview: string;
}

export function CreateThreadModal({ isOpen, onClose, onSubmit, messagePreview }: CreateThreadModalProps) {
  const { t: tr } = useLingui();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const state = threadNameState(name);
  const submit = async () => {
    if (!state.canSubmit || busy) return;
    setBusy(true);
    setError(null);
    try {
      await onSubmit(name.trim());
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || tr`Could not create the thread. Please try again.`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      isOpen={isOpen}
      onClose={onClose}
      dismissable={!busy}
      title={tr`Create Thread`}
      footer={
        <>
          <button type="button" className={buttonSecondary} disabled={busy} onClick={onClose}>
            <Trans>Cancel</Trans>
          </button>
          <button type="button" className={buttonPrimary} disabled={!state.canSubmit || busy} onClick={() => void submit()} data-testid="create-thread-submit">
            {busy ? <Trans>Creating…</Trans> : <Trans>Create Thread</Trans>}
          </button>
        </>
      }
    >
      <form
        className="ma-thread-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <label className="ma-thread-label">
          <Trans>Thread name</Trans>
          <input className={textField} autoFocus value={name} maxLength={THREAD_NAME_TYPED_MAX} placeholder={tr`New thread`} onChange={(event) => setName(event.target.value)} />
        </label>
        {state.showCounter ? <span className={cx(fieldHint, state.over && 'ma-over')}>{state.left}</span> : null}
        <div className="ma-thread-preview">
          <span className={fieldHint}>
            <Trans>From this message</Trans>
          </span>
          <p className="ma-two-lines">{messagePreview}</p>
        </div>
        {error ? (
          <p className="ma-error" role="alert">
            {error}
          </p>
        ) : null}
      </form>
    </Modal>
  );
}

/** Starts a thread from a message and opens it; failures keep the dialog open with their text. */
export async function startThread(message: Message, context: MessageListContextValue, title: string): Promise<void> {
  const serverId = context.currentServer?.id ?? message.serverId ?? null;
  const channelId = context.channelId ?? message.channelId ?? null;
  if (!serverId || !channelId || context.isDM) throw new Error(t`Couldn't start a thread here.`);
  const info = await createThreadFromMessage(serverId, channelId, message.id, title);
  updateRealtimeMessage(channelId, message.id, { threadInfo: info });
  navigateTo(`/servers/${encodeURIComponent(serverId)}/channels/${encodeURIComponent(channelId)}/threads/${encodeURIComponent(info.postId)}`);
}

// --- reaction picker --------------------------------------------------------------------------

export interface EmojiPickerPopoverProps {
  isVisible: boolean;
  onClose: () => void;
  onEmojiClick: (emoji: string) => void;
  serverId?: string | null;
}

/** The reaction picker: the emoji panel, custom emoji handed out as their tokens. */
export function EmojiPickerPopover({ isVisible, onClose, onEmojiClick, serverId = null }: EmojiPickerPopoverProps) {
  const { t: tr } = useLingui();
  return (
    <Modal isOpen={isVisible} onClose={onClose} size="sm" title={tr`Emoji`}>
      <div data-testid="emoji-picker">
        <EmojiPanel
          serverId={serverId}
          idSyntax
          onClose={onClose}
          onEmojiSelect={({ emoji }) => {
            onEmojiClick(emoji);
            onClose();
          }}
        />
      </div>
    </Modal>
  );
}
