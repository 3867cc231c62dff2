// The home outside any server ("/dashboard"): the home (a chat list on a narrow screen, widgets on
// a wide one), the friends page (view=friends) and server discovery (view=discover).
import { lazy, memo, Suspense, useEffect, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { ArrowLeft, Home, Loader2, MessageCircle, PenSquare, Search, User } from 'lucide-react';
import { useLocation, useNavigate, useSearchParams } from 'react-router';
import { useSnapshot } from 'valtio';
import { useQueryClient } from '@tanstack/react-query';
import { authState, getUsersByIds } from '../../core/auth/index.ts';
import { deleteDmConversation, dmPath, isViewingDm } from '../../core/dms/index.ts';
import {
  friendState,
  useBlockedUsersQuery,
  useConversationListQuery,
  useFriendListQuery,
  usePendingRequestsQuery,
  useSentRequestsQuery,
} from '../../core/friends/index.ts';
import { logger } from '../../core/logger.ts';
import { isOnline } from '../../core/people/index.ts';
import type { DmConversation } from '../../core/records/index.ts';
import { getDmUnreadDisplayCount } from '../../core/unread/index.ts';
import { myId, type LookedUp } from '../../friends/friendRows.ts';
import { MOBILE_MAX_WIDTH } from '../../shell/styles/tokens.ts';
import { useMediaQuery } from '../../shell/layout/useMediaQuery.ts';
import { buttonPrimary, cx, menuItemDanger, menuPanel, showErrorToast, showSuccessToast, UserAvatar } from '../../shell/ui/index.ts';
import { FriendsPage, FRIEND_TABS, type FriendsTab } from './FriendsPage.tsx';
import { HomeDashboard } from './HomeDashboard.tsx';
import { QuickSearchDialog } from './QuickSearchDialog.tsx';
import { chatTime, countText, menuPosition } from './homeRules.ts';
import './dashboard.css';

const log = logger('Dashboard');
const ServerDiscovery = lazy(() => import('../../servers/discovery/ServerDiscovery.tsx'));
const NARROW_QUERY = `(max-width: ${MOBILE_MAX_WIDTH}.98px)`;

type Details = Record<string, LookedUp & { loading?: boolean; error?: string }>;

const fallbackName = (id: string) => `User ${id.slice(0, 6)}`;

/** Looks up the names of friends and requesters whose rows carry none. */
function useUserDetails(): { friendDetails: Details; pendingDetails: Details } {
  const relations = useSnapshot(friendState);
  const [friendDetails, setFriendDetails] = useState<Details>({});
  const [pendingDetails, setPendingDetails] = useState<Details>({});
  const counts = [relations.friends.length, relations.pendingRequests.length, relations.sentRequests.length, relations.blockedUsers.length];

  useEffect(() => {
    if (counts.every((count) => count === 0)) return;
    const friendIds = relations.friends.filter((friend) => !friend.details?.name && !friendDetails[friend.otherUserId]).map((friend) => friend.otherUserId);
    const senderIds = relations.pendingRequests
      .filter((request) => request.senderId && !request.senderDetails?.name && !pendingDetails[request.senderId])
      .map((request) => request.senderId!);
    if (friendIds.length === 0 && senderIds.length === 0) return;
    const mark = (ids: string[]) => Object.fromEntries(ids.map((id) => [id, { loading: true }]));
    // Entered as loading at once, so the next change of the counts skips them.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setFriendDetails((prev) => ({ ...prev, ...mark(friendIds) }));
    setPendingDetails((prev) => ({ ...prev, ...mark(senderIds) }));
    const failed = (id: string) => ({ loading: false, name: fallbackName(id), error: 'Failed to load' });
    getUsersByIds([...friendIds, ...senderIds])
      .then((users) => {
        const entry = (id: string) => {
          const user = users.get(id);
          if (!user) return failed(id);
          return { loading: false, name: user.name || fallbackName(id), username: user.username, avatarUrl: user.avatarUrl ?? null };
        };
        setFriendDetails((prev) => ({ ...prev, ...Object.fromEntries(friendIds.map((id) => [id, entry(id)])) }));
        setPendingDetails((prev) => ({ ...prev, ...Object.fromEntries(senderIds.map((id) => [id, entry(id)])) }));
      })
      .catch((error) => {
        log.error('Error batch fetching user details:', error);
        setFriendDetails((prev) => ({ ...prev, ...Object.fromEntries(friendIds.map((id) => [id, failed(id)])) }));
        setPendingDetails((prev) => ({ ...prev, ...Object.fromEntries(senderIds.map((id) => [id, failed(id)])) }));
      });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, counts);

  return { friendDetails, pendingDetails };
}

function ConversationRow({
  conversation,
  empty,
  onOpen,
  onMenu,
}: {
  conversation: DmConversation;
  empty: string;
  onOpen: () => void;
  onMenu: (event: ReactMouseEvent) => void;
}) {
  const { i18n } = useLingui();
  const [now] = useState(Date.now);
  const other = conversation.otherUser;
  const unread = getDmUnreadDisplayCount(conversation.otherUserId, conversation.lastMessageAt, conversation.lastMessageAuthorId, myId());
  return (
    <button type="button" className="home-chat" onClick={onOpen} onContextMenu={onMenu} data-testid="chat-row">
      <span className="home-chat-avatar">
        <UserAvatar user={{ id: other.id, name: other.name, avatarUrl: other.avatarUrl ?? null }} size="md" />
        {isOnline(conversation.otherUserId) ? <span className="home-dot" /> : null}
      </span>
      <span className="home-person-text">
        <span className="home-chat-top">
          <span className="home-person-name">{other.name || other.username || <Trans>Unknown User</Trans>}</span>
          <span className="home-muted">{chatTime(conversation.lastMessageAt, now, i18n.locale)}</span>
        </span>
        <span className="home-person-sub">{conversation.lastMessageContent || empty}</span>
      </span>
      {unread > 0 ? <span className="home-badge">{countText(unread, 9)}</span> : null}
    </button>
  );
}

function useConversationMenu() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const location = useLocation();
  const queryClient = useQueryClient();
  const [menu, setMenu] = useState<{ left: number; top: number; userId: string } | null>(null);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const timer = setTimeout(() => {
      window.addEventListener('click', close);
      window.addEventListener('contextmenu', close);
    });
    return () => {
      clearTimeout(timer);
      window.removeEventListener('click', close);
      window.removeEventListener('contextmenu', close);
    };
  }, [menu]);

  const open = (event: ReactMouseEvent, userId: string) => {
    event.preventDefault();
    setMenu({ ...menuPosition(event.clientX, event.clientY, window.innerWidth, window.innerHeight), userId });
  };

  const remove = async (userId: string) => {
    setMenu(null);
    const onScreen = isViewingDm(userId, location.pathname);
    const result = await deleteDmConversation(userId, queryClient);
    if (result.success) {
      if (onScreen) navigate('/');
      showSuccessToast(t`Conversation deleted`);
    } else showErrorToast(t`Failed to delete conversation`);
  };

  const element = menu ? (
    <div className={cx(menuPanel, 'home-menu')} role="menu" style={{ left: menu.left, top: menu.top }} onClick={(event) => event.stopPropagation()}>
      <button type="button" role="menuitem" className={menuItemDanger} onClick={() => void remove(menu.userId)}>
        <Trans>Delete Conversation</Trans>
      </button>
    </div>
  ) : null;
  return { open, element };
}

