// The server rail: home, a bubble per direct conversation with unread
// messages, the servers on the rail (the pinned ones, else the first four),
// the drawer with the others, and the buttons to add a server and to
// discover servers. Rail icons reorder by dragging; drawer servers pin by
// dragging onto the rail or with their button.
import { useEffect, useRef, useState, type DragEvent, type MouseEvent, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Compass, Crown, FolderOpen, Pin, Plus, X } from 'lucide-react';
import { useLocation, useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { authState } from '../../core/auth/index.ts';
import { setCurrentServer } from '../../core/servers/index.ts';
import { messageState } from '../../core/messages/index.ts';
import { cancelServerHover, hoverServer } from '../../core/serverOpen/index.ts';
import { dmPath, resolveChannelForServer } from '../../shell/navigation.ts';
import { deleteDmConversation } from '../../core/dms/index.ts';
import { useQueryClient } from '@tanstack/react-query';
import { fetchUserProfile } from '../../core/profiles/index.ts';
import { friendState } from '../../core/friends/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { type Server as ServerRecord } from '../../core/records/index.ts';
import { openModal } from '../../shell/overlays/modalStack.tsx';
import { confirmDialog, cx, HouseGlyph, menuItemDanger, menuPanel, ServerIcon, showErrorToast, showSuccessToast, useFocusReturnWhile, UserAvatar } from '../../shell/ui/index.ts';
import { useIsNarrowLayout } from '../../messaging/composer/surroundings.ts';
import {
  autoPin,
  countText,
  moveOnRail,
  orderedServers,
  orderKey,
  pinAt,
  pinFront,
  pinnedKey,
  readIdList,
  splitRail,
  unpin,
  writeIdList,
} from './railOrder.ts';
import { ServerModal } from './ServerModal.tsx';
import { requestServerOpen } from '../view/openRequests.ts';
import './rail.css';

export const SERVER_DRAG_TYPE = 'application/x-velmor-server';
const HOLD_MS = 600;

export interface ServerListProps {
  onServerContextMenu: (event: MouseEvent, server: ServerRecord) => void;
  onDmToggleClick: (event: MouseEvent) => void;
  dmNotifications: Record<string, number>;
}

/** max(unread, mentions) of a server: its loaded channels' counts, else the server's total. */
function useUnreadFigures(): (serverId: string) => number {
  const { serverChannels, unreadCounts, mentionCounts, serverUnreadTotals } = useSnapshot(serverStoreState);
  return (serverId) => {
    const channels = serverChannels[serverId] ?? [];
    const unread = channels.length > 0 ? channels.reduce((sum, channel) => sum + (unreadCounts[channel.id] ?? 0), 0) : (serverUnreadTotals[serverId] ?? 0);
    const mentions = channels.reduce((sum, channel) => sum + Math.max(0, mentionCounts[channel.id] ?? 0), 0);
    return Math.max(unread, mentions);
  };
}

function RailTip({ label, children }: { label: string; children: ReactNode }) {
  return (
    <span className="rail__tip" data-tip={label} data-tip-pos="right">
      {children}
    </span>
  );
}

function DmBubble({ userId, count }: { userId: string; count: number }) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const queryClient = useQueryClient();
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  useFocusReturnWhile(menuAt !== null);
  useEffect(() => {
    if (!menuAt) return;
    const close = () => setMenuAt(null);
    // The next click or right click anywhere closes the menu.
    const timer = setTimeout(() => {
      document.addEventListener('click', close, { once: true });
      document.addEventListener('contextmenu', close, { once: true });
    });
    return () => {
      clearTimeout(timer);
      document.removeEventListener('click', close);
      document.removeEventListener('contextmenu', close);
    };
  }, [menuAt]);
  const { conversations } = useSnapshot(friendState);
  const known = conversations.find((conversation) => conversation.otherUserId === userId)?.otherUser;
  const [profile, setProfile] = useState<{ name?: string | null; username?: string | null; avatarUrl?: string | null } | null>(null);
  useEffect(() => {
    if (known) return;
    let live = true;
    fetchUserProfile(userId)
      .then((found) => live && setProfile(found))
      .catch(() => live && setProfile({}));
    return () => {
      live = false;
    };
  }, [known, userId]);
  const user = known ?? profile;
  if (!user) return <div className="rail__item rail__item--pulse" aria-hidden="true" />;
  const displayName = user.name || user.username || t`Unknown User`;
  const label = count === 1 ? t`${displayName} — ${count} unread message` : t`${displayName} — ${count} unread messages`;
  const remove = async () => {
    setMenuAt(null);
    const confirmed = await confirmDialog({
      title: t`Delete conversation`,
      body: t`It is removed from your side only — they keep their copy.`,
      confirmLabel: t`Delete conversation`,
      cancelLabel: t`Keep it`,
      destructive: true,
    });
    if (!confirmed) return;
    const result = await deleteDmConversation(userId, queryClient);
    if (!result.success) {
      showErrorToast(t`Failed to remove conversation`);
      return;
    }
    if (pathname.startsWith('/dm/') && decodeURIComponent(pathname.slice(4)) === userId) navigate('/');
    showSuccessToast(t`Conversation removed`);
  };
  return (
    <>
      <RailTip label={label}>
        <button
          type="button"
          className="rail__item rail__item--dm"
          aria-label={label}
          onClick={() => navigate(dmPath({ id: userId, username: user.username }))}
          onContextMenu={(event) => {
            event.preventDefault();
            setMenuAt({ x: event.clientX, y: event.clientY });
          }}
        >
          <UserAvatar user={{ id: userId, ...user }} userId={userId} size="lg" />
          <span className="rail__badge">{countText(count)}</span>
        </button>
      </RailTip>
      {menuAt ? (
        <div role="menu" className={menuPanel} style={{ position: 'fixed', left: menuAt.x, top: menuAt.y, zIndex: 70 }}>
          <button type="button" role="menuitem" className={menuItemDanger} onClick={() => void remove()}>
            <Trans>Delete Conversation</Trans>
          </button>
        </div>
      ) : null}
    </>
  );
}

