// A one-to-one conversation at "/dm/<user>": the header, the history with its
// call entries, the friendship banner, the composer (or why sending is
// refused) and the other user's profile panel. The message list, its rows
// and the composer are the messaging pane's own.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { ArrowLeft, ChevronDown, PanelRight, Phone, Search } from 'lucide-react';
import { useNavigate, useParams } from 'react-router';
import { useSnapshot } from 'valtio';
import { useQueryClient } from '@tanstack/react-query';
import { authState, type User } from '../../core/auth/index.ts';
import { clearDmBlockedBy, dmUploadUrl, getDmBlockState, markDmBlockedBy, resolveDmUserId, resolveDmUserIdLocally, setActiveDmUserId } from '../../core/dms/index.ts';
import {
  acceptFriendRequest,
  blockUser,
  friendState,
  relationshipKeys,
  sendFriendRequest,
  useRelationshipStatusQuery,
} from '../../core/friends/index.ts';
import { logger } from '../../core/logger.ts';
import {
  fetchNewerMessages,
  fetchOlderMessages,
  forceRefreshMessages,
  jumpToMessageFetch,
  messageState,
  sendMessage,
  setActiveChannel,
  thrownErrorText,
  updateReadStatus,
  useChannelLoading,
  useChannelMessages,
} from '../../core/messages/index.ts';
import type { Message } from '../../core/records/index.ts';
import { hasWindowFocus } from '../../core/util/index.ts';
import { requestBanStatus, setBanStatus, useIsPlatformBanned } from '../../core/users/index.ts';
import { ChatInput, TypingIndicator, useFileDrop, useTypingEmitter } from '../../messaging/composer/index.ts';
import {
  FileDropOverlay,
  MessageListProvider,
  MessageLoadError,
  useIsSecondaryPane,
  VirtualMessageList,
  type ListItem,
} from '../../messaging/index.ts';
import { AvatarDecoration, primaryTagOf, useProfileCard } from '../../profileCard/index.ts';
import { conversationDragProps } from '../../splitView/dragSources.ts';
import { showErrorToast, showSuccessToast, UserAvatar } from '../../shell/ui/index.ts';
import { formatDateTime } from '../../core/util/index.ts';
import { useMediaQuery } from '../../shell/layout/useMediaQuery.ts';
import { PanelResizer } from '../../shell/layout/PanelResizer.tsx';
import { usePanel } from '../../shell/layout/panelLayoutStore.ts';
import type { SearchResultRow } from '../../core/search/index.ts';
import { MessageSearchPanel } from '../search/MessageSearchPanel.tsx';
import { useConversationPane } from '../useConversationPane.ts';
import { callEntryText } from './callTexts.ts';
import { useCallTimeline, type CallEntry } from './callTimeline.ts';
import { DirectMessageCallInterface, IncomingCallBanner, JoinCallBar } from './call/DmCallViews.tsx';
import { useCallHandlers } from './call/useCallHandlers.ts';
import { DirectMessageSidebar } from './DirectMessageSidebar.tsx';
import { useRecipientManager, type Recipient } from './useRecipientManager.ts';
import './dm.css';

const log = logger('DirectMessage');

const ACK_EVERY_MS = 60_000;
const SEARCH_LOOK_EVERY_MS = 50;
const SEARCH_LOOK_TIMES = 60;
const SENT_SOUND = '/sounds/message-sent.mp3';

/** Plays the sent sound; a failure to play is only logged. */
function playSentSound(): void {
  try {
    const audio = new Audio(SENT_SOUND);
    audio.volume = 0.5;
    void audio.play()?.catch((error: unknown) => log.warn('Audio play failed:', error));
  } catch (error) {
    log.warn('Audio play failed:', error);
  }
}

export interface DirectMessageProps {
  dmUserId?: string;
}

/** The user id a route parameter names; null while a look-up runs. */
function useResolvedUserId(param: string | undefined): string | null {
  const [resolved, setResolved] = useState<{ param: string; id: string } | null>(null);
  const local = param ? resolveDmUserIdLocally(param) : null;
  useEffect(() => {
    if (!param || local) return;
    let alive = true;
    void resolveDmUserId(param).then((id) => alive && setResolved({ param, id }));
    return () => {
      alive = false;
    };
  }, [param, local]);
  if (!param) return null;
  return local ?? (resolved?.param === param ? resolved.id : null);
}

