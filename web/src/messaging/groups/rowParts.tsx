// The pieces of a message row: the reply reference, the forwarded header, the
// send status, the plain attachment list, the thread card, the content gates
// and the two special rows (calls and system messages).
import { memo, useEffect, useState, type ReactNode } from 'react';
import { AlertCircle, EyeOff, FileText, Forward, Image as ImageIcon, Loader2, Phone, PhoneMissed, Shield, Sparkles, Video } from 'lucide-react';
import { Trans, useLingui } from '@lingui/react/macro';
import { t } from '@lingui/core/macro';
import { useSnapshot } from 'valtio';
import { requestPublicServer } from '../../core/servers/index.ts';
import { ApiError } from '../../core/backend/index.ts';
import { fetchReplyMessage, getReplyMessage, messageState, retryMessage, cancelOptimisticMessage } from '../../core/messages/index.ts';
import { getCachedProfile } from '../../core/profiles/index.ts';
import { isObject, parseMaybeJson, type Message } from '../../core/records/index.ts';
import { joinServerByInvite, serverStoreState } from '../../core/servers/index.ts';
import { formatTime } from '../../core/util/index.ts';
import { navigateTo } from '../../shell/navigation.ts';
import { buttonGhost, buttonPrimary, buttonSecondary, cx, getDefaultAvatar, showErrorToast, showSuccessToast, Modal } from '../../shell/ui/index.ts';
import { MessageContent } from '../markdown/MessageContent.tsx';
import { useMessageListContext, useReplyLookup } from '../list/context.tsx';
import { callSentence, failureText, readCall, systemSentence } from './rowTexts.ts';

// --- reply reference --------------------------------------------------------------------

