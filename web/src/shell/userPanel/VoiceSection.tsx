// The user panel's voice section while in a call: the connection state (a press goes to the call
// or retries a lost connection), the latency, the disconnect button and the camera and screen
// toggles.
import { useLingui } from '@lingui/react/macro';
import { Monitor, MonitorOff, PhoneOff, Radio, Video, VideoOff } from 'lucide-react';
import { useNavigate, useLocation } from 'react-router';
import { useSnapshot } from 'valtio';
import { logger } from '../../core/logger.ts';
import { serverStoreState } from '../../core/servers/index.ts';
import {
  callState,
  connectionState,
  disconnectFromRoom,
  leaveCall,
  livekitState,
  reconnectState,
  retryFallback,
  toggleCamera,
  toggleScreenShare,
  useRoomMediaStatus,
  voiceMediaState,
} from '../../voice/index.ts';
import { cx, showErrorToast } from '../ui/index.ts';
import { LatencyIndicator } from './LatencyIndicator.tsx';
import './voiceSection.css';

const log = logger('UserInfoPanel');

type Context = { serverId?: string; channelId?: string; channelName?: string; serverName?: string; recipientId?: string } | null;

function parseContext(raw: unknown): Context {
  if (typeof raw === 'string') {
    try {
      return JSON.parse(raw) as Context;
    } catch {
      log.warn('Call context is not JSON');
      return null;
    }
  }
  return raw && typeof raw === 'object' ? (raw as Context) : null;
}

/** Whether this device is in a call: in one, or a connected media room while a call is current. */
export function useInCall(): boolean {
  const call = useSnapshot(callState).device;
  const room = useSnapshot(livekitState);
  return call.isInCall || (Boolean(call.currentCallId) && room.connectionState === 'connected');
}

export function VoiceSection() {
  const { t } = useLingui();
  const navigate = useNavigate();
  const location = useLocation();
  const call = useSnapshot(callState);
  const room = useSnapshot(livekitState);
  const connection = useSnapshot(connectionState);
  const reconnect = useSnapshot(reconnectState);
  const media = useSnapshot(voiceMediaState);
  const servers = useSnapshot(serverStoreState).servers as readonly { id: string; name?: string }[];
  const status = useRoomMediaStatus(livekitState.room as never);

  const reconnecting = reconnect.isReconnecting || connection.phase === 'reconnecting';
  const lost = !reconnecting && (reconnect.hasFailed || connection.phase === 'error');
  const current = call.device.currentCall as { context?: unknown; callType?: string; initiatorId?: string } | null;
  const context = parseContext(current?.context);

  let place: string;
  if (!current) place = t`Voice Channel`;
  else {
    const serverName = (context?.serverId && servers.find((s) => s.id === context.serverId)?.name) || context?.serverName || t`Voice Channel`;
    const channel = context?.channelName ?? context?.channelId;
    place = channel ? `#${channel} / ${serverName}` : serverName;
  }

  const goToCall = () => {
    if (current?.callType === 'dm') {
      const id = context?.recipientId ?? current.initiatorId;
      if (id) return void navigate(`/dm/${id}`);
    } else if (context?.serverId && context.channelId) {
      return void navigate(`/servers/${context.serverId}/channels/${context.channelId}`);
    }
    try {
      const meta = JSON.parse((livekitState.room as { metadata?: string } | null)?.metadata ?? '') as Context;
      if (meta?.serverId && meta.channelId) return void navigate(`/servers/${meta.serverId}/channels/${meta.channelId}`);
    } catch {
      // No usable metadata.
    }
    showErrorToast(t`Could not find the call location`);
  };

  const disconnect = async () => {
    try {
      const serverId = context?.serverId ?? null;
      const channelId = context?.channelId ?? null;
      if (serverId && channelId) window.dispatchEvent(new CustomEvent('markChannelAsLeft', { detail: { serverId, channelId } }));
      window.dispatchEvent(new CustomEvent('clearSelectedChannel', { detail: { serverId, channelId } }));
      await leaveCall();
      if (!callState.device.currentCallId) await disconnectFromRoom();
      const here = /\/servers\/([0-9a-f]+)/.exec(location.pathname)?.[1];
      navigate(serverId ? `/servers/${serverId}` : here ? `/servers/${here}` : '/dashboard', { replace: true });
    } catch (error) {
      log.error('Failed to leave call:', error);
      showErrorToast(t`Failed to leave call`);
    }
  };

  const hasLocal = Boolean(room.localParticipant);
  const regionName = call.livekit.region?.name ?? null;

  return (
    <section className="voice-section" aria-label={t`Voice`}>
      <div className="voice-section__row">
        <button
          type="button"
          className="voice-section__identity"
          title={lost ? t`Retry connection` : t`Click to go to voice channel`}
          onClick={() => (lost ? retryFallback() : goToCall())}
        >
          <Radio size={16} aria-hidden="true" className={cx('voice-section__icon', reconnecting ? 'is-warning' : lost ? 'is-danger' : 'is-online')} />
          <span className="voice-section__lines">
            <span className={cx('voice-section__state', reconnecting ? 'is-warning' : lost ? 'is-danger' : 'is-online')}>
              {reconnecting ? t`Reconnecting…` : lost ? t`Connection Lost` : t`Voice Connected`}
            </span>
            <span className="voice-section__place">{lost ? t`Tap to retry` : place}</span>
          </span>
        </button>
        {!reconnecting && !lost && <LatencyIndicator status={status} regionName={regionName} />}
        <button type="button" className="voice-section__disconnect" aria-label={t`Disconnect`} data-tip={t`Disconnect`} data-tip-pos="top" onClick={() => void disconnect()}>
          <PhoneOff size={18} aria-hidden="true" />
        </button>
      </div>
      <div className="voice-section__toggles">
        <button
          type="button"
          className="voice-section__toggle"
          aria-pressed={status.isCameraOn}
          disabled={media.permissionCameraBlocked}
          data-tip={media.permissionCameraBlocked ? t`No camera permission` : undefined}
          data-tip-pos="top"
          onClick={() => hasLocal && void toggleCamera()}
        >
          {status.isCameraOn ? <Video size={16} aria-hidden="true" /> : <VideoOff size={16} aria-hidden="true" />}
          <span>{t`Video`}</span>
        </button>
        <button
          type="button"
          className="voice-section__toggle"
          aria-pressed={status.isScreenSharing}
          disabled={media.permissionScreenShareBlocked}
          data-tip={media.permissionScreenShareBlocked ? t`No screen share permission` : undefined}
          data-tip-pos="top"
          onClick={() => hasLocal && void toggleScreenShare()}
        >
          {status.isScreenSharing ? <Monitor size={16} aria-hidden="true" /> : <MonitorOff size={16} aria-hidden="true" />}
          <span>{t`Screen`}</span>
        </button>
      </div>
    </section>
  );
}