export function ServerList({ onServerContextMenu, onDmToggleClick, dmNotifications }: ServerListProps) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const narrow = useIsNarrowLayout();
  const { servers, currentServer } = useSnapshot(serverStoreState);
  const userId = useSnapshot(authState).user?.id ?? '';
  const unreadOf = useUnreadFigures();

  // Bumped after every change of the two stored lists.
  const [, setVersion] = useState(0);
  const order = userId ? readIdList(orderKey(userId)) : [];
  const pinned = userId ? readIdList(pinnedKey(userId)) : [];
  const ordered = orderedServers(servers as ServerRecord[], order);
  const { rail, drawer } = splitRail(ordered, pinned);

  const savePinned = (ids: string[]) => {
    if (!userId) return;
    writeIdList(pinnedKey(userId), ids, 'Failed to save pinned servers:');
    setVersion((value) => value + 1);
  };
  const saveOrder = (ids: string[]) => {
    if (!userId) return;
    writeIdList(orderKey(userId), ids, 'Failed to save server order:');
  };

  // New servers go onto the rail.
  const known = useRef<{ userId: string; ids: Set<string>; ordered: string[] } | null>(null);
  const ids = servers.map((server) => server.id).join(',');
  useEffect(() => {
    if (!userId) return;
    const current = ids ? ids.split(',') : [];
    const previous = known.current;
    if (previous && previous.userId === userId) {
      const stored = readIdList(pinnedKey(userId));
      const next = autoPin(stored, previous.ids, current, previous.ordered);
      if (next.join(',') !== stored.join(',')) {
        writeIdList(pinnedKey(userId), next, 'Failed to save pinned servers:');
        setVersion((value) => value + 1);
      }
    }
    known.current = { userId, ids: new Set(current), ordered: orderedServers(current.map((id) => ({ id })), readIdList(orderKey(userId))).map((server) => server.id) };
  }, [ids, userId]);

  const openServer = (server: ServerRecord) => {
    const channelId = resolveChannelForServer(server.id);
    requestServerOpen(server.id, channelId);
    const show = () => {
      setCurrentServer(server);
      try {
        sessionStorage.setItem('navigatedFromUI', 'true');
      } catch {
        // Only a hint.
      }
      navigate(channelId ? `/servers/${server.id}/channels/${channelId}` : `/servers/${server.id}`);
    };
    // A channel whose page is here shows at once. One still asking for it lets the
    // open's requests go out first: the server's view, drawn meanwhile, would hold them back.
    if (channelId && messageState.channels[channelId]?.ready) show();
    else setTimeout(show, 0);
  };

  const homeActive = pathname === '/' || pathname === '/dashboard' || pathname.startsWith('/dm/');
  useEffect(() => {
    if (homeActive && serverStoreState.currentServer) setCurrentServer(null);
  }, [homeActive]);

  // --- drag and drop -------------------------------------------------------------------
  const [drag, setDrag] = useState<{ from: 'rail' | 'drawer'; id: string } | null>(null);
  const [hoverSlot, setHoverSlot] = useState<number | null>(null);
  const [drawerHover, setDrawerHover] = useState(false);
  const endDrag = () => {
    setDrag(null);
    setHoverSlot(null);
    setDrawerHover(false);
  };
  const railIds = rail.map((server) => server.id);
  const dropOnSlot = (slot: number) => {
    if (!drag) return;
    if (drag.from === 'rail') {
      const from = railIds.indexOf(drag.id);
      if (from >= 0) {
        const next = moveOnRail(railIds, from, slot);
        if (next.join(',') !== railIds.join(',')) {
          savePinned(next);
          saveOrder([...next, ...drawer.map((server) => server.id)]);
        }
      }
    } else {
      savePinned(pinAt(pinned.length > 0 ? pinned : [], drag.id, slot));
    }
    endDrag();
  };
  const slot = (index: number) => (
    <div
      key={`slot-${index}`}
      className={cx('rail__slot', drag && hoverSlot === index && 'rail__slot--on')}
      data-testid="rail-slot"
      onDragOver={(event) => {
        if (!drag) return;
        event.preventDefault();
        setHoverSlot(index);
      }}
      onDragLeave={() => setHoverSlot((value) => (value === index ? null : value))}
      onDrop={(event) => {
        event.preventDefault();
        dropOnSlot(index);
      }}
    />
  );

  const startRailDrag = (event: DragEvent, server: ServerRecord) => {
    event.dataTransfer.setData(SERVER_DRAG_TYPE, JSON.stringify({ serverId: server.id }));
    event.dataTransfer.setData('text/plain', `velmor-server:${server.id}`);
    event.dataTransfer.effectAllowed = 'copyMove';
    setDrag({ from: 'rail', id: server.id });
  };

  // A held touch on a rail icon offers to move it to the drawer.
  const hold = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelHold = () => {
    if (hold.current) clearTimeout(hold.current);
    hold.current = null;
  };
  const startHold = (server: ServerRecord) => {
    cancelHold();
    hold.current = setTimeout(async () => {
      hold.current = null;
      const name = server.name;
      const confirmed = await confirmDialog({
        title: t`Move to drawer`,
        body: t`${name} moves out of the sidebar. You can drag it back any time.`,
        confirmLabel: t`Move it`,
        cancelLabel: t`Leave it`,
      });
      if (confirmed) savePinned(unpin(pinned.length > 0 ? pinned : railIds, server.id));
    }, HOLD_MS);
  };

  // --- the drawer ----------------------------------------------------------------------
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [drawerAt, setDrawerAt] = useState<{ left: number; top: number } | null>(null);
  const [search, setSearch] = useState('');
  const drawerButton = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!drawerOpen) return;
    const onDown = (event: globalThis.MouseEvent) => {
      const target = event.target as Node;
      if (popover.current?.contains(target) || drawerButton.current?.contains(target)) return;
      setDrawerOpen(false);
      setSearch('');
    };
    // Escape closes it too, and the focus goes back to the drawer's button.
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      setDrawerOpen(false);
      setSearch('');
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [drawerOpen]);
  useFocusReturnWhile(drawerOpen);
  const drawerUnread = drawer.reduce((sum, server) => sum + unreadOf(server.id), 0);
  const drawerBadge = drawerUnread > 0 ? countText(drawerUnread) : drawer.length > 0 ? String(drawer.length) : null;
  const drawerCount = drawer.length;
  const found = drawer.filter((server) => server.name.toLowerCase().includes(search.trim().toLowerCase()));
  const pin = (server: ServerRecord) => savePinned(pinFront(pinned, server.id));

  const owner = (server: ServerRecord) => !!userId && server.ownerId === userId;
  // A rail icon shows initials and a count; its name is the server's, with what the count and the crown tell.
  const railServerName = (name: string, figure: number, own: boolean): string => {
    const count = countText(figure);
    const parts = [name];
    if (count) parts.push(t`${count} unread`);
    if (own) parts.push(t`You own this server`);
    return parts.join(', ');
  };

  return (
    <nav className="rail" data-edit-region="rail" aria-label={t`Servers`} data-testid="server-rail">
      <RailTip label={t`Home`}>
        <button
          type="button"
          className={cx('rail__item rail__item--home', homeActive && 'rail__item--active')}
          aria-label={t`Home`}
          aria-current={homeActive ? 'page' : undefined}
          onClick={(event) => {
            setCurrentServer(null);
            // "/" leads to the dashboard; go there at once.
            navigate('/dashboard');
            // On narrow screens home also opens the conversations drawer.
            onDmToggleClick(event);
          }}
        >
          <HouseGlyph size={22} />
        </button>
      </RailTip>
      {Object.entries(dmNotifications)
        .filter(([, count]) => count > 0)
        .map(([dmUserId, count]) => (
          <DmBubble key={dmUserId} userId={dmUserId} count={count} />
        ))}
      <div className="rail__sep" aria-hidden="true" />
      <div className="rail__servers" onDragEnd={endDrag}>
        {rail.length === 0 ? (
          <div
            className={cx('rail__empty', drag && 'rail__slot--on')}
            onDragOver={(event) => drag && event.preventDefault()}
            onDrop={(event) => {
              event.preventDefault();
              dropOnSlot(0);
            }}
          >
            {drawerCount > 0 ? (
              <Trans>
                Open folder to
                <br />
                drag servers here
              </Trans>
            ) : null}
          </div>
        ) : null}
        {rail.map((server, index) => {
          const figure = unreadOf(server.id);
          const active = currentServer?.id === server.id && pathname.startsWith('/servers/');
          return [
            slot(index),
            <RailTip key={server.id} label={server.name}>
              <button
                type="button"
                className={cx('rail__item rail__server', active && 'rail__item--active', figure > 0 && 'rail__item--unread')}
                aria-current={active ? 'page' : undefined}
                data-testid="rail-server"
                data-server-id={server.id}
                draggable={!narrow}
                onDragStart={(event) => startRailDrag(event, server)}
                onClick={() => openServer(server)}
                onMouseEnter={() => hoverServer(server.id, () => resolveChannelForServer(server.id))}
                onMouseLeave={cancelServerHover}
                onContextMenu={(event) => onServerContextMenu(event, server)}
                onTouchStart={() => startHold(server)}
                onTouchMove={cancelHold}
                onTouchEnd={cancelHold}
              >
                {/* The initials and the count are drawn for the eye; assistive technology reads the name. */}
                <span className="rail__name">{railServerName(server.name, figure, owner(server))}</span>
                <ServerIcon server={server} size="rail" aria-hidden />
                {countText(figure) ? (
                  <span className="rail__badge" aria-hidden="true">
                    {countText(figure)}
                  </span>
                ) : null}
                {owner(server) ? (
                  <span className="rail__owner" aria-hidden="true">
                    <Crown size={10} aria-hidden="true" />
                  </span>
                ) : null}
              </button>
            </RailTip>,
          ];
        })}
        {rail.length > 0 ? slot(rail.length) : null}
      </div>
      <RailTip label={drawerCount > 0 ? t`${drawerCount} more servers` : t`Drag servers here to hide`}>
        <button
          ref={drawerButton}
          type="button"
          className={cx('rail__item rail__drawer', drawerCount === 0 && 'rail__drawer--empty', drawerHover && 'rail__drawer--hover')}
          aria-label={drawerCount > 0 ? t`${drawerCount} more servers` : t`Drag servers here to hide`}
          aria-expanded={drawerOpen}
          data-testid="rail-drawer"
          onClick={(event) => {
            if (drawerCount === 0) return;
            const box = event.currentTarget.getBoundingClientRect();
            setDrawerAt({ left: box.right + 8, top: Math.max(16, box.top - 120) });
            setDrawerOpen((open) => !open);
          }}
          onDragOver={(event) => {
            if (drag?.from !== 'rail') return;
            event.preventDefault();
            setDrawerHover(true);
          }}
          onDragLeave={() => setDrawerHover(false)}
          onDrop={(event) => {
            event.preventDefault();
            if (drag?.from === 'rail') savePinned(unpin(pinned.length > 0 ? pinned : railIds, drag.id));
            endDrag();
          }}
        >
          <FolderOpen size={20} aria-hidden="true" />
          {drawerBadge ? <span className="rail__badge rail__badge--drawer">{drawerBadge}</span> : null}
        </button>
      </RailTip>
      <RailTip label={t`Add a Server`}>
        <button type="button" className="rail__item rail__add" aria-label={t`Add a Server`} onClick={() => openModal(ServerModal)}>
          <Plus size={22} aria-hidden="true" />
        </button>
      </RailTip>
      <RailTip label={t`Discover Servers`}>
        <button type="button" className="rail__item rail__add" aria-label={t`Discover Servers`} onClick={() => navigate('/dashboard?view=discover')}>
          <Compass size={22} aria-hidden="true" />
        </button>
      </RailTip>
      {drawerOpen && drawerCount > 0 ? (
        <div
          ref={popover}
          className={cx('rail-drawer', narrow && 'rail-drawer--narrow')}
          role="dialog"
          aria-label={t`More Servers (${drawerCount})`}
          data-testid="rail-drawer-popover"
          style={narrow || !drawerAt ? undefined : drawerAt}
        >
          <div className="rail-drawer__head">
            <strong>
              <Trans>More Servers ({drawerCount})</Trans>
            </strong>
            <button type="button" className="rail-drawer__close" aria-label={t`Close`} onClick={() => setDrawerOpen(false)}>
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          <p className="rail-drawer__hint">
            <Trans>Drag to sidebar to pin</Trans>
          </p>
          <input className="k-field rail-drawer__search" placeholder={t`Search servers...`} aria-label={t`Search servers...`} value={search} onChange={(event) => setSearch(event.target.value)} />
          <ul className="rail-drawer__list">
            {found.map((server) => {
              const figure = countText(unreadOf(server.id));
              return (
                <li
                  key={server.id}
                  className="rail-drawer__entry"
                  draggable={!narrow}
                  onDragStart={(event) => {
                    event.dataTransfer.setData('application/json', JSON.stringify({ fromDrawer: true, serverId: server.id }));
                    event.dataTransfer.setData('text/plain', server.id);
                    setDrag({ from: 'drawer', id: server.id });
                  }}
                  onDragEnd={endDrag}
                >
                  <button
                    type="button"
                    className="rail-drawer__open"
                    onClick={() => {
                      setDrawerOpen(false);
                      openServer(server);
                    }}
                  >
                    <ServerIcon server={server} size="sm" />
                    <span className="rail-drawer__name">{server.name}</span>
                    {owner(server) ? <Crown size={12} aria-label={t`You own this server`} /> : null}
                    {figure ? <span className="rail__badge rail__badge--inline">{figure}</span> : null}
                  </button>
                  <button type="button" className="rail-drawer__pin" aria-label={narrow ? t`Move to sidebar` : t`Pin to sidebar`} data-tip={narrow ? t`Move to sidebar` : t`Pin to sidebar`} onClick={() => pin(server)}>
                    <Pin size={14} aria-hidden="true" />
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      ) : null}
    </nav>
  );
}
