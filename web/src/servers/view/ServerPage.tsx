// The view of one server: the channel list on one side, the selected
// channel's content chosen by its kind in the middle, and one side panel
// (search, threads or the member list). It checks access, picks the channel
// from the route (or the one to open by default), and answers the window
// events that leave or clear a channel and toggle the side panels.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans } from '@lingui/react/macro';
import { useLocation, useNavigate, useParams } from 'react-router';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';
import { setActiveChannel } from '../../core/messages/index.ts';
import type { Channel, Server } from '../../core/records/index.ts';
import { serverScreeningState, showsScreeningGate } from '../../core/screening/index.ts';
import { getServerById, serverStoreState, setCurrentChannel, setCurrentServer } from '../../core/servers/index.ts';
import { ChannelContent } from '../../conversations/channel/ChannelContent.tsx';
import { ChannelHeader } from '../../conversations/channel/ChannelHeader.tsx';
import { MessageSearchPanel } from '../../conversations/search/MessageSearchPanel.tsx';
import { resolveChannelForServer } from '../../shell/navigation.ts';
import { PanelResizer } from '../../shell/layout/PanelResizer.tsx';
import { usePanel, usePanelLayoutStore } from '../../shell/layout/panelLayoutStore.ts';
import { useMediaQuery } from '../../shell/layout/useMediaQuery.ts';
import { UserInfoPanel } from '../../shell/userPanel/UserInfoPanel.tsx';
import { buttonPrimary, showErrorToast } from '../../shell/ui/index.ts';
import { ChannelList, type Destination } from './ChannelList.tsx';
import { channelsOfServer } from './channelGroups.ts';
import { KindPlaceholder } from './placeholders.tsx';
import { ChannelsAndRoles } from '../guide/ChannelsAndRoles.tsx';
import { ScreeningGate } from '../guide/ScreeningGate.tsx';
import { ServerGuide } from '../guide/ServerGuide.tsx';
import { CHANNEL_KIND_VIEWS, isTextLike } from './channelClick.ts';
import { ThreadPostView, ThreadsSidePanel, useThreadPermissions } from '../../forums/index.ts';
import { MemberList } from '../members/MemberList.tsx';
import { PaintedPanel } from './PaintedPanel.tsx';
import { NARROW_QUERY, requestServerOpen } from './openRequests.ts';
import { endServerOpen, isServerOpening, serverViewShown } from '../../core/serverOpen/index.ts';
import './serverPage.css';

const log = logger('ServerPage');

const DEFAULT_NAV_GAP_MS = 1000;
const HEX = /^[0-9a-f]+$/;