export default function DirectMessage({ dmUserId }: DirectMessageProps) {
  const params = useParams();
  const userId = useResolvedUserId(dmUserId ?? params.dmId);
  if (!userId) {
    return (
      <div className="dm-view" data-testid="direct-message">
        <div className="dm-loading" role="status">
          <Trans>Loading...</Trans>
        </div>
      </div>
    );
  }
  return <Conversation key={userId} userId={userId} />;
}
DirectMessage.displayName = 'DirectMessage';
export { DirectMessage };

function Conversation({ userId }: { userId: string }) {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const auth = useSnapshot(authState);
  const me = auth.user?.$id || auth.user?.id || null;
  const secondary = useIsSecondaryPane();
  const wide = useMediaQuery('(min-width: 1100px)');
  const narrow = useMediaQuery('(max-width: 767.98px)');
  const { recipient, isInitialLoadComplete, error, setError } = useRecipientManager(userId);
  const statusQuery = useRelationshipStatusQuery(userId);
  const status = statusQuery.data ?? null;
  const calls = useCallHandlers(
    userId,
    me ? { id: me, name: (auth.user?.name as string | undefined) ?? null, username: (auth.user?.username as string | undefined) ?? null } : null,
    recipient ? { id: recipient.id, name: recipient.name ?? null, username: recipient.username ?? null } : null,
  );
  const friends = useSnapshot(friendState);
  // The snapshot's lists are read so that a block or unblock draws the view again.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const blockState = useMemo(() => getDmBlockState(userId), [userId, friends.blockedUsers, friends.dmBlockedBy]);
  const banned = useIsPlatformBanned(userId);
  const [profileOpen, setProfileOpen] = useState(!secondary && !narrow && !calls.isInCall);
  const [searchOpen, setSearchOpen] = useState(false);
  const [atBottom, setAtBottom] = useState(true);

  // A call in the conversation takes the profile panel's room; the user may open it again.
  const [panelSawCall, setPanelSawCall] = useState(calls.isInCall);
  if (calls.isInCall !== panelSawCall) {
    setPanelSawCall(calls.isInCall);
    if (calls.isInCall) setProfileOpen(false);
  }

  // The open conversation of the main pane.
  useEffect(() => {
    if (secondary) return;
    setActiveDmUserId(userId);
    return () => setActiveDmUserId(null);
  }, [userId, secondary]);

  // Who blocked whom, and the platform ban of the other user.
  useEffect(() => {
    if (!status) return;
    if (status === 'blocked_by') markDmBlockedBy(userId);
    else clearDmBlockedBy(userId);
  }, [status, userId]);
  useEffect(() => {
    if (!recipient) return;
    if (typeof recipient.isBanned === 'boolean') setBanStatus(userId, recipient.isBanned);
    else requestBanStatus([userId]);
  }, [recipient, userId]);

  const messages = useChannelMessages(userId) as Message[];
  const loading = useChannelLoading(userId);

  // Read acknowledgement while the conversation stays open and its newest message changes.
  const newestId = messages.length ? messages[messages.length - 1].id : null;
  const newestRef = useRef(newestId);
  useEffect(() => {
    newestRef.current = newestId;
  }, [newestId]);
  useEffect(() => {
    const timer = setInterval(() => {
      if (document.visibilityState !== 'visible' || !hasWindowFocus()) return;
      const last = messageState._lastAckedDm[userId]?.messageId;
      if (!newestRef.current || newestRef.current === last) return;
      updateReadStatus(userId).catch((failure: unknown) => log.error('Error marking messages as read:', failure));
    }, ACK_EVERY_MS);
    return () => clearInterval(timer);
  }, [userId]);

  // --- sending -------------------------------------------------------------------------
  const senderName = () => auth.user?.name || auth.user?.username || '';
  const handleResult = (result: Awaited<ReturnType<typeof sendMessage>>) => {
    if (result.type === 'dm_privacy_blocked') {
      showErrorToast(result.error || t`This user's privacy settings don't allow direct messages from you.`);
    } else if (result.type === 'blocked_by_receiver') {
      markDmBlockedBy(userId);
    }
    if (result.success) playSentSound();
  };
  // The list's and the composer's wiring; reactions of the first 25 messages once, then of each loaded page.
  const pane = useConversationPane({
    conversationId: userId,
    user: auth.user as User | null,
    uploadUrl: dmUploadUrl(userId),
    request: (content) => ({ content, receiverId: userId, isDirect: true, senderId: me ?? undefined, senderName: senderName(), timestamp: new Date().toISOString() }),
    onResult: handleResult,
    endEditAfterSend: true,
    texts: {
      uploadFailed: [t`Upload Failed`, t`Failed to upload file. Please try again.`],
      sendFailed: () => [t`Message Send Failed`, t`Failed to send message. Please try again.`],
      editFailed: [t`Edit Failed`, t`Failed to edit message. Please try again.`],
      confirmDelete: [t`Delete Message?`, t`Are you sure you want to delete this message?`, t`Delete`],
      deleteFailed: (reason) => [t`Delete failed`, reason || t`Couldn't delete that message.`],
    },
    firstReactions: 25,
    ready: loading.ready,
    jumpReady: isInitialLoadComplete && loading.ready,
    secondary,
    isDM: true,
  });
  const { paneRoot, scrollToBottomRef, batch, highlightedId, scrollToMessage, operations } = pane;
  const { requestMultipleReactions } = batch;

  const onLoadOlder = useCallback(() => {
    const buffer = messageState.channels[userId];
    if (!buffer?.ready || !buffer.hasMoreBefore || buffer.isLoadingOlder) return;
    return fetchOlderMessages(userId)
      .then(() => requestMultipleReactions(messageState.channels[userId]?.messages.slice(0, 30).map((message) => message.id) ?? []))
      .catch((failure: unknown) => log.error('Error loading more messages:', failure));
  }, [userId, requestMultipleReactions]);
  const onLoadNewer = useCallback(() => {
    const buffer = messageState.channels[userId];
    if (!buffer?.hasMoreAfter || buffer.isLoadingNewer) return;
    return fetchNewerMessages(userId)
      .then(() => requestMultipleReactions(messageState.channels[userId]?.messages.slice(-30).map((message) => message.id) ?? []))
      .catch((failure: unknown) => log.error('Error loading newer messages:', failure));
  }, [userId, requestMultipleReactions]);

  // A chosen search result: the history around it is loaded, then the message is looked for until it is drawn.
  const openSearchResult = useCallback(
    async (row: SearchResultRow) => {
      setSearchOpen(false);
      try {
        await jumpToMessageFetch(userId, row.id, true);
        requestMultipleReactions(messageState.channels[userId]?.messages.map((message) => message.id) ?? []);
        for (let tries = 0; tries < SEARCH_LOOK_TIMES; tries += 1) {
          if (scrollToMessage(row.id)) return;
          await new Promise((resolve) => setTimeout(resolve, SEARCH_LOOK_EVERY_MS));
        }
      } catch (failure) {
        log.error('Error jumping to message:', failure);
        showErrorToast(t`Couldn't load that message. Try again.`);
      }
    },
    [userId, requestMultipleReactions, scrollToMessage],
  );

  // --- the history -------------------------------------------------------------------
  const timeline = useCallTimeline(userId, messages, me, loading.ready).processedMessageGroups;
  const items = useMemo<ListItem[]>(() => {
    const list: ListItem[] = [{ type: 'load-more', key: 'load-more-trigger' }];
    if (timeline.length > 0) list.push({ type: 'start', key: 'conversation-start' });
    list.push(...timeline);
    if (loading.hasNewer) list.push({ type: 'load-more-newer', key: 'load-more-newer-trigger' });
    return list;
  }, [timeline, loading.hasNewer]);

  const recipientName = recipient?.name ?? null;
  const renderCustomItem = useCallback(
    (item: ListItem): ReactNode => {
      if (item.type === 'start') return <ConversationStart recipient={recipient} />;
      if (item.type === 'call') return <CallEntryRow call={(item as unknown as { call: CallEntry }).call} name={recipientName} />;
      return null;
    },
    [recipient, recipientName],
  );

  const typing = useTypingEmitter(userId, true, userId, null);

  // --- the profile card and profile navigation -------------------------------------
  const openProfile = useCallback(
    (id: string, username?: string | null) => {
      const name = username || (id === recipient?.id ? recipient?.username : undefined) || authState.userCache.get(id)?.username;
      navigate(`/profile/${encodeURIComponent(name || id)}`);
    },
    [navigate, recipient],
  );
  const card = useProfileCard({
    currentServer: null,
    onMessageClick: (id) => {
      if (id !== me && id !== userId) navigate(`/dm/${encodeURIComponent(id)}`);
    },
    onViewProfile: (user) => openProfile(user.id, user.username),
  });

  // --- relationship ----------------------------------------------------------------------
  const refreshStatus = () => void queryClient.invalidateQueries({ queryKey: relationshipKeys.status(userId) });

  // --- the pane ----------------------------------------------------------------------------
  const drop = useFileDrop(paneRoot);
  const jumpToPresent = () => {
    const buffer = messageState.channels[userId];
    if (buffer) buffer.gapCount = 0;
    void forceRefreshMessages(userId, true);
    setTimeout(() => scrollToBottomRef.current?.(), 100);
  };

  if (error && isInitialLoadComplete === false && !recipient && !loading.ready && !loading.isLoading) {
    return (
      <div className="dm-view" data-testid="direct-message">
        <MessageLoadError
          error={error}
          retry={() => {
            setError(null);
            setActiveChannel(userId, true);
          }}
        />
      </div>
    );
  }

  const label = recipient?.name || tr`this user`;
  const showBanner = !!status && status !== 'friends' && status !== 'self' && !blockState && status !== 'blocked' && status !== 'blocked_by' && !recipient?.isBot;
  const gapCount = messageState.channels[userId]?.gapCount ?? 0;

  let footer: ReactNode;
  if (banned) {
    footer = (
      <div className="dm-blocked" data-testid="dm-blocked-footer">
        <Trans>This account was banned from Velmor. You can't send it messages.</Trans>
      </div>
    );
  } else if (blockState) {
    footer = (
      <div className="dm-blocked" data-testid="dm-blocked-footer">
        {blockState === 'blocked_by_them' ? (
          <Trans>You can't send messages to this user — they have blocked you.</Trans>
        ) : (
          <Trans>You have blocked this user. Unblock them to send messages.</Trans>
        )}
      </div>
    );
  } else {
    footer = (
      <>
        <ChatInput
          {...pane.composer}
          droppedFiles={drop.droppedFiles}
          setDroppedFiles={drop.setDroppedFiles}
          currentChannel={{ id: userId, name: recipient?.name || tr`Direct Message`, type: 'dm', serverId: null }}
          recipientId={userId}
          draftKey={userId}
          onTypingStart={typing.sendTyping}
          onTypingStop={typing.stopTyping}
        />
        <div className="chan-typing">
          <TypingIndicator typingUsers={typing.typingUsers.map((entry) => ({ ...entry, userName: recipient?.name ?? entry.userName }))} />
        </div>
      </>
    );
  }

  return (
    <div className="dm-view" data-testid="direct-message" data-user-id={userId} ref={paneRoot}>
      <DirectMessageHeader
        recipient={recipient}
        narrow={narrow}
        wide={wide}
        profileOpen={profileOpen}
        onToggleProfile={() => setProfileOpen((open) => !open)}
        searchOpen={searchOpen}
        onToggleSearch={() => setSearchOpen((open) => !open)}
        onOpenProfile={() => (narrow ? setProfileOpen(true) : openProfile(userId, recipient?.username))}
        onStartCall={status === 'friends' && !calls.isInCall ? () => void calls.handleStartVideoCall() : null}
      />
      <div className="dm-row">
        <div className="dm-main">
          {calls.isIncoming ? (
            <IncomingCallBanner
              caller={recipient ? { id: recipient.id, name: recipient.name ?? null, avatarUrl: recipient.avatarUrl ?? null } : null}
              onAccept={() => void calls.handleAcceptCall()}
              onDecline={() => void calls.handleDeclineCall()}
            />
          ) : null}
          {calls.isJoinable ? <JoinCallBar onJoin={() => void calls.handleJoinCall()} /> : null}
          <DirectMessageCallInterface
            callExistsAndOngoing={calls.callExistsAndOngoing}
            variant={calls.variant}
            recipient={recipient ? { id: recipient.id, name: recipient.name ?? null, avatarUrl: recipient.avatarUrl ?? null } : null}
            dmId={userId}
            activeDMCallId={calls.callId}
            handleLeaveCall={() => void calls.handleLeaveCall()}
          />
          <section className="dm-history" aria-label={tr`Message history`} data-edit-region="chat">
            <MessageListProvider
              user={auth.user as User | null}
              channelId={userId}
              isDM
              currentServer={null}
              formatTimestamp={(time) => formatDateTime(time)}
              scrollToMessage={pane.jumpToMessage}
              showUserProfileCard={card.show}
              handleReplyClick={pane.onReply}
              handleEditClick={pane.onEdit}
              handleDeleteMessage={pane.onDelete}
              handleReaction={operations.handleReaction}
            >
              <VirtualMessageList
                items={items}
                isLoadingOlder={loading.isLoadingOlder}
                isLoadingNewer={loading.isLoadingNewer}
                hasMore={loading.hasMore}
                hasNewer={loading.hasNewer}
                readyToLoad={loading.ready}
                onLoadOlder={onLoadOlder}
                onLoadNewer={onLoadNewer}
                onAtBottomChange={setAtBottom}
                highlightedMessageId={highlightedId}
                batchReactions={batch}
                scrollToBottomRef={scrollToBottomRef}
                renderCustomItem={renderCustomItem}
              />
            </MessageListProvider>
            {loading.ready && timeline.length === 0 ? <EmptyConversation recipient={recipient} /> : null}
            {loading.hasNewer && !loading.isLoadingNewer ? (
              <div className="chan-bar chan-bar--older">
                <span>
                  {gapCount > 0 ? (
                    <Trans>
                      {gapCount} {gapCount === 1 ? <Trans>new message</Trans> : <Trans>new messages</Trans>}
                    </Trans>
                  ) : (
                    <Trans>You're viewing older messages</Trans>
                  )}
                </span>
                <button type="button" className="chan-bar__button" onClick={jumpToPresent}>
                  <Trans>Jump to present</Trans>
                </button>
              </div>
            ) : null}
            {!atBottom ? (
              <button type="button" className="dm-to-bottom" aria-label={tr`Scroll to bottom`} onClick={() => scrollToBottomRef.current?.()}>
                <ChevronDown size={18} aria-hidden="true" />
              </button>
            ) : null}
            <FileDropOverlay visible={drop.isDraggingOver} />
          </section>
          {showBanner && recipient ? (
            <FriendshipBanner status={status!} recipient={recipient} label={label} onChanged={refreshStatus} />
          ) : null}
          <footer className="chan-footer dm-footer">{footer}</footer>
        </div>
        {searchOpen ? (
          <SearchPanelColumn>
            <MessageSearchPanel isOpen onClose={() => setSearchOpen(false)} dmUserId={userId} onResultClick={(row) => void openSearchResult(row)} />
          </SearchPanelColumn>
        ) : profileOpen && wide ? (
          <DirectMessageSidebar userId={userId} recipient={recipient} status={status} blockState={blockState} onChanged={refreshStatus} />
        ) : profileOpen && narrow ? (
          <DirectMessageSidebar userId={userId} recipient={recipient} status={status} blockState={blockState} onChanged={refreshStatus} overlay onClose={() => setProfileOpen(false)} />
        ) : null}
      </div>
      {card.element}
    </div>
  );
}

