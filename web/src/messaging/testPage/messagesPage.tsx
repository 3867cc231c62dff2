// Test page of the message list (built only with VELMOR_TEST_PAGES=1, into
// /__test__/messages.html): the page hook signs a user in, then
// `window.__messagesPage.open(channelId, serverId)` mounts the list of that
// channel with a plain send box, the way the channel view hosts it.
import '../../shell/styles/index.ts';
import '../../core/testHooks.ts';
import { useCallback, useEffect, useMemo, useState, type FormEvent } from 'react';
import { proxy, useSnapshot } from 'valtio';
import { authState } from '../../core/auth/authState.ts';
import {
  fetchNewerMessages,
  fetchOlderMessages,
  jumpToMessageFetch,
  markViewing,
  setActiveChannel,
  useMessageList,
  useMessageLoading,
} from '../../core/messages/index.ts';
import type { Message } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { mountPage } from '../../shell/mountPage.tsx';
import {
  deleteMessage,
  editMessage,
  groupMessagesByDay,
  MessageListProvider,
  sendMessage,
  useBatchReactions,
  useMessageOperations,
  VirtualMessageList,
  type ListItem,
} from '../index.ts';
import type {} from './messagesPage.types.ts';

const page = proxy({ channelId: null as string | null, serverId: null as string | null, atBottom: true, lastResult: null as unknown });

window.__messagesPage = {
  open(channelId, serverId) {
    page.channelId = channelId;
    page.serverId = serverId;
  },
  close() {
    page.channelId = null;
  },
  scroller() {
    const element = document.querySelector<HTMLElement>('[data-testid="message-list"]');
    return element ? { scrollTop: element.scrollTop, scrollHeight: element.scrollHeight, clientHeight: element.clientHeight } : null;
  },
  atBottom: () => page.atBottom,
  lastResult: () => page.lastResult,
};

const HIGHLIGHT_MS = 2000;

function ChannelPane({ channelId, serverId }: { channelId: string; serverId: string }) {
  const auth = useSnapshot(authState);
  const servers = useSnapshot(serverStoreState);
  const messages = useMessageList(channelId) as Message[];
  const loading = useMessageLoading(channelId);
  const batch = useBatchReactions();
  const user = auth.user as typeof authState.user;
  const operations = useMessageOperations(user);
  const [draft, setDraft] = useState('');
  const [highlighted, setHighlighted] = useState<string | null>(null);

  useEffect(() => {
    setActiveChannel(channelId);
    return markViewing(channelId);
  }, [channelId]);

  const { requestMultipleReactions } = batch;
  useEffect(() => {
    if (loading.ready) requestMultipleReactions(messages.slice(0, 60).map((message) => message.id));
  }, [loading.ready, messages, requestMultipleReactions]);

  const items = useMemo<ListItem[]>(() => {
    const list: ListItem[] = [{ type: 'load-more', key: 'load-more-trigger' }, ...groupMessagesByDay(messages)];
    if (loading.hasNewer) list.push({ type: 'load-more-newer', key: 'load-more-newer-trigger' });
    return list;
  }, [messages, loading.hasNewer]);

  const scrollToMessage = useCallback(
    async (messageId: string) => {
      const show = () => {
        const element = document.querySelector<HTMLElement>(`[data-message-id="${CSS.escape(messageId)}"]`);
        if (!element) return false;
        element.scrollIntoView({ block: 'center' });
        setHighlighted(messageId);
        setTimeout(() => setHighlighted((current) => (current === messageId ? null : current)), HIGHLIGHT_MS);
        return true;
      };
      if (show()) return;
      await jumpToMessageFetch(channelId, messageId);
      requestAnimationFrame(() => show());
    },
    [channelId],
  );

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const content = draft.trim();
    if (!content) return;
    setDraft('');
    const editing = operations.editingMessage;
    if (editing) {
      operations.setEditingMessage(null);
      page.lastResult = await editMessage(editing.id, content, undefined, channelId);
      return;
    }
    const replyTo = operations.replyingToMessage;
    operations.setReplyingToMessage(null);
    page.lastResult = await sendMessage({ content, channelId, serverId, replyToId: replyTo?.id ?? null, timestamp: new Date().toISOString() });
  };

  const currentServer = servers.servers.find((server) => server.id === serverId) ?? null;
  return (
    <MessageListProvider
      user={user}
      channelId={channelId}
      currentServer={currentServer as never}
      scrollToMessage={(id) => void scrollToMessage(id)}
      handleReplyClick={(message) => operations.setReplyingToMessage(message)}
      handleEditClick={(message) => {
        operations.setEditingMessage(message);
        setDraft(message.content ?? '');
      }}
      handleDeleteMessage={async (message) => {
        page.lastResult = await deleteMessage(message.id, channelId);
      }}
      handleReaction={operations.handleReaction}
    >
      <div style={{ display: 'flex', flexDirection: 'column', height: '100vh' }}>
        <VirtualMessageList
          items={items}
          isLoadingOlder={loading.isLoadingOlder}
          isLoadingNewer={loading.isLoadingNewer}
          hasMore={loading.hasMore}
          hasNewer={loading.hasNewer}
          readyToLoad={loading.ready}
          onLoadOlder={() => fetchOlderMessages(channelId)}
          onLoadNewer={() => fetchNewerMessages(channelId)}
          onAtBottomChange={(value) => (page.atBottom = value)}
          highlightedMessageId={highlighted}
          batchReactions={batch}
        />
        <form onSubmit={(event) => void submit(event)} style={{ display: 'flex', gap: 8, padding: 12 }}>
          {operations.replyingToMessage ? <span data-testid="replying-to">↪ {operations.replyingToMessage.id}</span> : null}
          {operations.editingMessage ? <span data-testid="editing">✎</span> : null}
          <input aria-label="Message" value={draft} onChange={(event) => setDraft(event.target.value)} style={{ flex: 1 }} />
          <button type="submit">Send</button>
        </form>
      </div>
    </MessageListProvider>
  );
}

function MessagesPage() {
  const auth = useSnapshot(authState);
  const { channelId, serverId } = useSnapshot(page);
  if (!auth.isAuthenticated || !channelId || !serverId) return <p data-testid="waiting">Sign in, then open a channel.</p>;
  return <ChannelPane key={channelId} channelId={channelId} serverId={serverId} />;
}

mountPage(<MessagesPage />);
