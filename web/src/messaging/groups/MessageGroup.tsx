// One run of messages of one sender: the header (avatar, name, chips, time)
// and each message with its reply reference, forwarded header, text, edited
// mark, stickers, send status, actions, attachments, thread card and
// reactions; or one of the two special rows. Memoised on what it shows.
import { isLottieSticker } from '../../core/emoji/index.ts';
import { memo, useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { Check } from 'lucide-react';
import { Trans, useLingui } from '@lingui/react/macro';
import { t } from '@lingui/core/macro';
import { requestUserProfile } from '../../core/profiles/index.ts';
import { removeMessageAttachment } from '../../core/messages/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { navigateTo } from '../../shell/navigation.ts';
import type { Message, ReactionMap } from '../../core/records/index.ts';
import { requestBanStatus, useIsPlatformBanned } from '../../core/users/index.ts';
import { formatDateTime, formatTimeCompact } from '../../core/util/index.ts';
import { APP_URL } from '../../core/backend/index.ts';
import { cx, showConfirm, showErrorToast, UserAvatar } from '../../shell/ui/index.ts';
import { ActionBar, CreateThreadModal, LONG_PRESS_MS, MessageMenu, startThread, TouchActionSheet, type MenuAnchor } from '../actions/MessageActions.tsx';
import { messageSelectionState, selectMessageRange, toggleMessageSelection, useMessageSelection, useSuppressedEmbeds } from '../actions/selection.ts';
import { AttachmentMosaic, MessageAttachment, openImageViewer } from '../attachments/Attachments.tsx';
import { inviteCodesIn } from '../embeds/embedRules.ts';
import { EmbedRenderer } from '../embeds/EmbedRenderer.tsx';
import { ServerInviteCard } from '../embeds/ServerInviteCard.tsx';
import { useMessageListContext, type MessageListContextValue } from '../list/context.tsx';
import { getMemberNameColor, getMemberRoleBadge } from '../../profileCard/memberRules.ts';
import { MessageContent } from '../markdown/MessageContent.tsx';
import { useRelationships, type Relationships } from '../relationships.ts';
import type { MessageGroup as Group } from './groupMessagesByDay.ts';
import { MessageReactions } from './Reactions.tsx';
import type { BatchReactions } from './reactions.ts';
import { CallRow, forwardRecord, ForwardedHeader, GateBar, isRevealed, NsfwGate, register, ReplyReference, SendStatus, SystemRow, ThreadCard, type GateKind } from './rowParts.tsx';
import { specialRowKind } from './rowTexts.ts';
import { LottieStickerPlaceholder } from '../../expressions/index.ts';
import './messageGroup.css';

export interface MessageGroupProps {
  group: Group;
  highlightedMessageId?: string | null;
  batchReactions?: BatchReactions | null;
  plateMessageId?: string | null;
}

// --- what the text shows ------------------------------------------------------------------

const JUMBO = /^(?:\p{Regional_Indicator}{2}|(?:\p{Extended_Pictographic}|\p{Emoji_Presentation})(?:\uFE0F|\p{Emoji_Modifier})?(?:\u200D(?:\p{Extended_Pictographic}|\p{Emoji_Presentation})(?:\uFE0F|\p{Emoji_Modifier})?){0,2}|<a?:[A-Za-z0-9_]+:[A-Za-z0-9]+>)$/u;
const MEDIA_URL = /^https?:\/\/\S+\.(?:gif|gifv|mp4|webm)(?:\?\S*)?$/i;
const HOSTED_MEDIA = /^https?:\/\/(?:[a-z0-9-]+\.)*(?:tenor\.com|giphy\.com|imgur\.com)\/\S*$/i;
const ANY_URL = /https?:\/\/\S+/gi;

/** Text made of one emoji (up to three joined) or one custom emoji token. */
export function isJumboEmoji(text: string): boolean {
  return JUMBO.test(text.trim());
}

function hasRichEmbed(message: Message): boolean {
  return (message.embeds ?? []).some((embed) => {
    const entry = embed as Record<string, unknown>;
    return Boolean(entry.title || entry.description || entry.image || entry.video || entry.thumbnail || entry.audio);
  });
}

/** Whether the message's text is drawn at all (an embed or sticker may stand for it). */
export function showsText(message: Message): boolean {
  const text = (message.content ?? '').trim();
  if (!text) return false;
  const stickers = Array.isArray(message.stickerItems) ? message.stickerItems.length : 0;
  if (text.replace(ANY_URL, '').trim() === '' && (hasRichEmbed(message) || stickers > 0)) return false;
  if (MEDIA_URL.test(text) || HOSTED_MEDIA.test(text)) return false;
  return true;
}

// --- the rows -----------------------------------------------------------------------------

function selfId(context: MessageListContextValue): string | null {
  return context.user?.$id || context.user?.id || null;
}

function gateFor(message: Message, context: MessageListContextValue, platformBanned: boolean, relationships: Relationships): GateKind | null {
  const own = message.senderId === selfId(context);
  if (!own && platformBanned && !isRevealed('platformBan', message.id)) return 'platformBan';
  if ((message.senderIsServerBanned || (message.senderId && context.bannedUserIds.has(message.senderId))) && !isRevealed('serverBan', message.id)) return 'serverBan';
  if (!own && relationships.isBlocked(message.senderId) && !isRevealed('blocked', message.id)) return 'blocked';
  if (message.spamFlagged && !own && !relationships.isFriend(message.senderId) && !isRevealed('spam', message.id)) return 'spam';
  return null;
}

async function confirmRemoveAttachment(message: Message, attachment: Record<string, unknown>, context: MessageListContextValue): Promise<void> {
  const url = (typeof attachment.url === 'string' && attachment.url) || (typeof attachment.filepath === 'string' && attachment.filepath) || null;
  if (!url) return;
  const label = (attachment.filename as string) || (attachment.name as string) || t`this attachment`;
  const asked = await showConfirm(t`Remove attachment`, t`Remove ${label} from this message? The file is deleted and cannot be recovered.`, t`Remove`);
  if (!asked.isConfirmed) return;
  const result = context.removeAttachment ? await context.removeAttachment(message, url) : await removeMessageAttachment(message.id, url, context.channelId);
  if (result.success) return;
  if (result.wouldEmptyMessage) {
    const again = await showConfirm(
      t`Delete message`,
      t`That is the only thing in this message, so removing it would leave nothing behind. Delete the whole message instead?`,
      t`Delete message`,
    );
    if (again.isConfirmed) context.handleDeleteMessage(message);
    return;
  }
  showErrorToast(`${t`Couldn't remove attachment`}: ${result.error || t`Please try again.`}`);
}

/** A mentioned user's id: from the message's mention list, else looked up by username. */
async function mentionedUserId(name: string, mentions: readonly unknown[] | undefined): Promise<string | null> {
  const listed = (mentions ?? []).find((item) => {
    const mention = item as { username?: string; name?: string } | null;
    return mention?.username === name || mention?.name === name;
  }) as { id?: string } | undefined;
  if (listed?.id) return listed.id;
  try {
    const answer = await requestUserProfile({ username: name });
    const user = (answer?.user ?? answer) as Record<string, unknown> | null;
    const id = user?.$id ?? user?.id;
    return typeof id === 'string' && id ? id : null;
  } catch {
    return null;
  }
}

/** Opens a channel of the current server named by id or by name. */
function openChannel(serverId: string | null | undefined, idOrName: string): void {
  if (!serverId) return;
  const channels = serverStoreState.serverChannels[serverId] ?? [];
  const channel = channels.find((entry) => entry.id === idOrName) ?? channels.find((entry) => entry.name === idOrName);
  if (channel) navigateTo(`/servers/${encodeURIComponent(serverId)}/channels/${encodeURIComponent(channel.id)}`);
}

/** Whether the pointer is a finger (no hover): the touch sheet replaces the hover bar. */
function isTouchLayout(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia('(hover: none)').matches;
}

/** Bit 1 of a message's flags hides its embeds. */
const SUPPRESS_EMBEDS_FLAG = 1 << 1;

interface RowProps {
  message: Message;
  first: boolean;
  hasLargeGap: boolean;
  highlighted: boolean;
  plate: boolean;
  batchMap: ReactionMap | undefined;
  relationships: Relationships;
  /** Ids of the group's messages, in order (Shift+click selects a run of them). */
  groupIds: readonly string[];
}

function MessageRow({ message, first, hasLargeGap, highlighted, plate, batchMap, relationships, groupIds }: RowProps) {
  const { t: tr } = useLingui();
  const context = useMessageListContext();
  const me = selfId(context);
  const own = Boolean(me) && message.senderId === me;
  const platformBanned = useIsPlatformBanned(message.senderId);
  const [, setRevealed] = useState(0);
  // The action bar exists only while the row is pointed at or holds the focus.
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const active = hovered || focused;
  const gate = gateFor(message, context, platformBanned, relationships);
  const mentioned = Array.isArray(message.mentions) && message.mentions.some((entry) => (entry as { id?: string })?.id === me);
  const pinned = !mentioned && context.pinnedMessageIds.has(message.id);
  const forward = message.messageType === 'forwarded' ? forwardRecord(message) : null;
  const attachments = (message.attachments ?? []) as Record<string, unknown>[];
  const stickers = Array.isArray(message.stickerItems) ? (message.stickerItems as { id?: string; name?: string; url?: string; format?: string }[]) : [];
  const nsfw = Boolean(message.isNsfw);
  const edited = message.isEdited;
  const editedAt = typeof message.editedAt === 'string' ? message.editedAt : null;
  const { showUserProfileCard } = context;
  const mentions = message.mentions;
  const serverId = context.isDM ? null : (context.currentServer?.id ?? null);
  const onUserMention = useCallback(
    (name: string, event?: MouseEvent) => {
      if (name === 'everyone' || name === 'here') return;
      const anchor = (event?.currentTarget as Element | undefined) ?? null;
      void mentionedUserId(name, mentions).then((id) => id && showUserProfileCard(id, anchor));
    },
    [mentions, showUserProfileCard],
  );
  const onChannelMention = useCallback((idOrName: string) => openChannel(serverId, idOrName), [serverId]);
  const [menu, setMenu] = useState<MenuAnchor | null>(null);
  const [sheet, setSheet] = useState<{ top: number | null } | null>(null);
  const [threadOpen, setThreadOpen] = useState(false);
  const closeMenu = () => setMenu(null);
  const closeSheet = () => setSheet(null);
  const pressTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastPointer = useRef<string>('mouse');
  const selection = useMessageSelection();
  const selecting = selection.active && selection.channelId === context.channelId;
  const selected = selecting && selection.selectedIds.has(message.id);
  const suppressed = useSuppressedEmbeds();
  const actionable = !context.isPreview && !message._optimistic && !gate;
  const embeds = Array.isArray(message.embeds) ? message.embeds : [];
  const showEmbeds = embeds.length > 0 && !suppressed.has(message.id) && !((Number(message.flags) || 0) & SUPPRESS_EMBEDS_FLAG);
  const inviteCodes = gate ? [] : inviteCodesIn(message.content, APP_URL);
  const cancelPress = () => {
    if (pressTimer.current) clearTimeout(pressTimer.current);
    pressTimer.current = null;
  };
  const embedContext = { userId: me, dmOtherUserId: context.isDM ? context.dmChannelKey : null };

  return (
    <div
      className={cx(
        'mg-row',
        first && 'mg-row-first',
        first && hasLargeGap && 'mg-row-gap',
        mentioned && 'mg-row-mention',
        plate && !mentioned && 'mg-row-plate',
        pinned && 'mg-row-pinned',
        highlighted && 'mg-row-highlight',
        message._status === 'sending' && 'mg-row-sending',
        message._status === 'failed' && 'mg-row-failed',
        selected && 'mg-row-selected',
      )}
      ref={(element) => register(context.messageRefs, message.id, element)}
      data-message-id={message.id}
      data-testid="message"
      aria-selected={selecting ? selected : undefined}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onContextMenu={(event) => {
        if (!actionable || selecting) return;
        event.preventDefault();
        // A long press of a finger opens the touch sheet instead.
        if (lastPointer.current === 'touch') return;
        setMenu({ x: event.clientX, y: event.clientY });
      }}
      onPointerDown={(event) => {
        lastPointer.current = event.pointerType;
        if (!actionable || selecting || event.pointerType !== 'touch') return;
        const top = event.currentTarget.getBoundingClientRect().top;
        cancelPress();
        pressTimer.current = setTimeout(() => setSheet({ top: Number.isFinite(top) ? top : null }), LONG_PRESS_MS);
      }}
      onPointerUp={cancelPress}
      onPointerCancel={cancelPress}
      onPointerLeave={cancelPress}
      onClickCapture={(event) => {
        if (!selecting) return;
        event.preventDefault();
        event.stopPropagation();
        const last = messageSelectionState.lastSelectedId;
        if (event.shiftKey && last) selectMessageRange(last, message.id, groupIds);
        else toggleMessageSelection(message.id);
      }}
      onFocus={() => setFocused(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      {selecting ? <input type="checkbox" className="mg-select" checked={selected} readOnly tabIndex={-1} aria-label={tr`Select message`} /> : null}
      {!first ? (
        <span className="mg-gutter-time" aria-hidden="true">
          {formatTimeCompact(message.createdAt)}
        </span>
      ) : null}
      {gate ? (
        <GateBar kind={gate} messageId={message.id} onReveal={() => setRevealed((n) => n + 1)} />
      ) : (
        <div className="mg-body">
          {message.replyToId ? <ReplyReference message={message} /> : null}
          {forward ? <ForwardedHeader forward={forward} /> : null}
          {showsText(message) ? (
            <div className={cx('mg-text', isJumboEmoji(message.content ?? '') && 'mg-jumbo')} data-testid="message-text">
              <MessageContent
                content={message.content}
                mentions={message.mentions}
                onUserMention={onUserMention}
                onChannelMention={onChannelMention}
                channelResolver={context.channelResolver}
                roleResolver={context.roleResolver}
              />
              {edited ? (
                <span className="mg-edited" title={editedAt ? new Date(editedAt).toLocaleString() : tr`edited`}>
                  <Trans>(edited)</Trans>
                </span>
              ) : null}
            </div>
          ) : edited ? (
            <span className="mg-edited">
              <Trans>(edited)</Trans>
            </span>
          ) : null}
          {inviteCodes.map((code) => (
            <ServerInviteCard key={code} inviteCode={code} />
          ))}
          {showEmbeds ? (
            <div className="emb-list">
              {embeds.map((embed, index) => (
                <NsfwGate key={index} messageId={message.id} active={nsfw}>
                  <EmbedRenderer embed={embed} messageId={message.id} context={embedContext} />
                </NsfwGate>
              ))}
            </div>
          ) : null}
          {stickers.length > 0 ? (
            <NsfwGate messageId={message.id} active={nsfw}>
              <div className="mg-stickers">
                {stickers.map((sticker, index) =>
                  !sticker.url ? null : isLottieSticker(sticker) ? (
                    // No animation player ships with the client: a Lottie sticker shows as a file with its name.
                    <LottieStickerPlaceholder key={sticker.id ?? index} name={sticker.name ?? ''} size={32} className="mg-sticker-file" />
                  ) : (
                    <img key={sticker.id ?? index} src={sticker.url} alt={sticker.name ?? ''} title={sticker.name} width={160} height={160} />
                  ),
                )}
              </div>
            </NsfwGate>
          ) : null}
          <SendStatus message={message} />
          {attachments.length > 0 ? (
            <NsfwGate messageId={message.id} active={nsfw}>
              <AttachmentMosaic
                attachments={attachments}
                renderAttachment={(attachment, options) =>
                  context.renderAttachment ? (
                    context.renderAttachment(attachment, message)
                  ) : (
                    <MessageAttachment
                      attachment={typeof attachment === 'object' && attachment ? { ...attachment, _messageTimestamp: message.createdAt ?? message.timestamp } : attachment}
                      setSelectedImage={openImageViewer}
                      fill={options.fill}
                    />
                  )
                }
                onRemoveAttachment={
                  own && !context.isPreview && !message._optimistic ? (attachment) => void confirmRemoveAttachment(message, attachment as Record<string, unknown>, context) : undefined
                }
              />
            </NsfwGate>
          ) : null}
          <ThreadCard message={message} serverId={context.currentServer?.id ?? message.serverId ?? null} channelId={context.channelId} />
          <MessageReactions message={message} userId={me} onReaction={context.handleReaction} canAddReactions={context.canAddReactions && !context.isPreview} batchMap={batchMap} />
        </div>
      )}
      {active && actionable && !selecting && !isTouchLayout() ? (
        <ActionBar message={message} context={context} onMore={setMenu} onCreateThread={() => setThreadOpen(true)} />
      ) : null}
      {menu ? <MessageMenu message={message} context={context} anchor={menu} onClose={closeMenu} onOpenThread={() => setThreadOpen(true)} /> : null}
      {sheet ? <TouchActionSheet message={message} context={context} rowTop={sheet.top} onClose={closeSheet} onOpenThread={() => setThreadOpen(true)} /> : null}
      {threadOpen ? (
        <CreateThreadModal
          isOpen
          onClose={() => setThreadOpen(false)}
          messagePreview={message.content ?? ''}
          onSubmit={async (title) => {
            await startThread(message, context, title);
            setThreadOpen(false);
          }}
        />
      ) : null}
      {highlighted ? <span className="mg-sr-only">{tr`Highlighted message`}</span> : null}
    </div>
  );
}

function GroupHeader({ group }: { group: Group }) {
  const { t: tr } = useLingui();
  const context = useMessageListContext();
  const first = group.messages[0];
  const name = group.senderName?.trim() || tr`Unknown User`;
  const open = (event: MouseEvent) => group.senderId && context.showUserProfileCard(group.senderId, event);
  const tag = group.senderServerTag && group.senderServerTag !== (group.senderPrimaryTag as { name?: string } | null)?.name ? group.senderServerTag : null;
  const server = context.currentServer;
  const senderRoles =
    server && group.senderId
      ? (context.parsedServerRoles.memberRoles[group.senderId] ?? []).map((id) => context.parsedServerRoles.customRoles.find((role) => role.id === id)).filter((role) => !!role)
      : [];
  const staff = server ? { ownerId: server.ownerId, additionalAdmins: server.additional_admins } : null;
  const nameColor = staff && group.senderId ? getMemberNameColor(group.senderId, senderRoles, staff) : undefined;
  const roleBadge = staff && group.senderId ? getMemberRoleBadge(group.senderId, senderRoles, { ...staff, ownerLabel: tr`Owner`, adminLabel: tr`Admin` }) : null;
  return (
    <div className="mg-head">
      <span className="mg-head-name" style={nameColor ? { color: nameColor } : undefined} role="button" tabIndex={0} onClick={open} onKeyDown={(event) => event.key === 'Enter' && group.senderId && context.showUserProfileCard(group.senderId)}>
        {name}
      </span>
      {group.senderIsBot ? (
        <span className="mg-chip mg-chip-bot">
          <Check size={10} aria-hidden="true" /> BOT
        </span>
      ) : null}
      {roleBadge ? (
        <span className="mg-chip mg-chip-role" data-testid="role-badge" data-kind={roleBadge.kind} style={{ color: roleBadge.color }}>
          {roleBadge.label}
        </span>
      ) : null}
      {tag ? (
        <span className="mg-chip" style={group.senderServerTagColor ? { color: group.senderServerTagColor } : undefined}>
          {group.senderServerTagEmoji ? `${group.senderServerTagEmoji} ` : ''}
          {tag}
        </span>
      ) : null}
      <time className="mg-head-time" dateTime={first.createdAt} title={formatDateTime(first.createdAt)}>
        {context.formatTimestamp(first.createdAt)}
      </time>
    </div>
  );
}

function MessageGroupView({ group, highlightedMessageId = null, batchReactions = null, plateMessageId = null }: MessageGroupProps) {
  const context = useMessageListContext();
  const first = group.messages[0];
  useEffect(() => {
    if (group.senderId) requestBanStatus([group.senderId]);
  }, [group.senderId]);
  const relationships = useRelationships();
  const groupIds = group.messages.map((message) => message.id);
  const special = first ? specialRowKind(first) : null;
  if (!first) return null;
  if (special === 'call') return <CallRow message={first} recipientName={group.senderName || t`User`} />;
  if (special === 'system') return <SystemRow message={first} />;
  return (
    <div className={cx('mg-group', group.hasLargeGap && 'mg-group-gap')} data-testid="message-group">
      <div className="mg-avatar">
        <UserAvatar
          user={{ id: group.senderId, name: group.senderName, avatarUrl: group.senderAvatar ?? undefined }}
          userId={group.senderId}
          size="md"
          onClick={() => group.senderId && context.showUserProfileCard(group.senderId)}
        />
      </div>
      <div className="mg-content">
        <GroupHeader group={group} />
        {group.messages.map((message, index) => (
          <MessageRow
            key={message._tempId ?? message.id}
            message={message}
            first={index === 0}
            hasLargeGap={group.hasLargeGap}
            highlighted={message.id === highlightedMessageId}
            plate={message.id === plateMessageId}
            batchMap={batchReactions?.reactions[message.id]}
            relationships={relationships}
            groupIds={groupIds}
          />
        ))}
      </div>
    </div>
  );
}

const ROW_FIELDS = ['id', 'content', 'isEdited', '_optimistic', '_status', 'updatedAt', 'reactions', 'embeds', 'attachments', 'threadInfo', '_errorMessage', 'replySnapshot'] as const;

/** What the group's head shows: a change to any of them (a live nickname or tag) draws it again. */
const HEAD_FIELDS = [
  'senderId',
  'senderName',
  'senderAvatar',
  'senderIsBot',
  'senderServerTag',
  'senderServerTagColor',
  'senderServerTagEmoji',
  'senderPrimaryTag',
  'senderAvatarDecoration',
  'senderAvatarDecorationUrl',
  'hasLargeGap',
] as const;

/** Whether a group shows the same thing before and after (the memo's test). */
export function sameGroup(before: MessageGroupProps, after: MessageGroupProps): boolean {
  const a = before.group;
  const b = after.group;
  if (HEAD_FIELDS.some((field) => a[field] !== b[field])) return false;
  if (a.messages.length !== b.messages.length) return false;
  if (before.plateMessageId !== after.plateMessageId) return false;
  const ids = new Set(b.messages.map((message) => message.id));
  const touches = (id: string | null | undefined) => Boolean(id) && ids.has(id!);
  if (before.highlightedMessageId !== after.highlightedMessageId && (touches(before.highlightedMessageId) || touches(after.highlightedMessageId))) return false;
  for (let index = 0; index < a.messages.length; index += 1) {
    const x = a.messages[index];
    const y = b.messages[index];
    if (x === y) continue;
    if (ROW_FIELDS.some((field) => x[field] !== y[field])) return false;
    if (before.batchReactions?.reactions[y.id] !== after.batchReactions?.reactions[y.id]) return false;
  }
  for (const message of b.messages) {
    if (before.batchReactions?.reactions[message.id] !== after.batchReactions?.reactions[message.id]) return false;
  }
  return true;
}

export const MessageGroup = memo(MessageGroupView, sameGroup);