// --- parts ------------------------------------------------------------------------------

function SearchPanelColumn({ children }: { children: ReactNode }) {
  const { width } = usePanel('searchPanel');
  return (
    <>
      <PanelResizer panel="searchPanel" panelSide="right" />
      <aside className="dm-search" data-panel="searchPanel" style={{ width }}>
        {children}
      </aside>
    </>
  );
}

function DirectMessageHeader({
  recipient,
  narrow,
  wide,
  profileOpen,
  onToggleProfile,
  onOpenProfile,
  searchOpen,
  onToggleSearch,
  onStartCall,
}: {
  recipient: Recipient | null;
  narrow: boolean;
  wide: boolean;
  profileOpen: boolean;
  onToggleProfile: () => void;
  onOpenProfile: () => void;
  searchOpen: boolean;
  onToggleSearch: () => void;
  /** Starts a video call; null while one is not possible (not friends, or already in a call). */
  onStartCall: (() => void) | null;
}) {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const name = recipient?.name ?? null;
  const username = recipient?.username;
  return (
    <header className="dm-header" data-edit-region="header">
      {narrow ? (
        <button type="button" className="dm-icon-button" aria-label={tr`Go back`} onClick={() => navigate('/dashboard')}>
          <ArrowLeft size={20} aria-hidden="true" />
        </button>
      ) : null}
      <div className="dm-header__who" data-testid="dm-header-who" {...(recipient ? conversationDragProps(recipient.id, name ? `@${name}` : null) : {})}>
        {recipient ? (
          <span className="dm-header__avatar">
            <UserAvatar user={recipient} userId={recipient.id} size="sm" showStatus onClick={onOpenProfile} />
            <AvatarDecoration url={recipient.avatarDecorationUrl} size={40} />
          </span>
        ) : null}
        <button type="button" className="dm-header__name" title={tr`View profile`} onClick={onOpenProfile} data-testid="dm-header-name">
          {name ?? <Trans>Loading...</Trans>}
        </button>
      </div>
      {username && name && username.toLowerCase() !== name.toLowerCase() ? <span className="dm-header__username">@{username}</span> : null}
      {recipient ? <HeaderBadges recipient={recipient} /> : null}
      {recipient ? <StatusBadge recipient={recipient} /> : null}
      <span className="dm-header__spacer" />
      {!narrow ? (
        <button type="button" className="dm-icon-button" aria-label={tr`Search Messages`} title={tr`Search Messages`} onClick={onToggleSearch} aria-pressed={searchOpen}>
          <Search size={20} aria-hidden="true" />
        </button>
      ) : null}
      {onStartCall ? (
        <button type="button" className="dm-icon-button" aria-label={tr`Start Call`} title={tr`Start Call`} onClick={onStartCall} data-testid="dm-start-call">
          <Phone size={20} aria-hidden="true" />
        </button>
      ) : null}
      {wide ? (
        <button type="button" className="dm-icon-button" aria-label={profileOpen ? tr`Hide User Info` : tr`Show User Info`} title={profileOpen ? tr`Hide User Info` : tr`Show User Info`} onClick={onToggleProfile} aria-pressed={profileOpen}>
          <PanelRight size={20} aria-hidden="true" />
        </button>
      ) : null}
    </header>
  );
}
DirectMessageHeader.displayName = 'DirectMessageHeader';