const IMAGE_EXT = /\.(png|jpe?g|gif|webp|svg)(\?|#|$)/i;
const VIDEO_EXT = /\.(mp4|webm|mov)(\?|#|$)/i;

interface ReplyParent {
  id: string;
  senderId: string;
  senderName: string;
  senderAvatar?: string | null;
  content: string;
  mentions?: unknown[];
  attachments: { name: string; contentType: string | null; url: string | null }[];
  stickerItems?: unknown;
  embeds?: unknown;
}

function attachmentsOf(message: Message): ReplyParent['attachments'] {
  const list = Array.isArray(message.attachments) ? message.attachments : [];
  const fromList = list.map((attachment) => {
    const entry = attachment as Record<string, unknown>;
    const url = typeof entry.url === 'string' ? entry.url : null;
    return { name: String(entry.filename ?? url ?? 'File'), contentType: typeof entry.contentType === 'string' ? entry.contentType : null, url };
  });
  if (fromList.length > 0) return fromList;
  return (message.attachmentIds ?? []).map((url) => ({ name: url, contentType: null, url }));
}

function fromMessage(message: Message): ReplyParent {
  return {
    id: message.id,
    senderId: message.senderId ?? 'unknown',
    senderName: message.senderName ?? 'Unknown User',
    senderAvatar: message.senderAvatar,
    content: message.content ?? '',
    mentions: message.mentions,
    attachments: attachmentsOf(message),
    stickerItems: message.stickerItems,
    embeds: message.embeds,
  };
}

/** A parent built from the reply's snapshot; null when the snapshot holds neither text nor files. */
export function parentFromSnapshot(id: string, raw: unknown, looked: Message | null): ReplyParent | null {
  const parsed = parseMaybeJson(raw);
  if (!isObject(parsed)) return null;
  const count = typeof parsed.attachmentCount === 'number' ? parsed.attachmentCount : 0;
  const content = typeof parsed.content === 'string' ? parsed.content : '';
  if (!content && count === 0) return null;
  const first = isObject(parsed.firstAttachment) ? parsed.firstAttachment : {};
  const attachments = Array.from({ length: count }, (_, index) =>
    index === 0
      ? {
          name: String(first.filename ?? first.url ?? 'File'),
          contentType: typeof first.contentType === 'string' ? first.contentType : null,
          url: typeof first.url === 'string' ? first.url : null,
        }
      : { name: 'File', contentType: null, url: null },
  );
  return {
    id,
    senderId: typeof parsed.senderId === 'string' ? parsed.senderId : 'unknown',
    senderName: typeof parsed.senderName === 'string' ? parsed.senderName : 'Unknown User',
    senderAvatar: (parsed.senderAvatar ?? parsed.avatarUrl) as string | null | undefined,
    content,
    mentions: Array.isArray(parsed.mentions) ? parsed.mentions : looked?.mentions,
    attachments,
  };
}

/** The first 80 characters, not splitting a markup token in angle brackets of up to 40 characters. */
export function replyExcerpt(text: string): string {
  if (text.length <= 80) return text;
  let cut = 80;
  const open = text.lastIndexOf('<', cut);
  if (open !== -1 && cut - open < 40) {
    const close = text.indexOf('>', open);
    if (close >= cut && close - open <= 40) cut = open;
  }
  return `${text.slice(0, cut)}…`;
}

function replySummary(parent: ReplyParent): ReactNode {
  if (parent.attachments.length > 0) {
    const first = parent.attachments[0];
    const image = /^image\//.test(first.contentType ?? '') || IMAGE_EXT.test(first.url ?? first.name);
    const video = /^video\//.test(first.contentType ?? '') || VIDEO_EXT.test(first.url ?? first.name);
    if (image) return <><ImageIcon size={14} aria-hidden="true" /> {t`Image`}</>;
    if (video) return <><Video size={14} aria-hidden="true" /> {t`Video`}</>;
    const count = parent.attachments.length;
    return <><FileText size={14} aria-hidden="true" /> {count === 1 ? t`Attachment` : t`${count} Attachments`}</>;
  }
  const stickers = Array.isArray(parent.stickerItems) ? (parent.stickerItems as { url?: string }[]) : [];
  if (stickers.length > 0) return /\.gifv?(\?|$)/i.test(stickers[0]?.url ?? '') ? t`GIF` : t`Sticker`;
  const embeds = parseMaybeJson(parent.embeds);
  if (Array.isArray(embeds) && embeds.length > 0 && isObject(embeds[0])) {
    const embed = embeds[0];
    const author = isObject(embed.author) ? embed.author.name : undefined;
    const provider = isObject(embed.provider) ? embed.provider.name : undefined;
    const title = [embed.title, embed.gameName, author, provider].find((value) => typeof value === 'string' && value) as string | undefined;
    if (title) return title.length > 50 ? `${title.slice(0, 50)}…` : title;
    return embed.type === 'link' || embed.type === 'article' ? t`Link` : t`Embed`;
  }
  return t`No content`;
}

/** Ids queued for fetching after a render; each is fetched once. */
const fetchedReplyIds = new Set<string>();

export function ReplyReference({ message }: { message: Message }) {
  const { t: tr } = useLingui();
  const context = useMessageListContext();
  const lookup = useReplyLookup();
  const store = useSnapshot(messageState);
  const replyId = message.replyToId!;
  const gone = Boolean(store.goneReplyParents[replyId]);
  void store.replyMessages[replyId];
  const looked = lookup(replyId) ?? getReplyMessage(replyId, context.channelId) ?? null;

  let parent: ReplyParent | null = null;
  let needsFetch = false;
  if (!gone) {
    const snapshot = message.replySnapshot;
    parent = snapshot ? parentFromSnapshot(replyId, snapshot, looked) : null;
    if (!parent && looked) parent = fromMessage(looked);
    if (!parent) needsFetch = true;
    if (parent && !parent.senderAvatar) {
      const cached = parent.senderId !== 'unknown' ? getCachedProfile(parent.senderId, context.currentServer?.id) ?? getCachedProfile(parent.senderId) : null;
      parent.senderAvatar = looked?.senderAvatar || cached?.avatarUrl || null;
    }
  }

  const conversation = context.isDM ? (message.senderId === context.user?.id || message.senderId === context.user?.$id ? message.receiverId : message.senderId) : context.channelId;
  useEffect(() => {
    if (!needsFetch || !conversation || fetchedReplyIds.has(replyId)) return;
    fetchedReplyIds.add(replyId);
    void fetchReplyMessage(replyId, conversation, context.isDM);
  }, [needsFetch, replyId, conversation, context.isDM]);

  const me = context.user?.$id || context.user?.id;
  const name = parent ? (parent.senderId === me ? tr`You` : parent.senderName || tr`User`) : null;
  const avatar = parent?.senderAvatar || getDefaultAvatar(parent?.senderId ?? parent?.senderName ?? 'unknown');
  const clickable = Boolean(parent);
  return (
    <div
      className={cx('mg-reply', clickable && 'mg-reply-link')}
      data-testid="reply-reference"
      role={clickable ? 'button' : undefined}
      tabIndex={clickable ? 0 : undefined}
      onClick={clickable ? () => context.scrollToMessage(replyId) : undefined}
      onKeyDown={clickable ? (event) => (event.key === 'Enter' || event.key === ' ') && context.scrollToMessage(replyId) : undefined}
    >
      <span className="mg-reply-line" aria-hidden="true" />
      {gone ? (
        <span className="mg-reply-missing">
          <Trans>Original message was deleted</Trans>
        </span>
      ) : !parent ? (
        <span className="mg-reply-missing">
          <Trans>Loading…</Trans>
        </span>
      ) : (
        <>
          <img className="mg-reply-avatar" src={avatar} alt="" />
          <span
            className="mg-reply-name"
            onClick={(event) => {
              event.stopPropagation();
              context.showUserProfileCard(parent!.senderId, event);
            }}
          >
            {name}
          </span>
          <span className="mg-reply-text">
            {parent.content ? <MessageContent content={replyExcerpt(parent.content)} surface="compact" mentions={parent.mentions} /> : replySummary(parent)}
          </span>
        </>
      )}
    </div>
  );
}

// --- forwarded header -------------------------------------------------------------------

interface ForwardRecord {
  authorName: string;
  channelId?: string;
  channelName?: string;
  serverId?: string;
  serverName?: string;
  messageId?: string;
}

export function forwardRecord(message: Message): ForwardRecord | null {
  const direct = parseMaybeJson(message.forwardedFrom);
  const snapshot = parseMaybeJson(message.replySnapshot);
  const source = isObject(direct) ? direct : isObject(snapshot) && typeof snapshot.authorName === 'string' ? snapshot : null;
  if (!source) return null;
  const text = (key: string) => (typeof source[key] === 'string' && source[key] ? (source[key] as string) : undefined);
  return {
    authorName: text('authorName') ?? 'Unknown User',
    channelId: text('channelId'),
    channelName: text('channelName'),
    serverId: text('serverId'),
    serverName: text('serverName'),
    messageId: text('messageId'),
  };
}

interface PublicCard {
  id: string;
  name: string;
  icon: string | null;
  memberCount: number;
}

/** Public server cards by id for the page's life; a 404 stays "none", other failures are forgotten. */
const publicCards = new Map<string, Promise<PublicCard | null>>();

function publicServerCard(serverId: string): Promise<PublicCard | null> {
  let known = publicCards.get(serverId);
  if (!known) {
    known = requestPublicServer(serverId).then(
      (answer) => {
        const record = isObject(answer) && isObject(answer.server) ? answer.server : answer;
        if (!isObject(record) || typeof record.name !== 'string' || !record.name) return null;
        return {
          id: typeof record.id === 'string' ? record.id : serverId,
          name: record.name,
          icon: typeof record.icon === 'string' ? record.icon : null,
          memberCount: typeof record.memberCount === 'number' ? record.memberCount : 0,
        };
      },
      (error: unknown) => {
        if (!(error instanceof ApiError && error.status === 404)) publicCards.delete(serverId);
        return null;
      },
    );
    publicCards.set(serverId, known);
  }
  return known;
}

export function ForwardedHeader({ forward }: { forward: ForwardRecord }) {
  const store = useSnapshot(serverStoreState);
  const server = forward.serverId ? store.servers.find((entry) => entry.id === forward.serverId) : undefined;
  const member = Boolean(server);
  const channelName = forward.channelName ?? (forward.serverId ? store.serverChannels[forward.serverId]?.find((entry) => entry.id === forward.channelId)?.name : undefined);
  const serverName = forward.serverName ?? server?.name;
  const [card, setCard] = useState<PublicCard | null>(null);
  const [asking, setAsking] = useState(false);
  useEffect(() => {
    if (member || !forward.serverId) return;
    let live = true;
    void publicServerCard(forward.serverId).then((found) => live && setCard(found));
    return () => {
      live = false;
    };
  }, [member, forward.serverId]);

  const path =
    forward.serverId && forward.channelId && forward.messageId
      ? `/servers/${encodeURIComponent(forward.serverId)}/channels/${encodeURIComponent(forward.channelId)}?msg=${encodeURIComponent(forward.messageId)}`
      : null;
  const onClick = member && path ? () => navigateTo(path) : !member && card ? () => setAsking(true) : undefined;

  const join = async () => {
    if (!card) return;
    setAsking(false);
    try {
      const result = await joinServerByInvite(card.id, true);
      if (result.success) {
        showSuccessToast(t`You've joined ${card.name}`);
        if (path) navigateTo(path);
      } else {
        showErrorToast(result.error || t`Couldn't join this server. Try again later.`);
      }
    } catch {
      showErrorToast(t`Couldn't join this server. Check your connection and try again.`);
    }
  };

  return (
    <div className="mg-forward" data-testid="forwarded-header">
      <div
        className={cx('mg-forward-head', onClick && 'mg-forward-link')}
        role={onClick ? 'button' : undefined}
        tabIndex={onClick ? 0 : undefined}
        onClick={onClick}
        onKeyDown={onClick ? (event) => event.key === 'Enter' && onClick() : undefined}
      >
        <Forward size={14} aria-hidden="true" />
        <span>
          <Trans>Forwarded from</Trans> <strong>{forward.authorName}</strong>
          {channelName ? (
            <>
              {' '}
              <Trans>in</Trans> #{channelName}
            </>
          ) : null}
          {serverName ? <> · {serverName}</> : null}
        </span>
      </div>
      {!member && card ? (
        <div className="mg-forward-card">
          {card.icon ? <img className="mg-forward-icon" src={card.icon} alt="" /> : <span className="mg-forward-icon">{card.name.slice(0, 2)}</span>}
          <div className="mg-forward-card-text">
            <strong>{card.name}</strong>
            <span>{card.memberCount > 0 ? t`${card.memberCount} members · Public server` : t`Public server`}</span>
          </div>
          <button type="button" className={buttonPrimary} onClick={() => void join()}>
            <Trans>Join</Trans>
          </button>
        </div>
      ) : null}
      {asking && card ? (
        <Modal isOpen onClose={() => setAsking(false)} title={t`Join ${card.name}?`}>
          <p>
            <Trans>
              This message was forwarded from <strong>{card.name}</strong>, a public server you're not in yet. Join it to see the message in its channel.
            </Trans>
          </p>
          <div className="mg-dialog-buttons">
            <button type="button" className={buttonSecondary} onClick={() => setAsking(false)}>
              <Trans>Cancel</Trans>
            </button>
            <button type="button" className={buttonPrimary} onClick={() => void join()}>
              <Trans>Join server</Trans>
            </button>
          </div>
        </Modal>
      ) : null}
    </div>
  );
}

// --- send status ------------------------------------------------------------------------

export function SendStatus({ message }: { message: Message }) {
  const [retrying, setRetrying] = useState(false);
  if (!message._optimistic) return null;
  if (message._status === 'sending') {
    return (
      <div className="mg-status" data-testid="send-status">
        <Loader2 className="mg-spin" size={12} aria-hidden="true" /> <Trans>Sending...</Trans>
      </div>
    );
  }
  if (message._status !== 'failed') return null;
  const text = failureText(message);
  const id = message._tempId ?? message.id;
  return (
    <div className="mg-status mg-status-failed" data-testid="send-status" role="alert">
      <div className="mg-status-line">
        <AlertCircle size={14} aria-hidden="true" />
        {text ? (
          <span>{text}</span>
        ) : (
          <em>
            <Trans>Failed to send</Trans>
          </em>
        )}
        <button
          type="button"
          className={buttonGhost}
          disabled={retrying}
          onClick={async () => {
            setRetrying(true);
            try {
              await retryMessage(id);
            } finally {
              setRetrying(false);
            }
          }}
        >
          {retrying ? (
            <>
              <Loader2 className="mg-spin" size={12} aria-hidden="true" /> <Trans>Retrying...</Trans>
            </>
          ) : (
            <Trans>Retry</Trans>
          )}
        </button>
        <button type="button" className={buttonGhost} disabled={retrying} onClick={() => cancelOptimisticMessage(id)}>
          <Trans>Remove</Trans>
        </button>
      </div>
      {text ? (
        <div className="mg-status-muted">
          <Trans>Message not sent</Trans>
        </div>
      ) : null}
    </div>
  );
}

// --- attachments ------------------------------------------------------------------------

interface AttachmentLike {
  url?: string | null;
  filepath?: string;
  filename?: string;
  name?: string;
  size?: number;
  fileSize?: number;
  contentType?: string;
  fileType?: string;
  mimeType?: string;
  isPlaceholder?: boolean;
}

function sizeText(bytes: number): string {
  if (!bytes) return '';
  const units = ['B', 'KB', 'MB', 'GB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${unit === 0 ? value : value.toFixed(1)} ${units[unit]}`;
}

function isImageAttachment(attachment: AttachmentLike): boolean {
  const type = attachment.contentType || attachment.fileType || attachment.mimeType || '';
  return type.startsWith('image/') || IMAGE_EXT.test(attachment.url ?? attachment.filename ?? '');
}

/** Whether an address may be shown as an image: http(s) only, nothing that runs. */
function safeMediaUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url, window.location.href);
    return parsed.protocol === 'https:' || parsed.protocol === 'http:' ? parsed.href : null;
  } catch {
    return null;
  }
}

