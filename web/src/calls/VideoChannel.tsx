// The content of a voice or video channel: the call view while this device is in the channel's
// call, else the channel's name, who is connected, and the join button; painted with the server's
// customization.
import { useState, type CSSProperties, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { authState } from '../core/auth/index.ts';
import { logger } from '../core/logger.ts';
import { checkPermission, PERMISSIONS } from '../core/permissions/index.ts';
import { useServerChannelBackground } from '../core/profiles/index.ts';
import type { Channel } from '../core/records/index.ts';
import { showErrorToast } from '../shell/ui/index.ts';
import { callState, requestVoiceChannel, requestVoiceDisconnect, voiceState, type CallContext } from '../voice/index.ts';
import { VelmorVideoCall } from './VelmorVideoCall.tsx';
import './calls.css';
import { CallNotice } from './CallNotice.tsx';
import { channelViewPaint, type ChannelPaint } from './channelPaint.ts';
import './videoChannel.css';

const log = logger('VideoChannel');

type ChannelLike = Pick<Channel, 'id' | 'name' | 'serverId'> & { type?: string };

/** Whether this device's current call is the channel's call. */
export function isChannelCall(device: { currentCallId: string | null; currentCall: { context?: CallContext | string | null } | null }, channel: ChannelLike): boolean {
  if (device.currentCallId === channel.id) return true;
  let context = device.currentCall?.context ?? null;
  if (typeof context === 'string') {
    try {
      context = JSON.parse(context) as CallContext;
    } catch {
      context = null;
    }
  }
  return !!context && typeof context === 'object' && context.channelId === channel.id && context.serverId === channel.serverId;
}

/** The view's root in the server's paint: its background, and the image as a layer under the content. */
function Painted({ paint, className, testId, inCall, children }: { paint: ChannelPaint; className: string; testId: string; inCall?: boolean; children: ReactNode }) {
  return (
    <div
      className={className}
      data-testid={testId}
      data-in-call={inCall ? 'true' : undefined}
      data-channel-painted={paint.painted ? 'true' : undefined}
      style={paint.view as CSSProperties}
    >
      {paint.viewImage ? <div className="video-channel__paint" aria-hidden="true" data-channel-paint-image="chat" style={paint.viewImage} /> : null}
      {children}
    </div>
  );
}

export function VideoChannel({ channel, onLeaveChannel }: { channel: ChannelLike; onLeaveChannel?: () => void }) {
  const { t: tr } = useLingui();
  const auth = useSnapshot(authState);
  const calls = useSnapshot(callState);
  const voice = useSnapshot(voiceState);
  const [joining, setJoining] = useState(false);
  const [left, setLeft] = useState<string | null>(null);
  const paint = channelViewPaint(useServerChannelBackground(channel.serverId).config);

  if (!auth.user) {
    return <CallNotice title={<Trans>Authentication Required</Trans>} text={<Trans>Please log in to join the voice channel.</Trans>} />;
  }

  const inThisCall = isChannelCall(calls.device as never, channel) && (calls.device.isInCall || calls.device.isJoining);
  if (inThisCall && left === null) {
    return (
      <Painted paint={paint} className="video-channel video-channel--call" testId="video-channel" inCall>
        <VelmorVideoCall
          callId={calls.device.currentCallId ?? channel.id}
          channel={{ id: channel.id, name: channel.name }}
          serverId={channel.serverId}
          showParticipantList
          onLeave={async () => {
            try {
              await requestVoiceDisconnect();
            } catch (error) {
              log.error('Error leaving call:', error);
            }
            onLeaveChannel?.();
          }}
          onError={(error: Error) => {
            log.error('Video interface error:', error);
            showErrorToast(t`Video error: ${error.message}`);
          }}
          onDisconnected={(reason?: string) => setLeft(reason ?? '')}
        />
      </Painted>
    );
  }
  if (left !== null && inThisCall) {
    return (
      <Painted paint={paint} className="call-view call-view--notice video-channel" testId="video-channel-left">
        <p>
          {left ? tr`You left the voice channel.` + ` ${left}` : <Trans>You left the voice channel.</Trans>}
        </p>
        <button type="button" className="video-channel__join" onClick={() => setLeft(null)}>
          <Trans>Rejoin Voice Channel</Trans>
        </button>
      </Painted>
    );
  }

  const channelCallId = calls.channelCalls[`${channel.serverId}:${channel.id}`];
  const call = channelCallId ? calls.activeCalls[channelCallId] : undefined;
  const seated = Object.keys((voice.voiceStates[channel.serverId] as Record<string, Record<string, unknown>> | undefined)?.[channel.id] ?? {}).length;
  const count = Math.max(call ? Object.keys(call.participants ?? {}).length : 0, seated);

  const join = async () => {
    if (!checkPermission(channel.serverId, PERMISSIONS.CONNECT, channel.id)) {
      showErrorToast(tr`You do not have permission to connect to this voice channel`);
      return;
    }
    setJoining(true);
    setLeft(null);
    try {
      const joined = await requestVoiceChannel({ callId: channel.id, serverId: channel.serverId, channelId: channel.id, channelName: channel.name });
      if (!joined) {
        log.warn('requestVoiceChannel returned false');
        showErrorToast(tr`Failed to join voice channel`);
      }
    } catch (error) {
      log.error('Join failed:', error);
      showErrorToast(error instanceof Error && error.message ? error.message : tr`Failed to join voice channel`);
    } finally {
      setJoining(false);
    }
  };

  return (
    <Painted paint={paint} className="call-view call-view--notice video-channel" testId="video-channel">
      <div className="video-channel__card" data-channel-card-painted={Object.keys(paint.card).length > 0 || paint.cardImage ? 'true' : undefined} style={paint.card as CSSProperties}>
        {paint.cardImage ? <div className="video-channel__paint" aria-hidden="true" data-channel-paint-image="sidebar" style={paint.cardImage} /> : null}
        <h2>{channel.name}</h2>
        <p>
          <Trans>This is a voice channel. Connect to start talking!</Trans>
        </p>
        {count > 0 ? <p data-testid="video-channel-count">{count === 1 ? tr`${count} user connected` : tr`${count} users connected`}</p> : null}
        <button type="button" className="video-channel__join" onClick={() => void join()} disabled={joining}>
          {joining ? <Trans>Joining...</Trans> : <Trans>Join Voice Channel</Trans>}
        </button>
      </div>
    </Painted>
  );
}

/** The channel view as the server page's kind table mounts it. */
export function VoiceChannelKindView({ serverId, channelId, channelName }: { serverId: string; channelId: string; channelName: string }) {
  return <VideoChannel channel={{ id: channelId, name: channelName, serverId }} />;
}
