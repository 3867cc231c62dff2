// The server's channel list: the banner header with its info panel, the two
// fixed destinations, and the channels grouped by category with collapsed
// state, badges and the loading and empty states; for members who manage
// channels also the drag-and-drop ordering, the channel and category menus and
// their dialogs.
import { Component, useCallback, useEffect, useMemo, useRef, useState, type ErrorInfo, type MouseEvent, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { BookOpen, ChevronDown, Globe, Lock, Plus, Shapes } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { logger } from '../../core/logger.ts';
import { fetchInitialMessages, messageState } from '../../core/messages/index.ts';
import { hasPermission, PERMISSIONS, permissionState, useHasAnyPermission, useHasPermission } from '../../core/permissions/index.ts';
import type { Category, Channel, Server } from '../../core/records/index.ts';
import { requestServerCategories, serverStoreState, setServerCategories } from '../../core/servers/index.ts';
import { openContextMenu } from '../../shell/overlays/contextMenu.tsx';
import { buttonPrimary, buttonSecondary, copyToClipboard, cssUrl, cx, DropSlot, menuItem, menuItemDanger, ServerIcon, useDeveloperMode, useRovingFocus, VerifiedBadge } from '../../shell/ui/index.ts';
import { ChannelContextMenu, CLOSED_CHANNEL_MENU, type ChannelMenuState } from '../manage/ChannelContextMenu.tsx';
import { confirmDeleteCategory, confirmDeleteChannel, openCategoryForm, openChannelWebhooks, openCreateChannel, openEditChannel } from '../manage/channelManagement.tsx';
import { openChannelPermissions } from '../manage/permissions/openChannelPermissions.tsx';
import { useChannelDragDrop } from '../manage/useChannelDragDrop.ts';
import { useBannerLook } from './bannerColor.ts';
import { ChannelButton } from './ChannelButton.tsx';
import { categoryColor, channelsOfServer, groupChannels, UNCATEGORIZED_PREFIX, useCollapsedCategories, type CategoryGroup } from './channelGroups.ts';

const log = logger('ChannelList');

const LOADING_CAP_MS = 2000;
const CATEGORY_TIMEOUT_MS = 3000;
const PREFETCH_DELAY_MS = 1000;
const PREFETCH_GAP_MS = 500;
const PREFETCH_COUNT = 3;
const WORKSPACE_DRAG_MIN_WIDTH = 768;

/** Whether the user may edit and delete this channel: server-wide rights, else the channel's own set. */
function channelRight(serverId: string, channelId: string, fallback: boolean): boolean {
  const entry = permissionState.bulkPermissionCache[serverId];
  if (!entry) return fallback;
  const server = entry.data.permissions.server;
  if (hasPermission(server, PERMISSIONS.MANAGE_CHANNELS) || hasPermission(server, PERMISSIONS.ADMINISTRATOR)) return true;
  const own = entry.data.permissions.channels[channelId]?.permissions;
  return own !== undefined && (hasPermission(own, PERMISSIONS.MANAGE_CHANNELS) || hasPermission(own, PERMISSIONS.ADMINISTRATOR));
}

export type Destination = 'guide' | 'channelsRoles' | null;

export interface ChannelListProps {
  onChannelSelect: (channel: Channel | null) => void;
  onOpenGuide: () => void;
  onOpenChannelsRoles: () => void;
  activeDestination: Destination;
  currentServer: Server | null;
  serverId: string;
  selectedChannelId: string | null;
  width?: number;
  isMobile?: boolean;
}

class ListBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  componentDidCatch(error: Error, info: ErrorInfo) {
    log.error('Channel list failed:', error, info.componentStack);
  }
  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="srv-list__error" role="alert">
        <strong>
          <Trans>Something went wrong</Trans>
        </strong>
        <p>
          <Trans>The channel list could not be shown.</Trans>
        </p>
        <button type="button" className={buttonSecondary} onClick={() => this.setState({ failed: false })}>
          <Trans>Try again</Trans>
        </button>
      </div>
    );
  }
}