/** The recipient's primary tag and badges beside the name. */
function HeaderBadges({ recipient }: { recipient: Recipient }) {
  const tag = primaryTagOf(recipient.primaryTag);
  if (!tag && !recipient.isBot) return null;
  return (
    <span className="dm-header__badges" data-testid="dm-header-badges">
      {tag ? (
        <span className="dm-chip" style={tag.color ? { color: tag.color } : undefined} data-testid="dm-primary-tag">
          {tag.emoji ? `${tag.emoji} ` : ''}
          {tag.name}
        </span>
      ) : null}
      {recipient.isBot ? <span className="dm-chip dm-chip--bot">BOT</span> : null}
    </span>
  );
}

function StatusBadge({ recipient }: { recipient: Recipient }) {
  const status = recipient.status;
  const label =
    recipient.statusText ||
    (status === 'online' ? t`Online` : status === 'idle' ? t`Idle` : status === 'dnd' ? t`Do Not Disturb` : t`Offline`);
  return (
    <span className="dm-status" data-status={status}>
      <span className={`dm-status__dot dm-status__dot--${status}`} aria-hidden="true" />
      {recipient.statusEmoji ? <span aria-hidden="true">{recipient.statusEmoji}</span> : null}
      <span>{label}</span>
    </span>
  );
}
StatusBadge.displayName = 'StatusBadge';

