// The home sidebar: the search for people and conversations, the home
// links, and the direct conversations, newest first, read a page at a time.
import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Bell, Bookmark, Compass, Home, Plus, Search, Users, X } from 'lucide-react';
import { Link, useLocation, useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { useQueryClient } from '@tanstack/react-query';
import { authState } from '../../core/auth/index.ts';
import { deleteDmConversation, dmPath, getConversations } from '../../core/dms/index.ts';
import { friendState } from '../../core/friends/index.ts';
import { inboxState } from '../../core/inbox/index.ts';
import type { DmConversation } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { getDmUnreadDisplayCount } from '../../core/unread/index.ts';
import { formatShortAge } from '../../shell/layout/formatShortAge.ts';
import { useMediaQuery } from '../../shell/layout/useMediaQuery.ts';
import { copyToClipboard, showConfirm, showErrorToast, showSuccessToast, useDeveloperMode, UserAvatar } from '../../shell/ui/index.ts';
import { conversationDragProps, openInSplitView } from '../../splitView/index.ts';
import { useDMSearch } from './useDMSearch.ts';
import './dmSidebar.css';

const NEXT_PAGE_MARGIN_PX = 200;

/** The text of an unread badge: the count, "9+" above 9. */
export function unreadBadgeText(count: number): string | null {
  if (!(count > 0)) return null;
  return count > 9 ? '9+' : String(count);
}

export interface ConversationRow {
  id: string;
  name: string;
  username?: string;
  avatarUrl: string | null;
  statusType?: string;
  isOnline?: boolean;
  lastMessageAt?: string;
  lastMessageContent?: string;
  lastMessageAuthorId?: string;
  conversation: DmConversation;
}

export function conversationRow(conversation: DmConversation): ConversationRow {
  const other = conversation.otherUser ?? { id: conversation.otherUserId, name: '' };
  return {
    id: conversation.otherUserId,
    name: other.name || t`Unknown User`,
    username: other.username,
    avatarUrl: other.avatarUrl ?? null,
    statusType: other.statusType,
    isOnline: other.isOnline,
    lastMessageAt: conversation.lastMessageAt,
    lastMessageContent: conversation.lastMessageContent,
    lastMessageAuthorId: conversation.lastMessageAuthorId,
    conversation,
  };
}

/** Loads the view's module ahead of a click. */
const preloadView = () => void import('./DirectMessage.tsx');

export function DmSidebar() {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const location = useLocation();
  const queryClient = useQueryClient();
  const wide = useMediaQuery('(min-width: 768px)');
  const developerMode = useDeveloperMode();
  const friends = useSnapshot(friendState);
  const store = useSnapshot(serverStoreState);
  const inbox = useSnapshot(inboxState);
  const me = useSnapshot(authState).user;
  const myId = me?.$id || me?.id || null;
  const search = useDMSearch();
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; row: ConversationRow } | null>(null);

  const openUserId = location.pathname.startsWith('/dm/') ? decodeURIComponent(location.pathname.slice(4)) : null;
  const view = new URLSearchParams(location.search).get('view');
  const rows = useMemo(() => friends.conversations.map((conversation) => conversationRow(conversation as DmConversation)), [friends.conversations]);

  // The menu closes on the next click or context menu anywhere.
  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const timer = setTimeout(() => {
      document.addEventListener('click', close);
      document.addEventListener('contextmenu', close);
    }, 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('click', close);
      document.removeEventListener('contextmenu', close);
    };
  }, [menu]);

  const onScroll = () => {
    const list = listRef.current;
    const paging = friendState.conversationsPagination;
    if (!list || !paging.hasMore || friendState.conversationsLoading) return;
    if (list.scrollHeight - list.scrollTop - list.clientHeight <= NEXT_PAGE_MARGIN_PX) void getConversations(paging.page + 1);
  };

  const openRow = (event: MouseEvent, row: ConversationRow) => {
    if (wide && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      openInSplitView({ kind: 'dm', userId: row.id, username: row.username });
      return;
    }
  };

  const deleteRow = async (row: ConversationRow) => {
    const answer = await showConfirm(t`Delete Conversation`, t`Are you sure you want to delete this conversation? This will only remove it from your side.`, t`Delete`);
    if (!answer.isConfirmed) return;
    const wasOpen = openUserId === row.id || openUserId === row.username || location.pathname === dmPath(row);
    const result = await deleteDmConversation(row.id, queryClient);
    if (!result.success) {
      showErrorToast(t`Failed to remove conversation`);
      return;
    }
    showSuccessToast(t`Conversation removed`);
    if (wasOpen) navigate('/');
  };

  const pendingCount = friends.pendingRequests.length;
  const links = [
    { to: '/dashboard', label: tr`Home`, Icon: Home, active: location.pathname === '/dashboard' && !view, badge: 0 },
    { to: '/dashboard?view=friends', label: tr`Friends`, Icon: Users, active: location.pathname === '/dashboard' && view === 'friends', badge: pendingCount },
    { to: '/notifications', label: tr`Notifications`, Icon: Bell, active: location.pathname === '/notifications', badge: inbox.unreadCount },
    { to: '/saved-messages', label: tr`Saved Messages`, Icon: Bookmark, active: location.pathname === '/saved-messages', badge: 0 },
    { to: '/dashboard?view=discover', label: tr`Discover`, Icon: Compass, active: location.pathname === '/dashboard' && view === 'discover', badge: 0 },
  ];

  const searching = search.query.trim() !== '';
  return (
    <nav className="dms" aria-label={tr`Direct Messages`} data-testid="dm-sidebar-content">
      <div className="dms__search">
        <Search size={14} aria-hidden="true" />
        <input
          ref={inputRef}
          className="dm-find-input"
          placeholder={tr`Find or start a conversation`}
          aria-label={tr`Find or start a conversation`}
          value={search.query}
          onChange={(event) => search.search(event.target.value)}
        />
        {search.query ? (
          <button type="button" className="dms__clear" aria-label={tr`Clear search`} onClick={search.clearSearch}>
            <X size={14} aria-hidden="true" />
          </button>
        ) : null}
      </div>
      <div className="dms__links">
        {links.map(({ to, label, Icon, active, badge }) => (
          <Link key={to} to={to} className={active ? 'dms__link dms__link--active' : 'dms__link'} aria-current={active ? 'page' : undefined}>
            <Icon size={18} aria-hidden="true" />
            <span className="dms__link-label">{label}</span>
            {badge > 0 ? <span className="dms__badge">{badge > 99 ? '99+' : badge}</span> : null}
          </Link>
        ))}
      </div>
      {searching ? (
        <div className="dms__results" data-testid="dm-search-results">
          {search.isSearching && !search.hasResults ? (
            <div className="dms__note" role="status">
              <Trans>Searching...</Trans>
            </div>
          ) : null}
          {search.results.users.length > 0 ? (
            <section>
              <h3 className="dms__heading">
                <Trans>People</Trans>
              </h3>
              {search.results.users.map((user) => (
                <Link key={user.id} to={dmPath(user)} className="dms__row" onMouseEnter={preloadView} data-testid="dm-search-person">
                  <UserAvatar user={user} userId={user.id} size="sm" showStatus />
                  <span className="dms__row-text">
                    <span className="dms__row-name">{user.name || user.username}</span>
                    {user.username ? <span className="dms__row-sub">@{user.username}</span> : null}
                  </span>
                </Link>
              ))}
            </section>
          ) : null}
          {search.results.conversations.length > 0 ? (
            <section>
              <h3 className="dms__heading">
                <Trans>Messages</Trans>
              </h3>
              {search.results.conversations.map((conversation) => {
                const count = conversation.messageCount ?? conversation.matchingMessages?.length ?? 0;
                const first = conversation.matchingMessages?.[0];
                const to = `${dmPath({ id: conversation.userId, username: conversation.username })}${first ? `?msg=${encodeURIComponent(first.messageId)}` : ''}`;
                return (
                  <Link key={conversation.userId} to={to} className="dms__row dms__row--match" data-testid="dm-search-message">
                    <UserAvatar user={{ id: conversation.userId, name: conversation.name, avatarUrl: conversation.avatarUrl ?? undefined }} userId={conversation.userId} size="sm" />
                    <span className="dms__row-text">
                      <span className="dms__row-name">
                        {conversation.name || conversation.username} <span className="dms__row-sub">{count === 1 ? tr`1 match` : tr`${count} matches`}</span>
                      </span>
                      {first?.contentPreview ? <span className="dms__row-sub">{first.contentPreview}</span> : null}
                    </span>
                  </Link>
                );
              })}
            </section>
          ) : null}
          {!search.isSearching && !search.hasResults ? (
            <div className="dms__note">
              <Trans>No results found</Trans>
            </div>
          ) : null}
        </div>
      ) : (
        <>
          <div className="dms__header">
            <h3 className="dms__heading">
              <Trans>Direct Messages</Trans>
            </h3>
            <button type="button" className="dms__create" aria-label={tr`Create DM`} title={tr`Create DM`} onClick={() => inputRef.current?.focus()}>
              <Plus size={16} aria-hidden="true" />
            </button>
          </div>
          <div className="dms__list" ref={listRef} onScroll={onScroll} data-testid="dm-list">
            {friends.conversationsLoading && rows.length === 0 ? (
              <div className="dms__skeleton" aria-hidden="true">
                {[0, 1, 2, 3, 4].map((index) => (
                  <div key={index} className="dms__skeleton-row" />
                ))}
              </div>
            ) : rows.length === 0 ? (
              <div className="dms__note">
                <Trans>No conversations yet</Trans>
              </div>
            ) : (
              rows.map((row) => {
                const unread = getDmUnreadDisplayCount(row.id, row.lastMessageAt, row.lastMessageAuthorId, myId);
                void store.dmUnreadCounts;
                const badge = unreadBadgeText(unread);
                const active = openUserId === row.id || (!!row.username && openUserId?.toLowerCase() === row.username.toLowerCase());
                const mine = !!myId && row.lastMessageAuthorId === myId;
                return (
                  <Link
                    key={row.id}
                    to={dmPath(row)}
                    className={active ? 'dms__row dms__row--active' : 'dms__row'}
                    aria-current={active ? 'page' : undefined}
                    {...conversationDragProps(row.id, `@${row.name}`)}
                    onClick={(event) => openRow(event, row)}
                    onMouseEnter={preloadView}
                    onContextMenu={(event) => {
                      event.preventDefault();
                      event.stopPropagation();
                      setMenu({ x: event.clientX, y: event.clientY, row });
                    }}
                    data-testid="dm-row"
                    data-user-id={row.id}
                  >
                    <UserAvatar user={{ id: row.id, name: row.name, avatarUrl: row.avatarUrl ?? undefined, statusType: row.statusType, isOnline: row.isOnline }} userId={row.id} size="sm" showStatus />
                    <span className="dms__row-text">
                      <span className="dms__row-top">
                        <span className="dms__row-name">{row.name}</span>
                        {!badge && row.lastMessageAt ? <span className="dms__row-age">{formatShortAge(row.lastMessageAt)}</span> : null}
                      </span>
                      {row.lastMessageContent ? (
                        <span className="dms__row-sub">{mine ? tr`You: ${row.lastMessageContent}` : row.lastMessageContent}</span>
                      ) : null}
                    </span>
                    {badge ? (
                      <span className="dms__badge" data-testid="dm-unread-badge">
                        {badge}
                      </span>
                    ) : null}
                  </Link>
                );
              })
            )}
          </div>
        </>
      )}
      {menu ? (
        <div className="dms__menu" role="menu" style={{ left: menu.x, top: menu.y }}>
          {wide ? (
            <button type="button" role="menuitem" onClick={() => openInSplitView({ kind: 'dm', userId: menu.row.id, username: menu.row.username })}>
              <Trans>Open in split view</Trans>
            </button>
          ) : null}
          <button type="button" role="menuitem" className="dms__menu-danger" onClick={() => void deleteRow(menu.row)}>
            <Trans>Delete Conversation</Trans>
          </button>
          {developerMode ? (
            <button type="button" role="menuitem" onClick={() => void copyToClipboard(menu.row.id, t`User ID copied`)}>
              <Trans>Copy User ID</Trans>
            </button>
          ) : null}
        </div>
      ) : null}
    </nav>
  );
}