export function ChannelList(props: ChannelListProps) {
  if (props.width === 0) return null;
  return (
    <ListBoundary>
      <ChannelListView {...props} />
    </ListBoundary>
  );
}

function BannerHeader({ server, serverId }: { server: Server | null; serverId: string }) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const iconUrl = server ? ((server.iconUrl as string | undefined) ?? server.icon) : null;
  const look = useBannerLook(server?.bannerUrl, iconUrl);
  const isPublic = server?.isPublic === true || server?.type === 'public';
  const count = typeof server?.memberCount === 'number' ? server.memberCount : null;
  const style =
    look.source === 'server' ? { backgroundImage: cssUrl(server!.bannerUrl) } : { backgroundColor: look.tint ?? 'var(--bg-plate)' };
  return (
    <>
      <button
        type="button"
        className={cx('srv-banner', look.source === 'server' && 'srv-banner--image')}
        data-banner-source={look.source}
        data-testid="server-banner"
        aria-expanded={open}
        aria-controls="server-info-panel"
        style={style}
        onClick={() => setOpen((value) => !value)}
      >
        {look.source !== 'server' && server ? <ServerIcon server={server} size="rail" className="srv-banner__icon" /> : null}
        <span className="srv-banner__meta">
          {isPublic ? <Globe size={12} aria-hidden="true" /> : <Lock size={12} aria-hidden="true" />}
          {isPublic ? <Trans>Public</Trans> : <Trans>Private</Trans>}
          {count !== null ? (
            <>
              {' · '}
              {count === 1 ? <Trans>{count} member</Trans> : <Trans>{count} members</Trans>}
            </>
          ) : null}
        </span>
        <span className="srv-banner__name">
          <span className="srv-banner__title">{server?.name ?? t`Loading server…`}</span>
          {server?.verified ? <VerifiedBadge verified /> : null}
          <ChevronDown size={16} aria-hidden="true" className={cx('srv-banner__chevron', open && 'srv-banner__chevron--open')} />
        </span>
      </button>
      {open ? (
        <div id="server-info-panel" className="srv-info" data-testid="server-info-panel">
          <p>{server?.description || t`This server hasn't written a description yet.`}</p>
          <button type="button" className={buttonSecondary} onClick={() => navigate(`/servers/${serverId}/settings`)}>
            <Trans>Server settings</Trans>
          </button>
        </div>
      ) : null}
    </>
  );
}

