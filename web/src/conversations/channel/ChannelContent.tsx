// The pane of one server channel: the header, the gate of restricted
// channels, the message list with its unread and older-messages bars, and the
// composer (or the join bar of a preview). It owns the channel's send path:
// uploads first, then the message; slow mode; and the failure notices.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Lock } from 'lucide-react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { useSnapshot } from 'valtio';
import { authState, type User } from '../../core/auth/index.ts';
import {
  fetchNewerMessages,
  fetchOlderMessages,
  fetchPins,
  forceRefreshMessages,
  isMessagePinned,
  pinMessage,
  pinState,
  unpinMessage,
  markViewing,
  messageState,
  prefetchOlderToBuffer,
  sendMessage,
  setActiveChannel,
  useChannelLoading,
  useChannelMessages,
  thrownErrorText,
} from '../../core/messages/index.ts';
import { PERMISSIONS, useHasPermission } from '../../core/permissions/index.ts';
import type { Channel, Message, Server } from '../../core/records/index.ts';
import { joinServerByInvite, serverStoreState } from '../../core/servers/index.ts';
import { captureUnreadEntryMarker, flushChannelAck, markChannelAsRead, unreadEntryMarkers } from '../../core/unread/index.ts';
import { formatTime } from '../../core/util/index.ts';
import { ChatInput, TypingIndicator, useFileDrop, useTypingEmitter } from '../../messaging/composer/index.ts';
import { FileDropOverlay } from '../../messaging/index.ts';
import { releaseManualUnread } from '../../core/messageOps/index.ts';
import { SelectionBar } from './SelectionBar.tsx';
import { channelUploadUrl } from '../../messaging/upload/index.ts';
import { buttonPrimary, buttonSecondary, showError, showErrorToast, showSuccessToast } from '../../shell/ui/index.ts';
import { dmPath } from '../../core/dms/index.ts';
import { useProfileCard } from '../../profileCard/index.ts';
import { ChannelGate, needsGate, useAcceptedChannels } from './ChannelGate.tsx';
import { ChannelHeader, ChannelRenderer } from './ChannelHeader.tsx';
import { ForwardMessageModal } from './ForwardMessageModal.tsx';
import { ReportModal, type ReportTarget } from './ReportModal.tsx';
import { buildListItems, firstUnreadId, type UnreadMarker } from './listItems.ts';
import { MessageList, useIsSecondaryPane } from './messageList.tsx';
import { PinnedMessagesPanel } from './PinnedMessagesPanel.tsx';
import { sendFailureNotice } from './sendResults.ts';
import { useServerPreviewMode } from './previewMode.ts';
import { useSlowmodeCountdown } from './slowmode.ts';
import { useConversationPane } from '../useConversationPane.ts';
import './channel.css';

const NO_PINS: ReadonlySet<string> = new Set();

export interface ChannelContentProps {
  channel?: Channel | null;
  serverName?: string;
  onToggleMemberList?: () => void;
  membersSlot?: ReactNode;
  isMobile?: boolean;
  onMobileBack?: () => void;
  onToggleSearch?: () => void;
  showSearch?: boolean;
  showMemberList?: boolean;
  onToggleThreads?: () => void;
  showThreads?: boolean;
}

/** The window globals of the member list's open state, made once by the first view. */
function ensureMemberListGlobals(): void {
  const host = window as unknown as { memberListState?: { isOpen: boolean }; toggleMemberList?: () => void };
  if (host.memberListState) return;
  host.memberListState = { isOpen: false };
  host.toggleMemberList ??= () => {
    host.memberListState!.isOpen = !host.memberListState!.isOpen;
    document.dispatchEvent(new CustomEvent('member-list-state-changed', { detail: { isOpen: host.memberListState!.isOpen } }));
  };
}

const errorText = thrownErrorText;

