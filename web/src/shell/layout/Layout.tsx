// The frame of the signed-in application: the server rail, the
// direct-message sidebar on the home pages, the main area with the current
// page, and what lives beside every page (the notifications banner, the server
// menu; on narrow screens the sidebar as a drawer). It also tells the
// realtime service which server is active.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useLocation } from 'react-router';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { DmSidebar } from '../../conversations/dm/DmSidebar.tsx';
import { ServerList } from '../../servers/rail/ServerList.tsx';
import { activeDmState } from '../navigation.ts';
import { getDmUnreadDisplayCount as conversationUnreadCount } from '../../core/unread/index.ts';
import { friendState, useConversationListQuery, useFriendListQuery } from '../../core/friends/index.ts';
import { loadAllUserData, serverStoreState } from '../../core/servers/index.ts';
import { updateReadStatus } from '../../core/messages/index.ts';
import { type Server as ServerRecord } from '../../core/records/index.ts';
import { callServerId, callState, clearCallIntent, GlobalAudioRenderer } from '../../voice/index.ts';
import { MicPermissionModal } from '../../voice/index.ts';
import { shellSocket as socketService } from '../../core/realtime/index.ts';
import { MOBILE_MAX_WIDTH } from '../styles/tokens.ts';
import { LayoutEditor } from '../layoutEditor/LayoutEditor.tsx';
import { UserInfoPanel } from '../userPanel/UserInfoPanel.tsx';
import { useContentHost } from './contentHost.tsx';
import { SplitMain } from '../../splitView/index.ts';
import { EditLayoutStyles } from './EditLayoutStyles.tsx';
import { NotificationBanner } from './NotificationBanner.tsx';
import { PanelResizer } from './PanelResizer.tsx';
import { regionSide, useEditLayoutStore, usePanel } from './panelLayoutStore.ts';
import { useMediaQuery } from './useMediaQuery.ts';
import { ServerContextMenu, type ServerMenuState } from './ServerContextMenu.tsx';
import { MobileBottomNav } from './MobileBottomNav.tsx';
import { FloatingCallIndicator } from '../../calls/index.ts';
import './layout.css';

const log = logger('Layout');

const NARROW_QUERY = `(max-width: ${MOBILE_MAX_WIDTH}.98px)`;
const BOTTOM_NAV_HEIGHT = '56px';

/** Which regions a path shows. */
export function layoutRegions(path: string) {
  return {
    homePath: path === '/dashboard' || path === '/servers/discover' || path.startsWith('/dm/') || path.startsWith('/invite/'),
    onConversation: path.startsWith('/dm/'),
    onChannel: /^\/servers\/[^/]+\/channels\//.test(path),
  };
}

const HIDDEN_MENU: ServerMenuState = { visible: false, x: 0, y: 0, server: null };

