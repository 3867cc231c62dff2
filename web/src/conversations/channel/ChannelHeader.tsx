// The bar above a channel: back or channel-list toggle, the kind's icon, the
// name and topic, and the panel toggles. Also the timer of an active voice
// channel and the body chosen by the channel's kind.
import { memo, useEffect, useId, useState, type ReactNode } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { useNavigate } from 'react-router';
import {
  CalendarDays,
  ChevronLeft,
  Gamepad2,
  Hash,
  ListTodo,
  Megaphone,
  MessagesSquare,
  PanelLeft,
  Pin,
  Search,
  Users,
  Volume2,
} from 'lucide-react';
import type { Channel } from '../../core/records/index.ts';
import { usePanelLayoutStore } from '../../shell/layout/panelLayoutStore.ts';
import { cx, iconButton, PagePlaceholder, useRovingFocus } from '../../shell/ui/index.ts';
import { useIsSecondaryPane } from './messageList.tsx';
import { MuteControl } from './MuteControl.tsx';
import { useChannelVoiceState, voiceActiveSince } from '../../voice/index.ts';
import { VideoChannel } from '../../calls/index.ts';

export function ChannelKindIcon({ type, size = 18 }: { type: string | null | undefined; size?: number }) {
  switch (type) {
    case 'voice':
    case 'video':
      return <Volume2 size={size} aria-hidden="true" />;
    case 'calendar':
      return <CalendarDays size={size} aria-hidden="true" />;
    case 'tasks':
      return <ListTodo size={size} aria-hidden="true" />;
    case 'announcement':
      return <Megaphone size={size} aria-hidden="true" />;
    case 'threads':
      return <MessagesSquare size={size} aria-hidden="true" />;
    case 'game':
      return <Gamepad2 size={size} aria-hidden="true" />;
    default:
      return <Hash size={size} aria-hidden="true" />;
  }
}