/** The plain attachment renderer: name and size, with a preview for images. */
export function PlainAttachment({ attachment, onRemove }: { attachment: AttachmentLike; onRemove?: () => void }) {
  const { t: tr } = useLingui();
  const name = attachment.filename || attachment.name || tr`File`;
  if (attachment.isPlaceholder) {
    return (
      <div className="mg-file mg-file-pending" data-testid="attachment">
        <Loader2 className="mg-spin" size={14} aria-hidden="true" /> <span>{name}</span>
      </div>
    );
  }
  const url = safeMediaUrl(attachment.url);
  const size = sizeText(attachment.size ?? attachment.fileSize ?? 0);
  const remove = onRemove ? (
    <button type="button" className={cx(buttonGhost, 'mg-file-remove')} aria-label={tr`Remove ${name}`} onClick={onRemove}>
      ×
    </button>
  ) : null;
  if (url && isImageAttachment(attachment)) {
    return (
      <div className="mg-file mg-file-image" data-testid="attachment">
        <a href={url} target="_blank" rel="noopener noreferrer">
          <img src={url} alt={name} loading="lazy" />
        </a>
        {remove}
      </div>
    );
  }
  return (
    <div className="mg-file" data-testid="attachment">
      <FileText size={20} aria-hidden="true" />
      <div className="mg-file-text">
        {url ? (
          <a href={url} target="_blank" rel="noopener noreferrer" download={name}>
            {name}
          </a>
        ) : (
          <span>{name}</span>
        )}
        {size ? <span className="mg-file-size">{size}</span> : null}
      </div>
      {remove}
    </div>
  );
}