function LayoutView({ children }: { children?: ReactNode }) {
  const narrow = useMediaQuery(NARROW_QUERY);
  const wide = !narrow;
  const { pathname } = useLocation();
  const { homePath, onConversation, onChannel } = layoutRegions(pathname);
  const { isAuthenticated, user } = useSnapshot(authState);
  const store = useSnapshot(serverStoreState);
  const friends = useSnapshot(friendState);
  const { activeDmUserId } = useSnapshot(activeDmState);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const sidebarWidth = usePanel('dmSidebar').width;
  const sidebarSide = useEditLayoutStore((state) => regionSide(state, 'dmList'));
  const mainHost = useContentHost();
  const [serverMenu, setServerMenu] = useState<ServerMenuState>(HIDDEN_MENU);
  const drawerRef = useRef<HTMLElement>(null);
  const signedIn = isAuthenticated && !!user;
  const bottomNavShown = narrow && signedIn && !onConversation && !pathname.startsWith('/settings') && !onChannel;

  // A press outside closes the drawer and the server menu.
  useEffect(() => {
    const onPress = (event: Event) => {
      const target = event.target as Element | null;
      if (drawerOpen && !drawerRef.current?.contains(target)) setDrawerOpen(false);
      if (serverMenu.visible && !target?.closest?.('[data-testid="server-menu"]')) setServerMenu(HIDDEN_MENU);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('touchstart', onPress);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('touchstart', onPress);
    };
  }, [drawerOpen, serverMenu.visible]);

  // On a narrow screen every route change closes the drawer.
  const [drawerPath, setDrawerPath] = useState(pathname);
  if (drawerPath !== pathname) {
    setDrawerPath(pathname);
    if (narrow && drawerOpen) setDrawerOpen(false);
  }

  // The start-up milestone that measurements from outside read: the signed-in frame's first commit.
  useEffect(() => {
    if (signedIn && performance.getEntriesByName?.('velmor:layout').length === 0) performance.mark('velmor:layout');
  }, [signedIn]);

  const serverCount = store.servers.length;
  useEffect(() => {
    if (!signedIn || serverCount !== 0) return;
    try {
      loadAllUserData();
    } catch (error) {
      log.error('Failed to load server data:', error);
    }
  }, [signedIn, serverCount]);

  // The active server; a call of the server the user leaves ends its intent.
  const currentServerId = store.currentServer?.id ?? null;
  const rememberedServer = useRef<string | null>(null);
  useEffect(() => {
    const remembered = rememberedServer.current;
    if (currentServerId && remembered && currentServerId !== remembered && callServerId(callState.device.currentCall) === remembered) {
      clearCallIntent();
    }
    rememberedServer.current = currentServerId;
    socketService.setActiveServer(currentServerId);
  }, [currentServerId]);

  const friendQueries = signedIn && (pathname === '/dashboard' || pathname.startsWith('/dm/'));
  useFriendListQuery(friendQueries);
  useConversationListQuery(friendQueries);

  useEffect(() => {
    if (!activeDmUserId || !authState.isAuthenticated) return;
    updateReadStatus(activeDmUserId).catch((error: unknown) => log.error('Error marking DM as read:', error));
  }, [activeDmUserId]);

  useEffect(() => {
    document.documentElement.style.setProperty('--bottom-nav-height', bottomNavShown ? BOTTOM_NAV_HEIGHT : '0px');
  }, [bottomNavShown]);
  useEffect(() => () => document.documentElement.style.setProperty('--bottom-nav-height', '0px'), []);

  const dmNotifications = useMemo(() => {
    const counts: Record<string, number> = {};
    for (const conversation of friends.conversations) {
      const count = conversationUnreadCount(conversation.otherUserId, conversation.lastMessageAt, conversation.lastMessageAuthorId, user?.id);
      if (count > 0) counts[conversation.otherUserId] = count;
    }
    return counts;
    // The unread map feeds the count too.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [friends.conversations, store.dmUnreadCounts, user?.id]);

  const onServerContextMenu = useCallback((event: MouseEvent, server: ServerRecord) => {
    event.preventDefault();
    setServerMenu({ visible: true, x: event.clientX, y: event.clientY, server });
  }, []);

  const onDmToggleClick = useCallback((event: MouseEvent) => {
    event.stopPropagation();
    setDrawerOpen((open) => !open);
  }, []);

  const showRail = !(narrow && onConversation);
  const showSidebar = homePath && !(narrow && onConversation) && (wide || drawerOpen);

  const sidebarOnRight = wide && sidebarSide === 'right';
  const sidebar = showSidebar && (
    <aside
      ref={drawerRef}
      className={narrow ? 'layout__sidebar layout__sidebar--drawer' : 'layout__sidebar'}
      data-panel="dmSidebar"
      data-edit-region="dmList"
      data-testid="dm-sidebar"
      style={wide ? { width: sidebarWidth } : undefined}
    >
      <DmSidebar />
      {wide && <UserInfoPanel />}
    </aside>
  );
  const resizer = showSidebar && wide && <PanelResizer panel="dmSidebar" panelSide={sidebarOnRight ? 'right' : 'left'} />;

  return (
    <div className="layout" data-testid="layout">
      <EditLayoutStyles />
      {wide && <LayoutEditor />}
      <NotificationBanner />
      <div className="velmor app layout__row">
        {/* The hidden audio players, the push-to-talk controller and the microphone prompt mount here. */}
        <GlobalAudioRenderer />
        <MicPermissionModal />
        {showRail && <ServerList onServerContextMenu={onServerContextMenu} onDmToggleClick={onDmToggleClick} dmNotifications={dmNotifications} />}
        {narrow && drawerOpen && <div className="layout__scrim" data-testid="drawer-scrim" onClick={() => setDrawerOpen(false)} />}
        {!sidebarOnRight && sidebar}
        {!sidebarOnRight && resizer}
        <main className="layout__main" data-edit-region="main">
          {/* The split-view workspace adopts the page's host in place of the plain area when it is on. */}
          <SplitMain host={mainHost} wide={wide} />
          {createPortal(children, mainHost)}
        </main>
        {sidebarOnRight && resizer}
        {sidebarOnRight && sidebar}
        {serverMenu.visible && <ServerContextMenu menu={serverMenu} onClose={() => setServerMenu(HIDDEN_MENU)} />}
        <FloatingCallIndicator />
        {/* The reputation celebrations and, on wide screens, the resource dock mount here. */}
      </div>
      {bottomNavShown && (
        <MobileBottomNav
          dmUnread={Object.values(dmNotifications).reduce((sum, count) => sum + count, 0)}
          pendingRequests={friends.pendingRequests.length}
        />
      )}
    </div>
  );
}

const Layout = memo(LayoutView);
Layout.displayName = 'Layout';
export default Layout;
export { Layout };
