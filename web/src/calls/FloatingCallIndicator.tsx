// On narrow screens, a way back to the current call while its view is not on the page: expanded
// at the top right, or collapsed to a round button above the bottom navigation.
import { useEffect, useState } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { ChevronDown, Phone, Video } from 'lucide-react';
import { useLocation, useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { logger } from '../core/logger.ts';
import { serverStoreState } from '../core/servers/index.ts';
import { showErrorToast } from '../shell/ui/index.ts';
import { useMediaQuery } from '../shell/layout/useMediaQuery.ts';
import { callState, livekitState, type CallContext } from '../voice/index.ts';
import './incomingCall.css';

const log = logger('FloatingCallIndicator');

const parse = (value: unknown): Record<string, unknown> | null => {
  if (value && typeof value === 'object') return value as Record<string, unknown>;
  if (typeof value !== 'string' || !value) return null;
  try {
    const parsed = JSON.parse(value) as unknown;
    return parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
};

/**
 * Where the call lives: its context, else the room's metadata, else a room name
 * "call-<server>-<channel>"; a direct call without a recipient goes to its initiator.
 */
export function callLocation(context: unknown, metadata: unknown, roomName: string | null, initiatorId: string | null = null): string | null {
  const found = parse(context) ?? parse(metadata);
  const text = (key: string) => (typeof found?.[key] === 'string' && found[key] ? (found[key] as string) : null);
  if (found) {
    if (text('serverId') && text('channelId')) return `/servers/${text('serverId')}/channels/${text('channelId')}`;
    const peer = text('recipientId') ?? text('initiatorId') ?? initiatorId;
    if (peer) return `/dm/${peer}`;
  }
  const match = roomName ? /^call-([^-]+)-([^-]+)$/.exec(roomName) : null;
  return match ? `/servers/${match[1]}/channels/${match[2]}` : null;
}

export function FloatingCallIndicator() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const location = useLocation();
  const narrow = useMediaQuery('(max-width: 767.98px)');
  const calls = useSnapshot(callState);
  const lk = useSnapshot(livekitState);
  const servers = useSnapshot(serverStoreState);
  const [collapsed, setCollapsed] = useState(false);
  const [viewVisible, setViewVisible] = useState(false);
  const inCall = lk.connectionState === 'connected' || !!calls.device.currentCallId;

  // The call view on the page (channel or conversation) makes the indicator unneeded.
  useEffect(() => {
    const check = () => setViewVisible(!!document.querySelector('[data-testid="call-view"], [data-testid="dm-call-panel"]'));
    check();
    const timer = setInterval(check, 1000);
    return () => clearInterval(timer);
  }, [location.pathname]);

  if (!narrow || !inCall || viewVisible) return null;
  const context = (calls.device.currentCall?.context ?? null) as CallContext | string | null;
  const parsed = parse(context);
  const channelName = typeof parsed?.channelName === 'string' && parsed.channelName ? parsed.channelName : null;
  // The context seldom names the channel's kind; the server's channel list does.
  const channelId = typeof parsed?.channelId === 'string' ? parsed.channelId : null;
  const serverChannels = typeof parsed?.serverId === 'string' ? (servers.serverChannels[parsed.serverId] as readonly { id: string; type?: string }[] | undefined) : undefined;
  const video = parsed?.channelType === 'video' || serverChannels?.find((channel) => channel.id === channelId)?.type === 'video';
  const go = () => {
    const current = calls.device.currentCall as { initiatorId?: string | null } | null;
    const target = callLocation(context, (lk.room as { metadata?: string } | null)?.metadata ?? null, lk.roomName, current?.initiatorId ?? null);
    if (!target) {
      log.warn('[FloatingCallIndicator] No context for navigation.');
      showErrorToast(t`Could not find the call location`);
      return;
    }
    navigate(target);
  };
  if (collapsed) {
    return (
      <button
        type="button"
        className="call-indicator call-indicator--collapsed"
        aria-label={channelName ? t`Return to the call in ${channelName}` : t`Return to the call`}
        onClick={go}
        onContextMenu={(event) => {
          event.preventDefault();
          setCollapsed(false);
        }}
      >
        <Phone size={20} />
      </button>
    );
  }
  return (
    <section className="call-indicator" aria-label={t`Current call`} data-testid="call-indicator">
      <button type="button" className="call-indicator__min" onClick={go}>
        {video ? <Video size={18} /> : <Phone size={18} />}
      </button>
      <button type="button" className="call-indicator__text call-indicator__min" onClick={go}>
        <strong>{channelName ?? <Trans>Active call</Trans>}</strong>
        <span>{lk.connectionState === 'connected' ? <Trans>Connected</Trans> : <Trans>Connecting…</Trans>}</span>
      </button>
      <button type="button" className="call-indicator__min" aria-label={t`Minimize call indicator`} onClick={() => setCollapsed(true)}>
        <ChevronDown size={16} />
      </button>
    </section>
  );
}