export function ChannelContent(props: ChannelContentProps) {
  const params = useParams();
  const { servers, serverChannels, myMemberData } = useSnapshot(serverStoreState);
  const routeServerId = params.serverId ?? null;
  const channel =
    (props.channel as Channel | null | undefined) ??
    ((routeServerId && params.channelId ? (serverChannels[routeServerId] ?? []).find((item) => item.id === params.channelId) : null) as Channel | null) ??
    null;
  const serverId = channel?.serverId || routeServerId;
  const server = servers.find((item) => item.id === serverId) ?? null;
  const renderKey = channel ? `channel-${channel.id}-${channel.type}` : 'no-channel';
  useEffect(() => ensureMemberListGlobals(), []);

  return (
    <div className="chan-pane" data-testid="channel-content" data-channel-id={channel?.id}>
      {channel && channel.type !== 'text' && channel.type !== 'announcement' ? (
        <ChannelHeader channel={channel} serverName={props.serverName ?? server?.name ?? ''} isMobile={props.isMobile} onMobileBack={props.onMobileBack} />
      ) : null}
      <ChannelRenderer channel={channel} renderKey={renderKey}>
        {channel && serverId ? (
          <TextChannelPane key={channel.id} {...props} channel={channel} serverId={serverId} serverName={props.serverName || server?.name || ''} myNickname={myMemberData[serverId]?.nickname ?? null} />
        ) : null}
      </ChannelRenderer>
    </div>
  );
}
ChannelContent.displayName = 'ChannelContent';

interface TextPaneProps extends ChannelContentProps {
  channel: Channel;
  serverId: string;
  serverName: string;
  myNickname: string | null;
}