function ConversationStart({ recipient }: { recipient: Recipient | null }) {
  const name = recipient?.name || t`this user`;
  return (
    <div className="dm-start" data-testid="conversation-start">
      {recipient ? <UserAvatar user={recipient} userId={recipient.id} size="lg" /> : null}
      <h2 className="dm-start__name">{recipient?.name}</h2>
      <p>
        <Trans>
          This is the beginning of your direct message history with <strong>{name}</strong>.
        </Trans>
      </p>
    </div>
  );
}
ConversationStart.displayName = 'ConversationStart';

function EmptyConversation({ recipient }: { recipient: Recipient | null }) {
  return (
    <div className="dm-empty">
      <ConversationStart recipient={recipient} />
    </div>
  );
}
EmptyConversation.displayName = 'EmptyConversation';

function CallEntryRow({ call, name }: { call: CallEntry; name: string | null }) {
  const missed = call.status === 'missed_incoming' || (call.status === 'missed' && !call.isOutgoing);
  return (
    <div className={missed ? 'mg-special mg-special-alert' : 'mg-special'} data-testid="call-entry">
      <Phone size={16} aria-hidden="true" />
      <span>{callEntryText(call, name)}</span>
      <time className="mg-special-time" dateTime={call.createdAt}>
        {formatDateTime(call.createdAt)}
      </time>
    </div>
  );
}

