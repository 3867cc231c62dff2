// The channel menu of the channel list (right click on a row, or its edit
// button): split view, editing, permissions, webhooks, muting with its duration
// submenu, notification settings, deletion and the id in developer mode.
// Placed at the pointer inside the window; every item closes it.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useNavigate } from 'react-router';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { ChevronRight } from 'lucide-react';
import { muteChannel, useIsChannelMuted } from '../../core/notifications/index.ts';
import type { Channel } from '../../core/records/index.ts';
import { MENU_ITEM_SELECTOR, moveMenuFocus } from '../../shell/overlays/menuFocus.ts';
import { copyToClipboard, menuItem, menuItemDanger, menuPanel, menuPopIn, showErrorToast, showSuccessToast, useDeveloperMode } from '../../shell/ui/index.ts';
import { openInSplitView } from '../../splitView/index.ts';
import { CHANNEL_MENU_WIDTH, channelMenuPosition, isTextLike, submenuPosition, takesWebhooks } from './channelOrder.ts';

export interface ChannelMenuState {
  visible: boolean;
  x: number;
  y: number;
  channelId: string | null;
}

export const CLOSED_CHANNEL_MENU: ChannelMenuState = { visible: false, x: 0, y: 0, channelId: null };

const SPLIT_VIEW_MIN_WIDTH = 768;
const SUBMENU_HIDE_MS = 100;

export interface ChannelContextMenuProps {
  contextMenu: ChannelMenuState;
  channel: Channel | null;
  serverId: string;
  /** The per-channel right to edit and delete it. */
  canManageChannel: boolean;
  canManageChannels: boolean;
  canManageWebhooks: boolean;
  onEditChannel: (channel: Channel) => void;
  onChannelPermissions: (channel: Channel) => void;
  onWebhooks: (channel: Channel) => void;
  onDeleteChannel: (channel: Channel) => void;
  onClose: () => void;
}