function TextChannelPane({
  channel,
  serverId,
  serverName,
  myNickname,
  membersSlot,
  onToggleMemberList,
  showMemberList,
  isMobile,
  onMobileBack,
  onToggleSearch,
  showSearch,
  onToggleThreads,
  showThreads,
}: TextPaneProps) {
  const { t: tr } = useLingui();
  const channelId = channel.id;
  const auth = useSnapshot(authState);
  const userId = auth.user?.id ?? null;
  const { servers } = useSnapshot(serverStoreState);
  const server = servers.find((item) => item.id === serverId) ?? null;
  const secondary = useIsSecondaryPane();
  const location = useLocation();
  const navigate = useNavigate();

  // --- opening the channel -------------------------------------------------------------
  // The pane is keyed by the channel: its state starts afresh for each one.
  const [marker, setMarker] = useState<UnreadMarker | null>(() => {
    captureUnreadEntryMarker(channelId);
    const entry = unreadEntryMarkers[channelId];
    return entry && entry.count > 0 ? { ...entry } : null;
  });
  const [viewingOlder, setViewingOlder] = useState(false);
  const [retryToken, setRetryToken] = useState(0);
  const [showPins, setShowPins] = useState(false);

  useEffect(() => {
    setActiveChannel(channelId, false);
    const release = markViewing(channelId, false);
    return () => {
      release();
      flushChannelAck(channelId);
    };
  }, [channelId, retryToken]);

  useEffect(() => {
    void fetchPins(channelId);
  }, [channelId]);

  const messages = useChannelMessages(channelId) as Message[];
  const loading = useChannelLoading(channelId);

  useEffect(() => {
    if (!loading.ready || !loading.hasMore) return;
    const timer = setTimeout(() => void prefetchOlderToBuffer(channelId), 2000);
    return () => clearTimeout(timer);
  }, [channelId, loading.ready, loading.hasMore]);

  // --- slow mode and sending -----------------------------------------------------------
  const bypass = useHasPermission(serverId, PERMISSIONS.BYPASS_SLOWMODE, channelId);
  const slowmode = useSlowmodeCountdown(channelId, channel.slowModeSeconds ?? 0, bypass.isLoading || bypass.can);
  const senderName = () => myNickname || auth.user?.name || auth.user?.username || '';
  const handleResult = (result: Awaited<ReturnType<typeof sendMessage>>) => {
    if (result.success) {
      slowmode.recordSend();
      return;
    }
    if (result.type === 'slowmode_active') {
      slowmode.syncFromServer(typeof result.retryAfter === 'number' ? result.retryAfter : 5);
      return;
    }
    const notice = sendFailureNotice(result);
    if (notice) void showError(notice.title, notice.text);
  };
  // The list's and the composer's wiring; reactions of the first 60 messages, once per opening, when the history is in.
  const pane = useConversationPane({
    conversationId: channelId,
    user: auth.user as User | null,
    uploadUrl: channelUploadUrl(serverId, channelId),
    request: (content, kind) => ({
      content,
      channelId,
      serverId,
      senderId: userId ?? undefined,
      senderName: kind === 'text' ? (auth.user?.name ?? senderName()) : senderName(),
      timestamp: new Date().toISOString(),
    }),
    onResult: handleResult,
    onCompose: () => setMarker(null),
    beforeTextSend: () => {
      try {
        localStorage.setItem('currentChannelId', channelId);
      } catch {
        // Only a hint for the next start.
      }
    },
    texts: {
      uploadFailed: [t`Upload failed`, t`Couldn't upload your file. Check your connection and try again.`],
      sendFailed: (error) => [t`Message not sent`, errorText(error) ?? t`Couldn't send your message. Please try again.`],
      editFailed: [t`Edit failed`, t`Couldn't edit your message. Try again.`],
      confirmDelete: [t`Delete Message`, t`Are you sure you want to delete this message? This action cannot be undone.`, t`Delete`],
      deleteFailed: () => [t`Delete failed`, t`Couldn't delete message. Try again.`],
    },
    firstReactions: 60,
    ready: loading.ready,
    jumpReady: loading.ready,
    secondary,
  });
  const { paneRoot, scrollToBottomRef, scrollToBottom, batch, highlightedId, operations } = pane;
  const { requestMultipleReactions } = batch;

  // --- paging --------------------------------------------------------------------------
  const pagingOlder = useRef<Promise<unknown> | null>(null);
  const onLoadOlder = useCallback(() => {
    if (pagingOlder.current) return pagingOlder.current;
    const buffer = messageState.channels[channelId];
    if (!buffer?.ready || !buffer.hasMoreBefore) return;
    const request = fetchOlderMessages(channelId)
      .then((result) => {
        const loaded = (result as { messages?: Message[] }).messages;
        if (loaded?.length) requestMultipleReactions(loaded.map((message) => message.id));
      })
      .finally(() => {
        pagingOlder.current = null;
      });
    pagingOlder.current = request;
    return request;
  }, [channelId, requestMultipleReactions]);
  const onLoadNewer = useCallback(() => {
    const buffer = messageState.channels[channelId];
    if (buffer?.hasMoreAfter && !buffer.isLoadingNewer) return fetchNewerMessages(channelId);
  }, [channelId]);

  // New messages while the user reads older ones show the bar too.
  const lastCount = useRef(messages.length);
  const atBottom = useRef(true);
  useEffect(() => {
    if (loading.ready && !loading.isLoadingOlder && messages.length > lastCount.current && !atBottom.current) setViewingOlder(true);
    lastCount.current = messages.length;
  }, [messages.length, loading.ready, loading.isLoadingOlder]);
  const onAtBottomChange = useCallback(
    (bottom: boolean) => {
      atBottom.current = bottom;
      setViewingOlder(!bottom);
      if (bottom) setMarker(null);
    },
    [],
  );
  const jumpToPresent = () => {
    if (loading.hasNewer) {
      const buffer = messageState.channels[channelId];
      if (buffer) buffer.gapCount = 0;
      void forceRefreshMessages(channelId, false);
    }
    setViewingOlder(false);
    scrollToBottom();
  };

  const items = useMemo(() => buildListItems(messages, marker, loading.hasNewer), [messages, marker, loading.hasNewer]);
  const unreadFirst = marker ? messages.find((message) => message.id === firstUnreadId(messages, marker)) : undefined;

  const manage = useHasPermission(serverId, PERMISSIONS.MANAGE_CHANNELS, channelId);
  const manageMessages = useHasPermission(serverId, PERMISSIONS.MANAGE_MESSAGES, channelId);
  const pinRight = useHasPermission(serverId, PERMISSIONS.PIN_MESSAGES, channelId);
  // A channel marked unread by hand may be read again once the user leaves it.
  useEffect(() => () => releaseManualUnread(channelId), [channelId]);
  const typing = useTypingEmitter(channelId, false, null, serverId);

  const onPin = async (message: Message) => {
    try {
      if (isMessagePinned(channelId, message.id)) await unpinMessage(channelId, message.id, serverId);
      else await pinMessage(channelId, message.id, serverId);
    } catch {
      void showError(t`Pin failed`, t`Couldn't update pin. Try again.`);
    }
  };

  const { pinnedMessageIds } = useSnapshot(pinState);
  // Reports and forwards open one dialog each; a new request replaces the old one.
  const [reporting, setReporting] = useState<{ type: 'message' | 'user'; target: ReportTarget } | null>(null);
  const [forwarding, setForwarding] = useState<Message | null>(null);
  const card = useProfileCard({
    currentServer: server as Server | null,
    onMessageClick: (id) => navigate(dmPath({ id, username: authState.userCache.get(id)?.username })),
    onReport: (person) => setReporting({ type: 'user', target: { userId: person.id, name: person.name, username: person.username } }),
  });

  // --- preview -------------------------------------------------------------------------
  const { isPreview, isForcedPreview } = useServerPreviewMode(serverId);
  const query = new URLSearchParams(location.search);
  const [joining, setJoining] = useState(false);
  const join = async () => {
    setJoining(true);
    const answer = await joinServerByInvite(serverId, true);
    setJoining(false);
    if (!answer.success) {
      showErrorToast(answer.error || tr`Couldn't join. Try again.`);
      return;
    }
    showSuccessToast(tr`Joined!`);
    navigate(`/servers/${serverId}`, { replace: true });
  };

  // --- the pane ------------------------------------------------------------------------
  const dropZone = useRef<HTMLDivElement>(null);
  const drop = useFileDrop(dropZone);
  const accepted = useAcceptedChannels();
  const gated = needsGate(channel, server, userId, accepted);
  const failed = !!loading.fetchError && messages.length === 0 && !loading.isLoading;

  let body: ReactNode;
  if (failed) {
    const denied = /permission|403|orbidden/.test(loading.fetchError ?? '');
    body = (
      <div className="chan-failed" role="alert">
        {denied ? <Lock size={28} aria-hidden="true" /> : null}
        <p>{denied ? <Trans>You don't have permission to view this channel.</Trans> : <Trans>Messages failed to load.</Trans>}</p>
        <button type="button" className={buttonSecondary} onClick={() => setRetryToken((token) => token + 1)}>
          <Trans>Try again</Trans>
        </button>
      </div>
    );
  } else if (gated) {
    body = <ChannelGate channel={channel} />;
  } else {
    const unreadCount = marker?.count ?? 0;
    body = (
      <div className="chan-main">
        <div className="chan-messages" ref={dropZone}>
          {marker && unreadFirst ? (
            <div className="chan-bar chan-bar--unread" data-testid="unread-bar">
              <span>
                {unreadCount === 1 ? (
                  <Trans>
                    {unreadCount} new message since {formatTime(unreadFirst.createdAt)}
                  </Trans>
                ) : (
                  <Trans>
                    {unreadCount} new messages since {formatTime(unreadFirst.createdAt)}
                  </Trans>
                )}
              </span>
              <button
                type="button"
                className="chan-bar__button"
                onClick={() => {
                  void markChannelAsRead(channelId);
                  setMarker(null);
                }}
              >
                <Trans>Mark As Read</Trans>
              </button>
            </div>
          ) : null}
          <MessageList
            user={auth.user as User | null}
            channelId={channelId}
            server={server as Server | null}
            items={items}
            highlightedId={highlightedId}
            loading={loading}
            onLoadOlder={onLoadOlder}
            onLoadNewer={onLoadNewer}
            onAtBottomChange={onAtBottomChange}
            scrollToBottomRef={scrollToBottomRef}
            batchReactions={batch}
            canManageMessages={!manageMessages.isLoading && manageMessages.can}
            canPinMessages={!pinRight.isLoading && pinRight.can}
            canCreateThreads={!manage.isLoading && manage.can}
            emojiPickerMessageId={operations.activeEmojiPickerMessageId}
            onCloseEmojiPicker={() => operations.setActiveEmojiPickerMessageId(null)}
            pinnedMessageIds={(pinnedMessageIds[channelId] as ReadonlySet<string> | undefined) ?? NO_PINS}
            isPreview={isPreview}
            scrollToMessage={pane.jumpToMessage}
            onReply={pane.onReply}
            onEdit={pane.onEdit}
            onDelete={pane.onDelete}
            onPin={(message) => void onPin(message)}
            onReport={(message) => setReporting({ type: 'message', target: { id: message.id, messageId: message.id, channelId: message.channelId || channelId } })}
            onForward={(message) => setForwarding(message)}
            onReaction={operations.handleReaction}
            showUserProfileCard={card.show}
          />
          {loading.isLoading && messages.length === 0 ? (
            <div className="chan-loading" role="status">
              <Trans>Loading messages…</Trans>
            </div>
          ) : null}
          {viewingOlder || loading.hasNewer ? (
            <div className="chan-bar chan-bar--older">
              <span>
                <Trans>You're viewing older messages</Trans>
              </span>
              <button type="button" className="chan-bar__button" onClick={jumpToPresent}>
                <Trans>Jump to present</Trans>
              </button>
            </div>
          ) : null}
          <SelectionBar channelId={channelId} serverId={serverId} messageIds={messages.map((message) => message.id)} />
          <PinnedMessagesPanel
            open={showPins}
            channelId={channelId}
            serverId={serverId}
            onClose={() => setShowPins(false)}
            canManage={manage.isLoading || manage.can}
          />
          <FileDropOverlay visible={drop.isDraggingOver} />
        </div>
        <footer className="chan-footer">
          {isPreview ? (
            <div className="chan-preview" data-testid="preview-bar">
              {isForcedPreview ? (
                <>
                  <span>
                    <Trans>You're viewing this server in preview mode.</Trans>
                  </span>
                  <button
                    type="button"
                    className={buttonPrimary}
                    onClick={() => {
                      query.delete('ispreview');
                      const search = query.toString();
                      navigate({ pathname: location.pathname, search: search ? `?${search}` : '' }, { replace: true });
                    }}
                  >
                    <Trans>Switch to full chat</Trans>
                  </button>
                </>
              ) : (
                <>
                  <span>
                    <Trans>You're viewing as a guest.</Trans>{' '}
                    {serverName ? (
                      <Trans>Join {serverName} to send messages, react, and join voice channels.</Trans>
                    ) : (
                      <Trans>Join the server to send messages, react, and join voice channels.</Trans>
                    )}
                  </span>
                  <button type="button" className={buttonPrimary} disabled={joining} onClick={() => void join()}>
                    {joining ? <Trans>Joining…</Trans> : <Trans>Join Server</Trans>}
                  </button>
                </>
              )}
            </div>
          ) : (
            <>
              <ChatInput
                {...pane.composer}
                droppedFiles={drop.droppedFiles}
                setDroppedFiles={drop.setDroppedFiles}
                currentChannel={{ id: channelId, name: channel.name, type: String(channel.type), serverId }}
                draftKey={channelId}
                onTypingStart={typing.sendTyping}
                onTypingStop={typing.stopTyping}
                slowmodeRemaining={slowmode.slowmodeRemaining}
              />
              <div className="chan-typing">
                <TypingIndicator typingUsers={typing.typingUsers} />
              </div>
            </>
          )}
        </footer>
      </div>
    );
  }

  return (
    <div className="chan-text" ref={paneRoot}>
      <ChannelHeader
        channel={channel}
        serverName={serverName}
        isMobile={isMobile}
        onMobileBack={onMobileBack}
        onToggleSearch={onToggleSearch}
        showSearch={showSearch}
        showPins={showPins}
        onTogglePins={() => setShowPins((open) => !open)}
        onToggleMemberList={onToggleMemberList}
        showMemberList={showMemberList}
        onToggleThreads={onToggleThreads}
        showThreads={showThreads}
      />
      <div className="chan-row">
        {body}
        {membersSlot}
      </div>
      {card.element}
      {reporting && serverId ? (
        <ReportModal isOpen onClose={() => setReporting(null)} type={reporting.type} serverId={serverId} targetData={reporting.target} />
      ) : null}
      {forwarding ? (
        <ForwardMessageModal
          isOpen
          onClose={() => setForwarding(null)}
          message={{ id: forwarding.id, channelId: forwarding.channelId || channelId, content: forwarding.content }}
        />
      ) : null}
    </div>
  );
}