function NarrowHome() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const relations = useSnapshot(friendState);
  const [searchOpen, setSearchOpen] = useState(false);
  const menu = useConversationMenu();
  const conversations = relations.conversations as DmConversation[];
  return (
    <div className="home-narrow" data-testid="home-chats">
      <header className="home-narrow-head">
        <h2>
          <Trans>Chats</Trans>
        </h2>
        <button type="button" className="home-icon" aria-label={t`New message`} onClick={() => navigate('/dashboard?view=friends')}>
          <PenSquare size={18} aria-hidden="true" />
        </button>
      </header>
      <button type="button" className="home-find" onClick={() => setSearchOpen(true)}>
        <Search size={14} aria-hidden="true" /> <Trans>Find or search a conversation</Trans>
      </button>
      {relations.conversationsLoading && conversations.length === 0 ? (
        <p className="home-muted">
          <Trans>Loading conversations...</Trans>
        </p>
      ) : conversations.length === 0 ? (
        <div className="home-empty">
          <h3>
            <Trans>It's quiet in here</Trans>
          </h3>
          <p>
            <Trans>Start a conversation with someone from your squad</Trans>
          </p>
          <button type="button" className={buttonPrimary} onClick={() => navigate('/dashboard?view=friends')}>
            <Trans>Find Friends</Trans>
          </button>
        </div>
      ) : (
        conversations.map((conversation) => (
          <ConversationRow
            key={conversation.otherUserId}
            conversation={conversation}
            empty={t`Start a conversation`}
            onOpen={() => navigate(dmPath({ id: conversation.otherUserId, username: conversation.otherUser.username }))}
            onMenu={(event) => menu.open(event, conversation.otherUserId)}
          />
        ))
      )}
      {menu.element}
      <QuickSearchDialog isOpen={searchOpen} onClose={() => setSearchOpen(false)} />
    </div>
  );
}

