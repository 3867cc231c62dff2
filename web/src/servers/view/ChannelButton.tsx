// One row of the channel list: the kind's icon (a lock for private or hidden
// channels), the name, the NSFW mark, the badge, and the click rules (voice
// channels join the call, Ctrl- or Cmd-clicks open a text channel in a split pane).
import { memo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { BellOff, Loader2, Lock, Pencil } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { useIsChannelMuted } from '../../core/notifications/index.ts';
import { hasPermission, PERMISSIONS, permissionState } from '../../core/permissions/index.ts';
import type { Channel } from '../../core/records/index.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import { ChannelKindIcon } from '../../conversations/channel/ChannelHeader.tsx';
import { useServerPreviewMode } from '../../conversations/channel/previewMode.ts';
import { cx, showInfoToast } from '../../shell/ui/index.ts';
import { badgeText, channelBadge } from './channelGroups.ts';
import { isTextLike, joinVoiceChannel } from './channelClick.ts';
import { isWideScreen, openInSplitView } from '../../splitView/index.ts';
import { ChannelParticipants } from '../voice/ChannelParticipants.tsx';

export interface ChannelButtonProps {
  channel: Channel;
  isSelected: boolean;
  onClick: (channel: Channel) => void;
  serverId: string;
  renderParticipantStatus?: boolean;
  icon?: ReactNode;
  onContextMenu?: (event: MouseEvent, channel: Channel) => void;
  prefetchedParticipants?: Record<string, unknown>;
  isLoading?: boolean;
  onlyIfSelected?: boolean;
  isMobile?: boolean;
}

const CLICK_GAP_MS = 100;

/** Whether the bulk permission cache hides the channel from this user. */
function useHidden(serverId: string, channelId: string): boolean {
  const { bulkPermissionCache } = useSnapshot(permissionState);
  const entry = bulkPermissionCache[serverId];
  if (!entry) return false;
  const server = entry.data.permissions.server;
  if (hasPermission(server, PERMISSIONS.ADMINISTRATOR)) return false;
  const channel = entry.data.permissions.channels[channelId];
  return !!channel && !hasPermission(channel.permissions, PERMISSIONS.VIEW_CHANNELS);
}

function ChannelButtonView({ channel, isSelected, onClick, serverId, icon, onContextMenu, onlyIfSelected = false, isMobile = false }: ChannelButtonProps) {
  const { t } = useLingui();
  const { unreadCounts, mentionCounts } = useSnapshot(serverStoreState);
  const hidden = useHidden(serverId, channel.id);
  const muted = useIsChannelMuted(channel.id);
  const preview = useServerPreviewMode(serverId);
  const [joining, setJoining] = useState(false);
  const lastClick = useRef(0);
  if (onlyIfSelected && !isSelected) return null;

  const figure = channelBadge(unreadCounts[channel.id] ?? 0, mentionCounts[channel.id] ?? 0, isSelected, hidden);
  const badge = badgeText(figure);
  const voice = channel.type === 'voice' || channel.type === 'video';

  const activate = async () => {
    const now = Date.now();
    if (now - lastClick.current < CLICK_GAP_MS) return;
    lastClick.current = now;
    if (isSelected && !isMobile) return;
    if (!voice) {
      onClick(channel);
      return;
    }
    if (preview.isPreview) {
      showInfoToast(preview.isMember ? t`Switch to full chat to join voice.` : t`Join the server to join voice channels.`);
      return;
    }
    if (joining) return;
    setJoining(true);
    try {
      await joinVoiceChannel(channel, () => onClick(channel));
    } finally {
      setJoining(false);
    }
  };

  let glyph: ReactNode = icon ?? (channel.isPrivate || hidden ? <Lock size={18} aria-hidden="true" /> : <ChannelKindIcon type={channel.type} />);
  if (joining) glyph = <Loader2 size={18} className="srv-spin" aria-hidden="true" />;

  const row = (
    <div
      role="button"
      tabIndex={0}
      className={cx('srv-channel', isSelected && 'srv-channel--selected', figure > 0 && 'srv-channel--unread')}
      data-channel-id={channel.id}
      data-channel-type={channel.type}
      data-testid="channel-row"
      aria-current={isSelected ? 'page' : undefined}
      onClick={(event) => {
        // Ctrl- or Cmd-click on a wide screen keeps a text channel beside the page instead.
        if ((event.ctrlKey || event.metaKey) && !isMobile && isTextLike(channel.type) && isWideScreen()) {
          event.preventDefault();
          openInSplitView({ kind: 'channel', serverId, channelId: channel.id });
          return;
        }
        void activate();
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          void activate();
        }
      }}
      onContextMenu={onContextMenu ? (event) => onContextMenu(event, channel) : undefined}
    >
      <span className="srv-channel__icon">{glyph}</span>
      <span className="srv-channel__name">{channel.name}</span>
      {channel.isNsfw ? (
        <span className="srv-channel__nsfw">
          <Trans>NSFW</Trans>
        </span>
      ) : null}
      {muted ? (
        <span className="srv-channel__muted" role="img" aria-label={t`Muted`}>
          <BellOff size={14} aria-hidden="true" />
        </span>
      ) : null}
      {badge ? (
        <span className="srv-badge" data-testid="channel-badge">
          {badge}
        </span>
      ) : null}
      {onContextMenu ? (
        <button
          type="button"
          className="srv-channel__edit"
          aria-label={t`Edit Channel`}
          data-tip={t`Edit Channel`}
          data-tip-pos="top"
          onClick={(event) => {
            event.stopPropagation();
            onContextMenu(event, channel);
          }}
        >
          <Pencil size={14} aria-hidden="true" />
        </button>
      ) : null}
    </div>
  );
  if (!voice || onlyIfSelected) return row;
  return (
    <>
      {row}
      <ChannelParticipants serverId={serverId} channelId={channel.id} />
    </>
  );
}

export const ChannelButton = memo(ChannelButtonView);
ChannelButton.displayName = 'ChannelButton';