function ChannelListView({ onChannelSelect, onOpenGuide, onOpenChannelsRoles, activeDestination, currentServer, serverId, selectedChannelId, isMobile = false }: ChannelListProps) {
  const { t } = useLingui();
  // The list is one stop of the Tab order; Up and Down walk its rows and buttons.
  const rows = useRovingFocus('vertical');
  const { serverChannels, serverCategories } = useSnapshot(serverStoreState);
  const channels = useMemo(() => channelsOfServer(serverChannels[serverId] as Channel[] | undefined, serverId), [serverChannels, serverId]);
  const categories = serverCategories[serverId] as Category[] | undefined;
  const groups = useMemo(() => groupChannels(channels, categories ?? [], serverId), [channels, categories, serverId]);
  const { toggle, isCollapsed } = useCollapsedCategories(serverId);
  const manageChannels = useHasPermission(serverId, PERMISSIONS.MANAGE_CHANNELS);
  const manageWebhooks = useHasPermission(serverId, PERMISSIONS.MANAGE_WEBHOOKS).can;
  const anyManage = useHasAnyPermission(serverId, [PERMISSIONS.MANAGE_CHANNELS, PERMISSIONS.ADMINISTRATOR]);
  const canManage = !manageChannels.isLoading && manageChannels.can;
  const manageFlag = canManage || (!anyManage.isLoading && anyManage.can);
  const developerMode = useDeveloperMode();
  const drag = useChannelDragDrop(serverId, groups, manageFlag);
  const [channelMenu, setChannelMenu] = useState<ChannelMenuState>(CLOSED_CHANNEL_MENU);
  const [menuRights, setMenuRights] = useState<Record<string, boolean>>({});
  const closeChannelMenu = useCallback(() => setChannelMenu(CLOSED_CHANNEL_MENU), []);
  const openChannelMenu = useCallback(
    (event: MouseEvent, channel: Channel) => {
      event.preventDefault();
      event.stopPropagation();
      setMenuRights((old) => ({ ...old, [channel.id]: channelRight(serverId, channel.id, canManage) }));
      setChannelMenu({ visible: true, x: event.clientX, y: event.clientY, channelId: channel.id });
    },
    [serverId, canManage],
  );
  const menuChannel = channelMenu.channelId ? (channels.find((channel) => channel.id === channelMenu.channelId) ?? null) : null;
  const rowsDraggable = manageFlag || window.innerWidth >= WORKSPACE_DRAG_MIN_WIDTH;

  const openCategoryMenu = (event: MouseEvent, group: CategoryGroup) => {
    if (!manageFlag || group.id.startsWith(UNCATEGORIZED_PREFIX)) return;
    const category = (categories ?? []).find((item) => item.id === group.id) ?? group;
    openContextMenu(event, () => (
      <>
        <button type="button" role="menuitem" className={menuItem} onClick={() => openCategoryForm(serverId)}>
          <Trans>Create Category</Trans>
        </button>
        <button type="button" role="menuitem" className={menuItem} onClick={() => openCategoryForm(serverId, category)}>
          <Trans>Edit Category</Trans>
        </button>
        <button type="button" role="menuitem" className={menuItem} onClick={() => openChannelPermissions({ serverId, category })}>
          <Trans>Category Permissions</Trans>
        </button>
        <hr className="mg-menu__sep" />
        <button type="button" role="menuitem" className={menuItemDanger} onClick={() => void confirmDeleteCategory(serverId, category)}>
          <Trans>Delete Category</Trans>
        </button>
        {developerMode ? (
          <button type="button" role="menuitem" className={menuItem} onClick={() => copyToClipboard(category.id, t`Category ID copied`)}>
            <Trans>Copy Category ID</Trans>
          </button>
        ) : null}
      </>
    ));
  };

  // Loading while the server has no channels, for at most 2 s after its count last changed.
  const [settled, setSettled] = useState<{ serverId: string; count: number } | null>(null);
  const count = channels.length;
  useEffect(() => {
    const timer = setTimeout(() => setSettled({ serverId, count }), LOADING_CAP_MS);
    return () => clearTimeout(timer);
  }, [serverId, count]);
  const loading = count === 0 && !(settled?.serverId === serverId && settled.count === count);

  // Categories the store lacks while channels name one.
  const asked = useRef(new Set<string>());
  const needsCategories = !categories?.length && channels.some((channel) => channel.categoryId && channel.categoryId !== 'uncategorized');
  useEffect(() => {
    if (!needsCategories || asked.current.has(serverId)) return;
    asked.current.add(serverId);
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), CATEGORY_TIMEOUT_MS);
    requestServerCategories(serverId, controller.signal)
      .then((answer) => {
        const list = answer?.data?.categories;
        if (Array.isArray(list)) setServerCategories(serverId, list);
      })
      .catch((error: unknown) => {
        if (controller.signal.aborted) log.warn('Categories API timeout - using channels without categories');
        else log.error('Loading categories failed:', error);
      })
      .finally(() => clearTimeout(timer));
    return () => clearTimeout(timer);
  }, [needsCategories, serverId]);

  // On phones the first channels' history is fetched ahead, one after another.
  const prefetched = useRef(new Set<string>());
  useEffect(() => {
    if (!isMobile || count === 0 || prefetched.current.has(serverId)) return;
    prefetched.current.add(serverId);
    const timers: ReturnType<typeof setTimeout>[] = [];
    const ids = channels.map((channel) => channel.id);
    timers.push(
      setTimeout(() => {
        const waiting = ids.filter((id) => !messageState.channels[id]?.ready).slice(0, PREFETCH_COUNT);
        waiting.forEach((id, index) => timers.push(setTimeout(() => void fetchInitialMessages(id).catch(() => undefined), index * PREFETCH_GAP_MS)));
      }, PREFETCH_DELAY_MS),
    );
    return () => timers.forEach(clearTimeout);
    // The ids are read once per server.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isMobile, serverId, count > 0]);

  const slotActive = (type: 'category-reorder' | 'channel-reorder', id: string, position: 'before' | 'after') =>
    drag.dropTarget.type === type && drag.dropTarget.id === id && drag.dropTarget.position === position;

  const channelSlot = (channel: Channel, position: 'before' | 'after') =>
    drag.draggedChannel ? (
      <DropSlot
        active={slotActive('channel-reorder', channel.id, position)}
        onDragOver={(event) => drag.handleIndicatorDragOver(event, { type: 'channel-reorder', id: channel.id, position })}
        onDrop={drag.handleSlotDrop}
      />
    ) : null;

  const categorySlot = (group: CategoryGroup, position: 'before' | 'after') =>
    drag.draggedCategory && !group.id.startsWith(UNCATEGORIZED_PREFIX) ? (
      <DropSlot
        rowHeight={position === 'before' ? 42 : 44}
        active={slotActive('category-reorder', group.id, position)}
        onDragOver={(event) => drag.handleIndicatorDragOver(event, { type: 'category-reorder', id: group.id, position })}
        onDrop={drag.handleSlotDrop}
      />
    ) : null;

  const renderGroup = (group: CategoryGroup) => {
    const collapsed = isCollapsed(group.id);
    const synthetic = group.id.startsWith(UNCATEGORIZED_PREFIX);
    const color = categoryColor(group.color);
    const highlighted = drag.draggedChannel !== null && drag.dropTarget.type === 'category' && drag.dropTarget.id === group.id;
    return (
      <div key={group.id} onDragOver={(event) => drag.handleGapDragOver(event, group)} onDrop={drag.handleGapDrop}>
        {categorySlot(group, 'before')}
        <section
          className={cx('srv-group', highlighted && 'srv-group--drop')}
          data-category-id={group.id}
          onDragOver={(event) => drag.handleCategoryDragOver(event, group)}
          onDragLeave={drag.handleCategoryDragLeave}
          onDrop={(event) => drag.handleCategoryDrop(event, group)}
        >
          <div
            className="srv-group__head"
            draggable={manageFlag && !synthetic}
            onDragStart={(event) => drag.handleCategoryDragStart(event, group)}
            onDragEnd={drag.handleCategoryDragEnd}
            onContextMenu={(event) => openCategoryMenu(event, group)}
          >
            {/* Not a <button>: Chromium starts no drag on one, and the toggle covers most of the draggable header. */}
            <div
              role="button"
              tabIndex={0}
              className="srv-group__toggle"
              aria-expanded={!collapsed}
              style={color ? { color } : undefined}
              onClick={() => toggle(group.id)}
              onKeyDown={(event) => {
                if (event.key === 'Enter' || event.key === ' ') {
                  event.preventDefault();
                  toggle(group.id);
                }
              }}
            >
              <ChevronDown size={12} aria-hidden="true" className={cx('srv-group__chevron', collapsed && 'srv-group__chevron--collapsed')} />
              <span>{synthetic ? t`Uncategorized` : group.name}</span>
            </div>
            {canManage ? (
              <button type="button" className="srv-group__add" aria-label={t`Create Channel`} data-tip={t`Create Channel`} onClick={() => openCreateChannel(serverId)}>
                <Plus size={14} aria-hidden="true" />
              </button>
            ) : null}
          </div>
          {group.channels.map((channel) => (
            <div
              key={channel.id}
              className={cx('srv-drag', drag.draggedChannel?.id === channel.id && 'srv-drag--source')}
              data-drag-channel={channel.id}
              draggable={rowsDraggable && !collapsed}
              onDragStart={(event) => drag.handleChannelDragStart(event, channel)}
              onDragEnd={drag.handleChannelDragEnd}
              onDragOver={(event) => drag.handleChannelDragOverForReorder(event, channel)}
              onDrop={(event) => drag.handleChannelDropForReorder(event)}
            >
              {!collapsed ? channelSlot(channel, 'before') : null}
              <ChannelButton
                channel={channel}
                serverId={serverId}
                isSelected={channel.id === selectedChannelId}
                onClick={onChannelSelect}
                onlyIfSelected={collapsed}
                isMobile={isMobile}
                onContextMenu={openChannelMenu}
              />
              {!collapsed ? channelSlot(channel, 'after') : null}
            </div>
          ))}
          {!collapsed && group.channels.length === 0 ? (
            <div className="srv-group__empty">
              <Trans>No channels in this category</Trans>
            </div>
          ) : null}
        </section>
        {categorySlot(group, 'after')}
      </div>
    );
  };

  let body: ReactNode;
  if (count === 0 && loading) {
    body = (
      <div className="srv-list__state" role="status">
        <strong>
          <Trans>Loading channels...</Trans>
        </strong>
        <span>
          <Trans>Please wait</Trans>
        </span>
      </div>
    );
  } else if (count === 0) {
    body = (
      <div className="srv-list__state">
        <strong>
          <Trans>No channels yet</Trans>
        </strong>
        <span>
          <Trans>Create a channel to get the conversation going</Trans>
        </span>
        {canManage ? (
          <button type="button" className={buttonPrimary} onClick={() => openCreateChannel(serverId)}>
            <Trans>Create Channel</Trans>
          </button>
        ) : null}
      </div>
    );
  } else {
    body = (
      <>
        {groups.map(renderGroup)}
        {manageFlag ? (
          <button type="button" className={cx(buttonSecondary, 'srv-list__new-category')} onClick={() => openCategoryForm(serverId)}>
            <Trans>Create Category</Trans>
          </button>
        ) : null}
      </>
    );
  }

  return (
    <nav className="srv-list" aria-label={t`Channels`} data-testid="channel-list" data-split-list="" ref={rows}>
      <BannerHeader server={currentServer} serverId={serverId} />
      <div className="srv-list__scroll">
        <div className="srv-dest">
          <button type="button" className={cx('srv-dest__item', activeDestination === 'guide' && 'srv-dest__item--current')} aria-current={activeDestination === 'guide' ? 'page' : undefined} onClick={onOpenGuide}>
            <BookOpen size={18} aria-hidden="true" />
            <Trans>Server Guide</Trans>
          </button>
          <button
            type="button"
            className={cx('srv-dest__item', activeDestination === 'channelsRoles' && 'srv-dest__item--current')}
            aria-current={activeDestination === 'channelsRoles' ? 'page' : undefined}
            onClick={onOpenChannelsRoles}
          >
            <Shapes size={18} aria-hidden="true" />
            <Trans>Channels & Roles</Trans>
          </button>
        </div>
        {body}
      </div>
      <ChannelContextMenu
        contextMenu={channelMenu}
        channel={menuChannel}
        serverId={serverId}
        canManageChannel={menuChannel ? (menuRights[menuChannel.id] ?? false) : false}
        canManageChannels={canManage}
        onEditChannel={openEditChannel}
        canManageWebhooks={manageWebhooks}
        onChannelPermissions={(channel) => openChannelPermissions({ serverId, channel })}
        onWebhooks={(channel) => openChannelWebhooks(serverId, channel)}
        onDeleteChannel={(channel) =>
          void confirmDeleteChannel(channel, (deleted) => {
            if (deleted.id === selectedChannelId) onChannelSelect(null);
          })
        }
        onClose={closeChannelMenu}
      />
    </nav>
  );
}