/** `h:mm:ss` from one hour on, else `m:ss`. */
export function formatElapsed(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = String(total % 60).padStart(2, '0');
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${seconds}` : `${minutes}:${seconds}`;
}

export function VoiceActiveTimer({ since, className }: { since: number; className?: string }) {
  const { t } = useLingui();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const text = formatElapsed(now - since);
  return (
    <span className={className} aria-label={t`Voice active for ${text}`}>
      {text}
    </span>
  );
}


export interface ChannelHeaderProps {
  channel: Channel;
  serverName?: string;
  isMobile?: boolean;
  onMobileBack?: () => void;
  onToggleSearch?: () => void;
  showSearch?: boolean;
  showPins?: boolean;
  onTogglePins?: () => void;
  onToggleMemberList?: () => void;
  showMemberList?: boolean;
  onToggleThreads?: () => void;
  showThreads?: boolean;
}

const NO_THREADS = new Set(['threads', 'voice', 'video', 'calendar', 'tasks']);

function HeaderButton({ label, tip, pressed, onClick, children }: { label: string; tip: string; pressed: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={cx(iconButton, 'chan-head__action', pressed && 'chan-head__action--on')} aria-label={label} aria-pressed={pressed} data-tip={tip} onClick={onClick}>
      {children}
    </button>
  );
}

function ChannelHeaderView({
  channel,
  isMobile = false,
  onMobileBack,
  onToggleSearch,
  showSearch = false,
  showPins = false,
  onTogglePins,
  onToggleMemberList,
  showMemberList = true,
  onToggleThreads,
  showThreads = false,
}: ChannelHeaderProps) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const secondary = useIsSecondaryPane();
  const listCollapsed = usePanelLayoutStore((state) => state.collapsed.channelList === true);
  const setCollapsed = usePanelLayoutStore((state) => state.setCollapsed);
  const voice = channel.type === 'voice' || channel.type === 'video';
  useChannelVoiceState(channel.serverId);
  const since = voice ? voiceActiveSince(channel.serverId, channel.id) : null;
  const topic = channel.topic || channel.description;
  // The header's buttons are one stop of the Tab order, walked with the arrows.
  const tools = useRovingFocus('horizontal');
  const headingId = useId();

  return (
    <div className="chan-head" data-testid="channel-header" role="toolbar" aria-labelledby={headingId} ref={tools}>
      {isMobile ? (
        <button type="button" className={iconButton} aria-label={t`Back to channels`} onClick={() => (onMobileBack ? onMobileBack() : navigate(`/servers/${channel.serverId}`))}>
          <ChevronLeft size={20} />
        </button>
      ) : channel.serverId && !secondary ? (
        <button
          type="button"
          className={iconButton}
          aria-label={t`Toggle channel list`}
          data-tip={listCollapsed ? t`Show channels` : t`Hide channels`}
          onClick={() => setCollapsed('channelList', !listCollapsed)}
        >
          <PanelLeft size={18} />
        </button>
      ) : null}
      <span className="chan-head__icon">
        <ChannelKindIcon type={channel.type} />
      </span>
      <h1 className="chan-head__name" id={headingId}>
        {channel.name}
      </h1>
      {voice && since !== null ? (
        <span className="chan-head__active">
          <Trans>Active for</Trans> <VoiceActiveTimer since={since} />
        </span>
      ) : null}
      {topic ? <span className="chan-head__topic">{topic}</span> : null}
      <div className="chan-head__actions">
        {onToggleSearch ? (
          <HeaderButton label={t`Search messages`} tip={t`Search`} pressed={showSearch} onClick={onToggleSearch}>
            <Search size={18} />
          </HeaderButton>
        ) : null}
        {onToggleThreads && !NO_THREADS.has(String(channel.type)) ? (
          <HeaderButton label={t`Toggle threads`} tip={t`Threads`} pressed={showThreads} onClick={onToggleThreads}>
            <MessagesSquare size={18} />
          </HeaderButton>
        ) : null}
        <MuteControl channelId={channel.id} />
        {onTogglePins ? (
          <HeaderButton label={t`Toggle pinned messages`} tip={t`Pinned Messages`} pressed={showPins} onClick={onTogglePins}>
            <Pin size={18} />
          </HeaderButton>
        ) : null}
        {onToggleMemberList ? (
          <HeaderButton label={t`Toggle member list`} tip={t`Member List`} pressed={showMemberList} onClick={onToggleMemberList}>
            <Users size={18} />
          </HeaderButton>
        ) : null}
      </div>
    </div>
  );
}

export const ChannelHeader = memo(ChannelHeaderView);
ChannelHeader.displayName = 'ChannelHeader';

function ChannelRendererView({ channel, renderKey, children }: { channel: Channel | null; renderKey: string; children: ReactNode }) {
  if (!channel) {
    return (
      <PagePlaceholder title={<Trans>Welcome to Chat</Trans>}>
        <p>
          <Trans>Select a channel to start chatting</Trans>
        </p>
      </PagePlaceholder>
    );
  }
  const type = String(channel.type);
  switch (type) {
    // Announcement channels are text channels whose posts others follow.
    case 'text':
    case 'announcement':
      return <>{children}</>;
    case 'video':
    case 'voice':
      return <VideoChannel key={renderKey} channel={channel} />;
    case 'game':
      return (
        <PagePlaceholder key={renderKey} title={<Trans>Game Lounge</Trans>}>
          <p>
            <Trans>Game lounges open here once they arrive.</Trans>
          </p>
        </PagePlaceholder>
      );
    case 'tasks':
      return <PagePlaceholder title={<Trans>Tasks channel (Coming Soon)</Trans>} />;
    default:
      return <PagePlaceholder title={<Trans>Unknown channel type: {type}</Trans>} />;
  }
}

export const ChannelRenderer = memo(ChannelRendererView);
ChannelRenderer.displayName = 'ChannelRenderer';