// --- thread card ------------------------------------------------------------------------

export function ThreadCard({ message, serverId, channelId }: { message: Message; serverId: string | null; channelId: string | null }) {
  const info = message.threadInfo;
  if (!info) return null;
  const count = info.replyCount ?? 0;
  const last = isObject(info.lastReply) && typeof info.lastReply.content === 'string' ? info.lastReply.content : typeof info.lastReply === 'string' ? info.lastReply : '';
  const open = serverId && channelId ? () => navigateTo(`/servers/${encodeURIComponent(serverId)}/channels/${encodeURIComponent(channelId)}/threads/${encodeURIComponent(info.postId)}`) : undefined;
  return (
    <div className="mg-thread" role="button" tabIndex={0} onClick={open} onKeyDown={(event) => event.key === 'Enter' && open?.()}>
      <strong>{info.title}</strong>
      <span className="mg-thread-count">{count === 1 ? t`${count} Message` : t`${count} Messages`}</span>
      <div className="mg-thread-last">{last ? <MessageContent content={last} surface="compact" /> : count === 0 ? <Trans>No recent messages in this thread.</Trans> : null}</div>
    </div>
  );
}

// --- gates ------------------------------------------------------------------------------

export type GateKind = 'platformBan' | 'serverBan' | 'blocked' | 'spam';