/** The channel id of a server path: the segment after "/channels/" when it is hexadecimal, else the route's. */
export function routeChannelId(pathname: string, param: string | undefined): string | null {
  const match = /\/channels\/([^/?#]+)/.exec(pathname);
  if (match && HEX.test(match[1])) return match[1];
  return param ?? null;
}

type LeaveDetail = { serverId?: string; channelId?: string };

export default function ServerPage() {
  const { serverId = '', channelId: channelParam, postId } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const auth = useSnapshot(authState);
  const userId = auth.user?.id ?? null;
  const { servers, currentServer, serverChannels } = useSnapshot(serverStoreState);
  const screening = useSnapshot(serverScreeningState).screeningStatus[serverId];
  const narrow = useMediaQuery(NARROW_QUERY);
  const channels = channelsOfServer(serverChannels[serverId] as Channel[] | undefined, serverId);
  const routeChannel = routeChannelId(location.pathname, channelParam);

  const [selected, setSelected] = useState<Channel | null>(null);
  const [destination, setDestination] = useState<Destination>(null);
  const [error, setError] = useState<string | null>(null);
  const [chatOpen, setChatOpen] = useState(false);
  const [narrowMembers, setNarrowMembers] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [threadsOpen, setThreadsOpen] = useState(false);
  const defaultChosen = useRef({ servers: new Set<string>(), at: 0 });

  // The open's requests go out with the view's first draw for a server (from a
  // deep link or the router; the rail's click sent them already).
  const [requestedFor, setRequestedFor] = useState<string | null>(null);
  if (serverId && requestedFor !== serverId) {
    setRequestedFor(serverId);
    if (!isServerOpening(serverId)) requestServerOpen(serverId, routeChannel ?? resolveChannelForServer(serverId));
  }
  useEffect(() => {
    serverViewShown(serverId);
    return () => endServerOpen(serverId);
  }, [serverId]);

  // A new server starts with nothing selected.
  const [shownServer, setShownServer] = useState(serverId);
  if (shownServer !== serverId) {
    setShownServer(serverId);
    setSelected(null);
    setDestination(null);
    setChatOpen(false);
    setError(null);
  }
  useEffect(() => {
    defaultChosen.current = { servers: new Set(), at: 0 };
  }, [serverId]);

  // On phones, a "back" that leaves the channel paths shows the list again.
  const onChannelPath = location.pathname.includes('/channels/');
  if (narrow && chatOpen && !onChannelPath) setChatOpen(false);

  // --- access ----------------------------------------------------------------------------
  const known = servers.find((server) => server.id === serverId) as Server | undefined;
  const serverCount = servers.length;
  useEffect(() => {
    if (!serverId || !userId) return;
    if (known) {
      if (serverStoreState.currentServer?.id !== serverId) setCurrentServer(known);
      return;
    }
    if (serverCount === 0) return;
    let live = true;
    getServerById(serverId)
      .then((server) => {
        if (!live) return;
        const members = Array.isArray(server?.members) ? server.members : [];
        if (!server || (!members.includes(userId) && server.type !== 'public')) {
          setError('no-access');
          showErrorToast(t`You do not have access to this server`);
          navigate('/dashboard');
          return;
        }
        setCurrentServer(server);
      })
      .catch((failure: unknown) => {
        if (!live) return;
        log.error('Checking access failed:', failure);
        setError('failed');
        showErrorToast(t`Error accessing server`);
        navigate('/dashboard');
      });
    return () => {
      live = false;
    };
  }, [serverId, userId, known, serverCount, navigate]);

  // --- the channel of the route ------------------------------------------------------------
  const routeTarget = routeChannel ? (channels.find((channel) => channel.id === routeChannel) ?? null) : null;
  const channelCount = channels.length;
  if (routeTarget && selected !== routeTarget) setSelected(routeTarget);
  // The route's channel, or the switch to the narrow layout, opens the chat there.
  const chatKey = routeTarget && narrow ? routeTarget.id : null;
  const [openedFor, setOpenedFor] = useState<string | null>(null);
  if (chatKey !== openedFor) {
    setOpenedFor(chatKey);
    if (chatKey) setChatOpen(true);
  }
  useEffect(() => {
    if (!routeTarget) return;
    setCurrentChannel(routeTarget);
    if (narrow) setActiveChannel(routeTarget.id, false);
  }, [routeTarget, narrow]);
  useEffect(() => {
    if (routeChannel || channelCount === 0 || !serverId) return;
    const chosen = defaultChosen.current;
    if (chosen.servers.has(serverId)) return;
    if (narrow && Date.now() - chosen.at < DEFAULT_NAV_GAP_MS) return;
    const target = resolveChannelForServer(serverId);
    if (!target) return;
    chosen.servers.add(serverId);
    chosen.at = Date.now();
    navigate(`/servers/${serverId}/channels/${target}`, { replace: true });
  }, [routeChannel, channelCount, serverId, narrow, navigate]);

  const selectChannel = (channel: Channel | null) => {
      setDestination(null);
      if (!channel) {
        setSelected(null);
        return;
      }
      if (narrow) setChatOpen(true);
      if (channel.serverId && channel.serverId !== serverId) {
        navigate(`/servers/${channel.serverId}/channels/${channel.id}`, { replace: true });
        return;
      }
      setCurrentChannel(channel);
      setSelected(channel);
      const path = `/servers/${serverId}/channels/${channel.id}`;
      if (routeChannel !== channel.id) navigate(path, { replace: true });
      if (channel.type === 'threads' && location.pathname !== `${path}/threads`) navigate(`${path}/threads`);
  };

  // --- window events ---------------------------------------------------------------------
  const memberPanel = usePanel('memberList');
  const threadRights = useThreadPermissions(serverId, selected?.id ?? '');
  const setCollapsed = usePanelLayoutStore((state) => state.setCollapsed);
  const toggleMembers = () => {
    if (narrow) setNarrowMembers((open) => !open);
    else setCollapsed('memberList', !usePanelLayoutStore.getState().collapsed.memberList);
  };
  const toggleSearch = () => {
    setSearchOpen((open) => !open);
    setThreadsOpen(false);
  };
  const toggleThreads = () => {
    setThreadsOpen((open) => !open);
    setSearchOpen(false);
    if (postId && routeChannel) navigate(`/servers/${serverId}/channels/${routeChannel}`, { replace: true });
  };

  // The window's listeners stay put and reach the latest state through this.
  const latest = useRef({ selected, toggleMembers, toggleSearch });
  useEffect(() => {
    latest.current = { selected, toggleMembers, toggleSearch };
  });
  useEffect(() => {
    const inVoice = () => {
      const type = latest.current.selected?.type;
      return type === 'voice' || type === 'video';
    };
    const ours = (event: Event) => {
      const detail = (event as CustomEvent<LeaveDetail>).detail ?? {};
      const current = latest.current.selected;
      return detail.serverId === serverId && (!current || detail.channelId === current.id);
    };
    const onLeft = (event: Event) => {
      if (!ours(event) || inVoice()) return;
      setSelected(null);
      navigate(`/servers/${serverId}`, { replace: true });
    };
    const onClear = (event: Event) => {
      if (!ours(event) || inVoice()) return;
      setSelected(null);
    };
    const toggleMembers = () => latest.current.toggleMembers();
    const toggleSearch = () => latest.current.toggleSearch();
    const host = window as unknown as { toggleMemberList?: () => void };
    host.toggleMemberList = toggleMembers;
    window.addEventListener('markChannelAsLeft', onLeft);
    window.addEventListener('clearSelectedChannel', onClear);
    window.addEventListener('toggleMemberList', toggleMembers);
    window.addEventListener('toggleSearchPanel', toggleSearch);
    return () => {
      window.removeEventListener('markChannelAsLeft', onLeft);
      window.removeEventListener('clearSelectedChannel', onClear);
      window.removeEventListener('toggleMemberList', toggleMembers);
      window.removeEventListener('toggleSearchPanel', toggleSearch);
      if (host.toggleMemberList === toggleMembers) delete host.toggleMemberList;
    };
  }, [serverId, navigate]);

  // --- what shows ------------------------------------------------------------------------
  if (error) {
    return (
      <div className="srv-error" role="alert" data-testid="server-error">
        <h1>
          <Trans>Error</Trans>
        </h1>
        <p>{error === 'no-access' ? <Trans>You do not have access to this server</Trans> : <Trans>Error accessing server</Trans>}</p>
        <button type="button" className={buttonPrimary} onClick={() => navigate('/dashboard')}>
          <Trans>Return to Dashboard</Trans>
        </button>
      </div>
    );
  }
  const server = (known ?? (currentServer?.id === serverId ? currentServer : null)) as Server | null;
  if (server && showsScreeningGate(server, screening)) return <ScreeningGate server={server} />;
  const membersOpen = narrow ? narrowMembers : !memberPanel.collapsed;
  const textLike = selected ? isTextLike(selected.type) : false;

  let side: ReactNode = null;
  if (searchOpen && selected)
    side = (
      <MessageSearchPanel
        isOpen
        onClose={() => setSearchOpen(false)}
        serverId={serverId}
        channelId={selected.id}
        channelName={selected.name}
        onResultClick={(row) => {
          const channel = typeof row.channelId === 'string' && row.channelId ? row.channelId : selected.id;
          navigate(`/servers/${serverId}/channels/${channel}?msg=${encodeURIComponent(row.id)}`);
        }}
      />
    );
  else if (postId && selected && textLike)
    side = <ThreadPostView key={postId} serverId={serverId} channelId={selected.id} postId={postId} canManageMessages={threadRights.canManageMessages} canModerateThreads={threadRights.canModerate} />;
  else if (threadsOpen && selected && textLike)
    side = (
      <ThreadsSidePanel
        serverId={serverId}
        channelId={selected.id}
        onClose={() => setThreadsOpen(false)}
        onOpenPost={(id) => navigate(`/servers/${serverId}/channels/${selected.id}/threads/${id}`)}
      />
    );
  else if (membersOpen && selected?.type !== 'threads' && !(postId && textLike))
    side = <MemberList serverId={serverId} currentServer={server} isOpen={membersOpen} setIsOpen={(open) => (narrow ? setNarrowMembers(open) : setCollapsed('memberList', !open))} />;
  const sidePanel = side ? (
    narrow ? (
      <PaintedPanel as="aside" serverId={serverId} panel="memberlist" className="srv-side srv-side--narrow">
        {side}
      </PaintedPanel>
    ) : (
      <>
        <PanelResizer panel={searchOpen ? 'searchPanel' : threadsOpen ? 'threadsPanel' : 'memberList'} panelSide="right" />
        <SidePanel serverId={serverId} panel={searchOpen ? 'searchPanel' : threadsOpen ? 'threadsPanel' : 'memberList'}>
          {side}
        </SidePanel>
      </>
    )
  ) : null;

  let content: ReactNode;
  if (destination) {
    const openChannel = (channelId: string) => {
      setDestination(null);
      navigate(`/servers/${serverId}/channels/${channelId}`);
    };
    const Destination = destination === 'guide' ? ServerGuide : ChannelsAndRoles;
    content = <Destination key={serverId} serverId={serverId} serverName={server?.name ?? ''} onClose={() => setDestination(null)} onOpenChannel={openChannel} />;
  } else if (!selected) {
    content = (
      <div className="srv-welcome" data-testid="server-welcome">
        <h1>{server?.name ? <Trans>Welcome to {server.name}!</Trans> : <Trans>Select a channel</Trans>}</h1>
        <p>{narrow ? <Trans>Tap the menu button in the top left to see channels.</Trans> : <Trans>Pick a channel from the sidebar and start hanging out.</Trans>}</p>
        <p className="srv-welcome__hint">{narrow ? <Trans>Tap the menu icon</Trans> : <Trans>Channels are listed on the left</Trans>}</p>
      </div>
    );
  } else if (textLike) {
    content = (
      <ChannelContent
        channel={selected}
        serverName={server?.name ?? ''}
        onToggleMemberList={toggleMembers}
        showMemberList={membersOpen}
        membersSlot={sidePanel}
        isMobile={narrow}
        onMobileBack={() => setChatOpen(false)}
        onToggleSearch={toggleSearch}
        showSearch={searchOpen}
        onToggleThreads={toggleThreads}
        showThreads={threadsOpen}
      />
    );
  } else {
    const KindView = CHANNEL_KIND_VIEWS[String(selected.type)];
    content = (
      <div className="srv-kind">
        <ChannelHeader
          channel={selected}
          serverName={server?.name ?? ''}
          isMobile={narrow}
          onMobileBack={() => setChatOpen(false)}
          onToggleMemberList={selected.type === 'threads' ? undefined : toggleMembers}
          showMemberList={membersOpen}
        />
        <div className="srv-kind__row">
          {KindView ? (
            <KindView serverId={serverId} channelId={selected.id} channelName={selected.name} />
          ) : (
            <KindPlaceholder type={String(selected.type)} name={selected.name} />
          )}
          {sidePanel}
        </div>
      </div>
    );
  }

  const list = (
    <ChannelList
      serverId={serverId}
      currentServer={server}
      selectedChannelId={selected?.id ?? null}
      onChannelSelect={selectChannel}
      onOpenGuide={() => setDestination('guide')}
      onOpenChannelsRoles={() => setDestination('channelsRoles')}
      activeDestination={destination}
      isMobile={narrow}
    />
  );

  if (narrow) {
    return (
      <div className="srv-page srv-page--narrow" data-testid="server-page">
        {chatOpen && selected ? (
          <PaintedPanel serverId={serverId} panel="chat" className="srv-content">
            {content}
          </PaintedPanel>
        ) : (
          <PaintedPanel as="aside" serverId={serverId} panel="sidebar" className="srv-list-panel srv-list-panel--narrow">
            {list}
          </PaintedPanel>
        )}
      </div>
    );
  }
  return (
    <div className="srv-page" data-edit-row="server" data-testid="server-page">
      <ChannelListPanel serverId={serverId}>{list}</ChannelListPanel>
      <PaintedPanel serverId={serverId} panel="chat" className="srv-content" data-edit-region="chat">
        {content}
      </PaintedPanel>
    </div>
  );
}

function ChannelListPanel({ serverId, children }: { serverId: string; children: ReactNode }) {
  const { width, collapsed } = usePanel('channelList');
  // A collapsed list leaves its handle, which offers to show it again.
  if (collapsed) return <PanelResizer panel="channelList" panelSide="left" />;
  return (
    <>
      <PaintedPanel as="aside" serverId={serverId} panel="sidebar" className="srv-list-panel" data-panel="channelList" data-edit-region="channelList" style={{ width }}>
        {children}
        <UserInfoPanel />
      </PaintedPanel>
      <PanelResizer panel="channelList" panelSide="left" />
    </>
  );
}

function SidePanel({ serverId, panel, children }: { serverId: string; panel: 'memberList' | 'searchPanel' | 'threadsPanel'; children: ReactNode }) {
  const { width } = usePanel(panel);
  if (panel === 'memberList') {
    return (
      <PaintedPanel as="aside" serverId={serverId} panel="memberlist" className="srv-side" data-panel={panel} data-edit-region="memberList" style={{ width }}>
        {children}
      </PaintedPanel>
    );
  }
  return (
    <aside className="srv-side" data-panel={panel} style={{ width }}>
      {children}
    </aside>
  );
}
