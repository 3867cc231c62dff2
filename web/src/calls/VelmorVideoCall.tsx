// The call view as the channel and direct-call views mount it: signed-in user and call id checked,
// one conference per call id.
import { useState } from 'react';
import { Trans } from '@lingui/react/macro';
import { useSnapshot } from 'valtio';
import { authState } from '../core/auth/index.ts';
import { VideoConference, type VideoConferenceProps } from './VideoConference.tsx';
import { CallNotice } from './CallNotice.tsx';

export interface VelmorVideoCallProps extends Omit<VideoConferenceProps, 'callId'> {
  callId: string | null | undefined;
  channel?: { id?: string; name?: string | null } | null;
  serverId?: string | null;
}

export function VelmorVideoCall({ callId, channel, serverId, ...rest }: VelmorVideoCallProps) {
  const auth = useSnapshot(authState);
  const user = auth.user as { id?: string; name?: string | null; username?: string | null } | null;
  // Once a user was seen, a brief sign-out keeps the view.
  const [everSignedIn, setEverSignedIn] = useState(!!user);
  if (user && !everSignedIn) setEverSignedIn(true);
  if (!user && !everSignedIn) {
    return <CallNotice title={<Trans>Authentication Required</Trans>} text={<Trans>Please log in to join the call.</Trans>} />;
  }
  if (!callId) {
    return <CallNotice title={<Trans>Invalid Call</Trans>} text={<Trans>No call ID provided.</Trans>} />;
  }
  return (
    <VideoConference
      key={callId}
      showSettings
      showParticipantList={false}
      enableGestures
      autoHideControls
      pipSupport
      enableScreenShare
      maxParticipants={50}
      theme="dark"
      {...rest}
      callId={callId}
      userName={user?.name || 'Unknown User'}
      userId={user?.id ?? null}
      channelName={channel?.name ?? null}
      channelId={channel?.id ?? null}
      serverId={serverId ?? null}
    />
  );
}