/** Message ids whose hidden content was shown, one set per gate, for the page's life. */
const revealed: Record<GateKind | 'nsfw', Set<string>> = { platformBan: new Set(), serverBan: new Set(), blocked: new Set(), spam: new Set(), nsfw: new Set() };

export function isRevealed(kind: GateKind | 'nsfw', messageId: string): boolean {
  return revealed[kind].has(messageId);
}

export function GateBar({ kind, messageId, onReveal }: { kind: GateKind; messageId: string; onReveal: () => void }) {
  const text =
    kind === 'platformBan'
      ? t`Hidden — this account was banned from Velmor`
      : kind === 'serverBan'
        ? t`Hidden — this account was banned from the server`
        : kind === 'blocked'
          ? t`Message from blocked user`
          : t`This message may be spam`;
  return (
    <div className="mg-gate" data-testid="message-gate">
      {kind === 'spam' ? <Shield size={14} aria-hidden="true" /> : <EyeOff size={14} aria-hidden="true" />}
      <span>{text}</span>
      <button
        type="button"
        className={buttonGhost}
        onClick={() => {
          revealed[kind].add(messageId);
          onReveal();
        }}
      >
        <Trans>Show message</Trans>
      </button>
    </div>
  );
}

/** Blurs media of a message from an NSFW channel until the reader asks to see it. */
export function NsfwGate({ messageId, active, children }: { messageId: string; active: boolean; children: ReactNode }) {
  const [shown, setShown] = useState(() => !active || isRevealed('nsfw', messageId));
  const [asking, setAsking] = useState(false);
  if (shown || !children) return <>{children}</>;
  return (
    <div className="mg-nsfw">
      <div className="mg-nsfw-blur" aria-hidden="true">
        {children}
      </div>
      {asking ? (
        <div className="mg-nsfw-panel" role="dialog" aria-label={t`NSFW content`}>
          <strong>
            <Trans>NSFW content</Trans>
          </strong>
          <span>
            <Trans>This content is from an NSFW channel</Trans>
          </span>
          <div className="mg-dialog-buttons">
            <button type="button" className={buttonSecondary} onClick={() => setAsking(false)}>
              <Trans>Cancel</Trans>
            </button>
            <button
              type="button"
              className={buttonPrimary}
              autoFocus
              onClick={() => {
                revealed.nsfw.add(messageId);
                setShown(true);
              }}
            >
              <Trans>Show content</Trans>
            </button>
          </div>
        </div>
      ) : (
        <button type="button" className={cx(buttonSecondary, 'mg-nsfw-button')} onClick={() => setAsking(true)}>
          NSFW
        </button>
      )}
    </div>
  );
}