export function ChannelContextMenu({ contextMenu, channel, serverId, canManageChannel, canManageChannels, canManageWebhooks, onEditChannel, onChannelPermissions, onWebhooks, onDeleteChannel, onClose }: ChannelContextMenuProps) {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const developerMode = useDeveloperMode();
  const muted = useIsChannelMuted(channel?.id);
  const menuRef = useRef<HTMLDivElement>(null);
  const subRef = useRef<HTMLDivElement>(null);
  const muteItemRef = useRef<HTMLButtonElement>(null);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [submenu, setSubmenu] = useState<{ left: number; top: number } | null>(null);
  const viewport = { width: window.innerWidth, height: window.innerHeight };
  const place = channelMenuPosition(contextMenu.x, contextMenu.y, viewport);

  useEffect(() => {
    if (!contextMenu.visible) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!menuRef.current?.contains(target) && !subRef.current?.contains(target)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    const onScroll = () => onClose();
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    document.addEventListener('scroll', onScroll, true);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('scroll', onScroll, true);
    };
  }, [contextMenu.visible, onClose]);

  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!contextMenu.visible || !menu) return;
    const items = [...menu.querySelectorAll<HTMLElement>(MENU_ITEM_SELECTOR)];
    items[0]?.focus();
    const onKey = (event: KeyboardEvent) => moveMenuFocus(event, items);
    menu.addEventListener('keydown', onKey);
    return () => menu.removeEventListener('keydown', onKey);
  }, [contextMenu.visible, contextMenu.channelId]);

  useEffect(() => () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
  }, []);

  if (!contextMenu.visible || !channel) return null;

  const act = (run: () => unknown) => () => {
    onClose();
    void run();
  };
  const showSub = () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    const rect = muteItemRef.current?.getBoundingClientRect();
    if (rect) setSubmenu(submenuPosition(rect, { width: window.innerWidth, height: window.innerHeight }));
  };
  const hideSubSoon = () => {
    if (hideTimer.current) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setSubmenu(null), SUBMENU_HIDE_MS);
  };
  const mute = async (duration: string) => {
    onClose();
    const result = await muteChannel(channel.id, duration);
    if (result.success) showSuccessToast(duration === 'unmute' ? t`Channel unmuted` : t`Channel muted`);
    else showErrorToast(('error' in result && result.error) || t`Failed to mute channel`);
  };
  const durations: [string, string][] = [
    ['15m', tr`15 minutes`],
    ['1h', tr`1 hour`],
    ['3h', tr`3 hours`],
    ['8h', tr`8 hours`],
    ['24h', tr`24 hours`],
    ['permanent', tr`Until I unmute`],
  ];
  const splitView = window.innerWidth >= SPLIT_VIEW_MIN_WIDTH && isTextLike(channel.type);

  return createPortal(
    <>
      <div
        ref={menuRef}
        role="menu"
        aria-label={tr`Channel actions`}
        className={`${menuPanel} ${menuPopIn} mg-menu`}
        data-testid="channel-menu"
        style={{ position: 'fixed', left: place.left, top: place.top, width: CHANNEL_MENU_WIDTH }}
      >
        {splitView ? (
          <>
            <button type="button" role="menuitem" className={menuItem} onClick={act(() => openInSplitView({ kind: 'channel', serverId, channelId: channel.id }))}>
              <Trans>Open in split view</Trans>
            </button>
            <hr className="mg-menu__sep" />
          </>
        ) : null}
        {canManageChannel ? (
          <button type="button" role="menuitem" className={menuItem} onClick={act(() => onEditChannel(channel))}>
            <Trans>Edit Channel</Trans>
          </button>
        ) : null}
        {canManageChannels ? (
          <button type="button" role="menuitem" className={menuItem} onClick={act(() => onChannelPermissions(channel))}>
            <Trans>Channel Permissions</Trans>
          </button>
        ) : null}
        {canManageWebhooks && takesWebhooks(channel.type) ? (
          <button type="button" role="menuitem" className={menuItem} onClick={act(() => onWebhooks(channel))}>
            <Trans>Webhooks</Trans>
          </button>
        ) : null}
        {canManageChannel || canManageChannels ? <hr className="mg-menu__sep" /> : null}
        {muted ? (
          <button type="button" role="menuitem" className={menuItem} onClick={() => void mute('unmute')}>
            <Trans>Unmute Channel</Trans>
          </button>
        ) : (
          <button
            ref={muteItemRef}
            type="button"
            role="menuitem"
            aria-haspopup="menu"
            className={`${menuItem} mg-menu__sub`}
            onClick={() => void mute('permanent')}
            onMouseEnter={showSub}
            onMouseLeave={hideSubSoon}
          >
            <Trans>Mute Channel</Trans>
            <ChevronRight size={14} aria-hidden="true" />
          </button>
        )}
        <button type="button" role="menuitem" className={menuItem} onClick={act(() => navigate(`/servers/${serverId}/settings?tab=notifications`))}>
          <Trans>Notification Settings</Trans>
        </button>
        {canManageChannel ? (
          <>
            <hr className="mg-menu__sep" />
            <button type="button" role="menuitem" className={menuItemDanger} onClick={act(() => onDeleteChannel(channel))}>
              <Trans>Delete Channel</Trans>
            </button>
          </>
        ) : null}
        {developerMode ? (
          <>
            <hr className="mg-menu__sep" />
            <button type="button" role="menuitem" className={menuItem} onClick={act(() => copyToClipboard(channel.id, tr`Channel ID copied`))}>
              <Trans>Copy Channel ID</Trans>
            </button>
          </>
        ) : null}
      </div>
      {submenu && !muted ? (
        <div
          ref={subRef}
          role="menu"
          aria-label={tr`Mute for`}
          className={`${menuPanel} mg-menu`}
          style={{ position: 'fixed', left: submenu.left, top: submenu.top, width: 160 }}
          onMouseEnter={showSub}
          onMouseLeave={hideSubSoon}
        >
          {durations.map(([value, label]) => (
            <button key={value} type="button" role="menuitem" className={menuItem} onClick={() => void mute(value)}>
              {label}
            </button>
          ))}
        </div>
      ) : null}
    </>,
    document.body,
  );
}