function FriendshipBanner({ status, recipient, label, onChanged }: { status: string; recipient: Recipient; label: string; onChanged: () => void }) {
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<{ success: boolean; error?: string }>, done: string, failed: string) => {
    setBusy(true);
    try {
      const result = await action();
      if (result.success) showSuccessToast(done);
      else showErrorToast(result.error || failed);
    } catch (failure) {
      showErrorToast(thrownErrorText(failure) ?? failed);
    } finally {
      setBusy(false);
      onChanged();
    }
  };
  const block = (
    <button type="button" className="dm-banner__button" disabled={busy} onClick={() => void run(() => blockUser(recipient.id), t`User blocked`, t`Failed to block user`)}>
      <Trans>Block</Trans>
    </button>
  );
  let body: ReactNode;
  if (status === 'sent') {
    body = (
      <>
        <span>
          <Trans>
            Friend request sent to <strong>{label}</strong>.
          </Trans>
        </span>
        <button type="button" className="dm-banner__button" disabled>
          <Trans>Pending</Trans>
        </button>
      </>
    );
  } else if (status === 'pending') {
    body = (
      <>
        <span>
          <Trans>
            <strong>{label}</strong> wants to be your friend.
          </Trans>
        </span>
        <button type="button" className="dm-banner__button dm-banner__button--primary" disabled={busy} onClick={() => void run(() => acceptFriendRequest(recipient.id), t`Friend added`, t`Failed to accept request`)}>
          <Trans>Accept</Trans>
        </button>
        {block}
      </>
    );
  } else {
    body = (
      <>
        <span>
          <Trans>
            <strong>{label}</strong> is not on your friend list.
          </Trans>
        </span>
        <button
          type="button"
          className="dm-banner__button dm-banner__button--primary"
          disabled={busy}
          onClick={() =>
            void run(
              () => sendFriendRequest(recipient.id, '', { name: recipient.name, username: recipient.username ?? '', avatarUrl: recipient.avatarUrl ?? '' }),
              t`Friend request sent`,
              t`Failed to send request`,
            )
          }
        >
          <Trans>Add Friend</Trans>
        </button>
        {block}
      </>
    );
  }
  return (
    <div className="dm-banner" data-testid="friendship-banner">
      {body}
    </div>
  );
}