// --- special rows -----------------------------------------------------------------------

export const CallRow = memo(
  function CallRow({ message, recipientName }: { message: Message; recipientName: string }) {
    const context = useMessageListContext();
    const call = readCall(message, context.user?.$id || context.user?.id);
    const { text, missed } = callSentence(call, recipientName);
    const Icon = missed ? PhoneMissed : Phone;
    return (
      <div className={cx('mg-special', missed && 'mg-special-alert')} data-testid="call-row" ref={(element) => register(context.messageRefs, message.id, element)}>
        <Icon size={16} aria-hidden="true" />
        <span>{text}</span>
        <time className="mg-special-time" dateTime={message.createdAt}>
          {formatTime(message.createdAt)}
        </time>
      </div>
    );
  },
  (before, after) => {
    const a = readCall(before.message, null);
    const b = readCall(after.message, null);
    return a.id === b.id && a.status === b.status && a.duration === b.duration && before.recipientName === after.recipientName;
  },
);

export function SystemRow({ message }: { message: Message }) {
  const context = useMessageListContext();
  const sentence = systemSentence(message.messageType, message.systemMessageData);
  const content = message.content?.trim();
  return (
    <div className={cx('mg-special', sentence.positive && 'mg-special-positive')} data-testid="system-row" ref={(element) => register(context.messageRefs, message.id, element)}>
      <Sparkles size={16} aria-hidden="true" />
      {content ? (
        <MessageContent content={content} surface="inline" />
      ) : (
        <span>
          {sentence.actor ? <strong>{sentence.actor}</strong> : null} {sentence.text}
          {sentence.target ? (
            <>
              {' '}
              <strong>{sentence.target}</strong>
            </>
          ) : null}
          {sentence.after ? ` ${sentence.after}` : null}
          {sentence.rename ? (
            <>
              {sentence.rename.from ? ` ${sentence.rename.from} → ` : ' → '}
              <strong>{sentence.rename.to}</strong>
            </>
          ) : null}
        </span>
      )}
      <time className="mg-special-time" dateTime={message.createdAt}>
        {formatTime(message.createdAt)}
      </time>
    </div>
  );
}

/** Keeps the registry of message elements in step with the rows. */
export function register(refs: Map<string, HTMLElement>, id: string, element: HTMLElement | null): void {
  if (element) refs.set(id, element);
  else if (refs.get(id) && !refs.get(id)!.isConnected) refs.delete(id);
}