function ConversationOverlay({ onClose }: { onClose: () => void }) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const relations = useSnapshot(friendState);
  const menu = useConversationMenu();
  useConversationListQuery(true);
  useEffect(() => {
    void import('../dm/DirectMessage.tsx').catch(() => {});
  }, []);
  const conversations = relations.conversations as DmConversation[];
  const me = myId();
  const total = conversations.reduce(
    (sum, conversation) => sum + getDmUnreadDisplayCount(conversation.otherUserId, conversation.lastMessageAt, conversation.lastMessageAuthorId, me),
    0,
  );
  const go = (path: string) => {
    onClose();
    navigate(path);
  };
  return (
    <div className="home-overlay" data-testid="dm-overlay">
      <header className="home-narrow-head">
        <button type="button" className="home-icon" aria-label={t`Back`} onClick={onClose}>
          <ArrowLeft size={18} aria-hidden="true" />
        </button>
        <h2>
          <Trans>Direct Messages</Trans>
        </h2>
        {total > 0 ? <span className="home-badge">{countText(total, 99)}</span> : null}
      </header>
      <div className="home-overlay-list">
        {conversations.length === 0 ? (
          <div className="home-empty">
            <h3>
              <Trans>No messages yet</Trans>
            </h3>
            <p>
              <Trans>Start a conversation with a friend from your friends list</Trans>
            </p>
          </div>
        ) : (
          conversations.map((conversation) => (
            <ConversationRow
              key={conversation.otherUserId}
              conversation={conversation}
              empty={t`No messages yet`}
              onOpen={() => go(dmPath({ id: conversation.otherUserId, username: conversation.otherUser.username }))}
              onMenu={(event) => menu.open(event, conversation.otherUserId)}
            />
          ))
        )}
      </div>
      <nav className="home-overlay-nav" aria-label={t`Main`}>
        <button type="button" onClick={() => go('/dashboard')}>
          <Home size={18} aria-hidden="true" /> <Trans>Home</Trans>
        </button>
        <button type="button" aria-current="page">
          <MessageCircle size={18} aria-hidden="true" /> <Trans>Messages</Trans>
          {total > 0 ? <span className="home-badge">{countText(total, 9)}</span> : null}
        </button>
        <button type="button" onClick={() => go('/settings')}>
          <User size={18} aria-hidden="true" /> <Trans>You</Trans>
        </button>
      </nav>
      {menu.element}
    </div>
  );
}

function DashboardPage() {
  const { t } = useLingui();
  const [params, setParams] = useSearchParams();
  const narrow = useMediaQuery(NARROW_QUERY);
  const signedIn = useSnapshot(authState).isAuthenticated;
  const [mounted, setMounted] = useState(false);
  const [overlay, setOverlay] = useState(false);
  const view = params.get('view') ?? '';
  const tabParam = params.get('tab') as FriendsTab | null;
  const tab: FriendsTab = tabParam && FRIEND_TABS.includes(tabParam) ? tabParam : 'all';
  const isHome = view === '';
  const isFriends = view === 'friends';

  // A spinner until the first render's effects have run.
  // eslint-disable-next-line react-hooks/set-state-in-effect
  useEffect(() => setMounted(true), []);

  // Opened with showDmList: the overlay opens and the address loses its parameters.
  const wantsOverlay = params.get('showDmList') === 'true';
  if (wantsOverlay && !overlay) setOverlay(true);
  useEffect(() => {
    if (wantsOverlay) setParams({}, { replace: true });
  }, [wantsOverlay, setParams]);

  const friendsQuery = useFriendListQuery(signedIn && (isHome || isFriends));
  const pendingQuery = usePendingRequestsQuery(signedIn && (isHome || isFriends));
  const sentQuery = useSentRequestsQuery(signedIn && isFriends);
  const blockedQuery = useBlockedUsersQuery(signedIn && isFriends);
  useConversationListQuery(signedIn && isHome && narrow);
  const { friendDetails, pendingDetails } = useUserDetails();

  if (!mounted)
    return (
      <div className="home-loading" role="status">
        <Loader2 className="home-spin" size={24} aria-label={t`Loading`} />
      </div>
    );

  let content;
  if (view === 'discover')
    content = (
      <Suspense fallback={<Loader2 className="home-spin" size={24} aria-label={t`Loading`} />}>
        <ServerDiscovery />
      </Suspense>
    );
  else if (isFriends)
    content = (
      <FriendsPage
        tab={tab}
        friendDetails={friendDetails}
        pendingDetails={pendingDetails}
        wide={!narrow}
        queryFailed={[friendsQuery, pendingQuery, sentQuery, blockedQuery].some((query) => query.isError)}
        loading={{ all: friendsQuery.isLoading, pending: pendingQuery.isLoading, sent: sentQuery.isLoading, blocked: blockedQuery.isLoading }}
      />
    );
  else if (narrow) content = <NarrowHome />;
  else content = <HomeDashboard friendDetails={friendDetails} pendingDetails={pendingDetails} />;

  return (
    <div className="home-page" data-testid="dashboard">
      {content}
      {overlay && narrow ? <ConversationOverlay onClose={() => setOverlay(false)} /> : null}
    </div>
  );
}

export const Dashboard = memo(DashboardPage);
Dashboard.displayName = 'Dashboard';

export default Dashboard;
