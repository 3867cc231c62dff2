// The message list the channel view draws, behind one module so that the
// messaging pane's virtual list takes its place in one line. Until then this
// is a plain list: day separators, groups of one sender, the text with bold,
// italics and inline code, attachments as images or links, and the sentinels
// that page the history.
import { Fragment, useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { fetchReplyMessage, getReplyMessage, useReplyMessages } from '../../core/messages/index.ts';
import type { Message } from '../../core/records/index.ts';
import { cx, UserAvatar } from '../../shell/ui/index.ts';

/** One entry of the list, in the order the view hands them over. */
export type ListItem =
  | { type: 'load-more'; key: 'load-more-trigger' }
  | { type: 'date'; date: string; timestamp: string; key: string }
  | { type: 'messages'; group: MessageGroup; key: string }
  | { type: 'unread-divider'; key: 'unread-divider' }
  | { type: 'load-more-newer'; key: 'load-more-newer-trigger' };

export interface MessageGroup {
  senderId: string;
  senderName: string;
  senderAvatar: string | null;
  hasLargeGap: boolean;
  messages: Message[];
}

export type MessageGroupItem = Extract<ListItem, { type: 'date' } | { type: 'messages' }>;

const GROUP_BREAK_MS = 420_000;
const LARGE_GAP_MS = 480_000;

function dayOf(ms: number): string {
  const date = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** Days with their groups of consecutive messages of one sender. */
export function groupMessagesByDay(messages: readonly Message[]): MessageGroupItem[] {
  const days = new Map<string, { first: number; messages: { message: Message; at: number }[] }>();
  for (const message of messages) {
    const at = Date.parse(message.createdAt);
    if (!Number.isFinite(at) || at === 0) continue;
    const day = dayOf(at);
    const entry = days.get(day) ?? { first: at, messages: [] };
    entry.messages.push({ message, at });
    days.set(day, entry);
  }
  const items: MessageGroupItem[] = [];
  for (const [date, day] of [...days.entries()].sort((a, b) => a[1].first - b[1].first)) {
    items.push({ type: 'date', date, timestamp: new Date(day.first).toISOString(), key: `date-${date}` });
    let group: MessageGroup | null = null;
    let lastSender: string | null = null;
    let lastAt = 0;
    let afterSystem = false;
    day.messages.forEach(({ message, at }, index) => {
      const system = message.messageType === 'system';
      const sender = message.senderId ?? '';
      const gap = at - lastAt;
      const starts =
        !group || system || afterSystem || lastSender === null || sender !== lastSender || gap >= GROUP_BREAK_MS || !!message.replyToId || message.messageType === 'forwarded';
      if (starts) {
        group = {
          senderId: sender,
          senderName: message.senderName ?? message.author?.name ?? '',
          senderAvatar: message.senderAvatar ?? null,
          hasLargeGap: lastSender !== null && !system && !afterSystem && gap >= LARGE_GAP_MS,
          messages: [message],
        };
        items.push({ type: 'messages', group, key: message.id ? `group-${message.id}` : `fallback-group-${index}` });
      } else {
        group!.messages.push(message);
      }
      afterSystem = system;
      lastSender = system ? null : sender;
      lastAt = system ? 0 : at;
    });
  }
  return items;
}

// --- text ------------------------------------------------------------------------------

const INLINE = /(\*\*[^*\n]+\*\*|\*[^*\n]+\*|`[^`\n]+`)/g;

function inline(text: string): ReactNode[] {
  return text.split(INLINE).map((part, index) => {
    if (part.startsWith('**') && part.endsWith('**') && part.length > 4) return <strong key={index}>{part.slice(2, -2)}</strong>;
    if (part.startsWith('`') && part.endsWith('`') && part.length > 2) return <code key={index}>{part.slice(1, -1)}</code>;
    if (part.startsWith('*') && part.endsWith('*') && part.length > 2) return <em key={index}>{part.slice(1, -1)}</em>;
    return <Fragment key={index}>{part}</Fragment>;
  });
}

function isImage(attachment: { contentType?: unknown; fileType?: unknown; filename?: unknown }): boolean {
  const type = String(attachment.contentType ?? attachment.fileType ?? '');
  return type.startsWith('image/') || /\.(png|jpe?g|gif|webp|avif)$/i.test(String(attachment.filename ?? ''));
}

function Attachments({ message }: { message: Message }) {
  const list = (message.attachments ?? []).filter((attachment) => attachment.url);
  if (list.length === 0) return null;
  return (
    <div className="chan-list__attachments">
      {list.map((attachment, index) =>
        isImage(attachment as never) ? (
          <img key={index} className="chan-list__image" src={attachment.url!} alt={attachment.filename} loading="lazy" />
        ) : (
          <a key={index} className="chan-list__file" href={attachment.url!} target="_blank" rel="noreferrer noopener">
            {attachment.filename}
          </a>
        ),
      )}
    </div>
  );
}

function ReplyLine({ channelId, parentId }: { channelId: string; parentId: string }) {
  useReplyMessages();
  const parent = getReplyMessage(parentId, channelId);
  useEffect(() => {
    if (!parent) void fetchReplyMessage(parentId, channelId);
  }, [parent, parentId, channelId]);
  return (
    <div className="chan-list__reply-line" data-testid="reply-line">
      <span aria-hidden="true">↪ </span>
      {parent ? (
        <>
          <span className="chan-list__sender">{parent.senderName}</span> <span>{inline(parent.content ?? '')}</span>
        </>
      ) : (
        <Trans>Original message was deleted</Trans>
      )}
    </div>
  );
}

// --- the list --------------------------------------------------------------------------

export interface MessageListProps {
  channelId: string;
  items: readonly ListItem[];
  /** The message shown highlighted (a jump's target). */
  highlightedId: string | null;
  registerElement: (messageId: string, element: HTMLElement | null) => void;
  onLoadOlder: () => void;
  onLoadNewer: () => void;
  /** Whether the end of the list is in view, each time it changes. */
  onAtBottomChange: (atBottom: boolean) => void;
  /** Bumped by the view to bring the end into view (after a send, "Jump to present"). */
  scrollToBottomToken: number;
  onReply?: (message: Message) => void;
  renderAccessory?: (message: Message) => ReactNode;
}

export function MessageList({
  channelId,
  items,
  highlightedId,
  registerElement,
  onLoadOlder,
  onLoadNewer,
  onAtBottomChange,
  scrollToBottomToken,
  onReply,
  renderAccessory,
}: MessageListProps) {
  const { t } = useLingui();
  const scroller = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  const callbacks = useRef({ onLoadOlder, onLoadNewer, onAtBottomChange });
  useEffect(() => {
    callbacks.current = { onLoadOlder, onLoadNewer, onAtBottomChange };
  });

  // Stay at the end while the user is there; otherwise keep what they read.
  const lastKey = items.at(-1)?.key;
  const count = items.length;
  useLayoutEffect(() => {
    const element = scroller.current;
    if (element && atBottom.current) element.scrollTop = element.scrollHeight;
  }, [lastKey, count]);
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    element.scrollTop = element.scrollHeight;
    atBottom.current = true;
  }, [scrollToBottomToken]);

  useEffect(() => {
    const element = scroller.current;
    if (!element || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          const role = (entry.target as HTMLElement).dataset.sentinel;
          if (role === 'older') callbacks.current.onLoadOlder();
          if (role === 'newer') callbacks.current.onLoadNewer();
        }
      },
      { root: element, rootMargin: '200px 0px' },
    );
    element.querySelectorAll('[data-sentinel]').forEach((node) => observer.observe(node));
    return () => observer.disconnect();
  }, [count]);

  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    const now = element.scrollHeight - element.scrollTop - element.clientHeight < 24;
    if (now !== atBottom.current) {
      atBottom.current = now;
      callbacks.current.onAtBottomChange(now);
    }
  };

  return (
    <div className="chan-list" ref={scroller} onScroll={onScroll} role="log" aria-label={t`Messages`} data-testid="message-list">
      {items.map((item) => {
        switch (item.type) {
          case 'load-more':
            return <div key={item.key} data-sentinel="older" className="chan-list__sentinel" />;
          case 'load-more-newer':
            return <div key={item.key} data-sentinel="newer" className="chan-list__sentinel" />;
          case 'unread-divider':
            return (
              <div key={item.key} className="chan-list__unread" role="separator">
                <span>
                  <Trans>New</Trans>
                </span>
              </div>
            );
          case 'date':
            return (
              <div key={item.key} className="chan-list__date" role="separator">
                <span>{new Date(item.timestamp).toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' })}</span>
              </div>
            );
          case 'messages':
            return (
              <div key={item.key} className={cx('chan-list__group', item.group.hasLargeGap && 'chan-list__group--gap')}>
                <UserAvatar user={{ id: item.group.senderId, name: item.group.senderName, avatarUrl: item.group.senderAvatar }} userId={item.group.senderId} size="md" />
                <div className="chan-list__body">
                  <div className="chan-list__head">
                    <span className="chan-list__sender">{item.group.senderName}</span>
                    <time className="chan-list__time" dateTime={item.group.messages[0].createdAt}>
                      {new Date(item.group.messages[0].createdAt).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })}
                    </time>
                  </div>
                  {item.group.messages.map((message) => (
                    <div
                      key={message.id}
                      ref={(element) => registerElement(message.id, element)}
                      className={cx(
                        'chan-list__message',
                        message.id === highlightedId && 'chan-list__message--highlight',
                        message._status === 'sending' && 'chan-list__message--sending',
                        message._status === 'failed' && 'chan-list__message--failed',
                      )}
                      data-message-id={message.id}
                      data-testid="message"
                    >
                      {message.replyToId ? <ReplyLine channelId={channelId} parentId={message.replyToId} /> : null}
                      {message.content ? <div className="chan-list__text">{inline(message.content)}</div> : null}
                      <Attachments message={message} />
                      {message._status === 'failed' ? <div className="chan-list__error">{message._errorMessage ?? t`Message not sent`}</div> : null}
                      {renderAccessory?.(message)}
                      {onReply && !message._optimistic ? (
                        <button type="button" className="chan-list__reply" aria-label={t`Reply`} onClick={() => onReply(message)}>
                          <Trans>Reply</Trans>
                        </button>
                      ) : null}
                    </div>
                  ))}
                </div>
              </div>
            );
        }
      })}
    </div>
  );
}

/** Pane context of the workspace; a plain view is the main pane. */
export function useIsSecondaryPane(): boolean {
  return false;
}
