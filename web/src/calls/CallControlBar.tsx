// The call's controls: microphone (or push-to-talk), camera, screen share, deafen, the audio and
// video settings and leave, each disabled with its reason when a moderator or a right blocks it.
import { useState } from 'react';
import { useLingui } from '@lingui/react/macro';
import { Headphones, HeadphoneOff, Mic, MicOff, MonitorUp, MonitorX, PhoneOff, Settings, Video, VideoOff } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { showErrorToast } from '../shell/ui/index.ts';
import { livekitState, toggleCamera, toggleDeafen, toggleMute, toggleScreenShare, voiceMediaState } from '../voice/index.ts';
import { ScreenShareModal } from './ScreenShareModal.tsx';

/** The key of push-to-talk as shown: without its "Key", "Digit" or "Arrow" prefix. */
export function pttKeyLabel(key: string | null | undefined): string {
  if (!key) return 'T';
  return key.replace(/^(Key|Digit|Arrow)/, '') || 'T';
}

interface MediaFlags {
  serverMuted?: boolean;
  serverDeafened?: boolean;
  permissionMuted?: boolean;
  selfDeaf?: boolean;
  permissionCameraBlocked?: boolean;
  permissionScreenShareBlocked?: boolean;
  permissionForcePTT?: boolean;
  pushToTalk?: { enabled?: boolean; key?: string } | null;
}

export function CallControlBar({ onLeave, enableScreenShare = true, compact = false }: { onLeave: () => void; enableScreenShare?: boolean; compact?: boolean }) {
  const { t } = useLingui();
  const navigate = useNavigate();
  const room = useSnapshot(livekitState);
  const media = useSnapshot(voiceMediaState) as unknown as MediaFlags;
  const [sharing, setSharing] = useState(false);
  const deafened = !!media.selfDeaf || !!media.serverDeafened;
  const ptt = media.pushToTalk?.enabled || media.permissionForcePTT;

  let micTitle: string;
  let micDisabled = false;
  if (media.serverMuted) {
    micTitle = t`Server muted by admin`;
    micDisabled = true;
  } else if (media.permissionMuted) {
    micTitle = t`No speak permission`;
    micDisabled = true;
  } else micTitle = room.isMuted ? t`Unmute` : t`Mute`;
  const key = pttKeyLabel(media.pushToTalk?.key);

  const deafenTitle = media.serverDeafened ? t`Server deafened by admin` : media.serverMuted ? t`Server muted by admin` : deafened ? t`Undeafen` : t`Deafen`;
  const deafenBlocked = !!media.serverDeafened || !!media.serverMuted;
  const onDeafen = () => {
    if (media.serverDeafened) showErrorToast(t`You are server deafened by an admin`);
    else if (media.serverMuted) showErrorToast(t`You are server muted by an admin`);
    else void toggleDeafen();
  };

  return (
    <div className={compact ? 'call-controls call-controls--compact' : 'call-controls'} role="toolbar" aria-label={t`Call controls`} data-testid="call-controls">
      {ptt ? (
        media.permissionForcePTT ? (
          <button type="button" className="call-controls__button" disabled title={t`Push to Talk (required — no voice activity permission) [${key}]`} aria-label={t`PTT Only`}>
            {t`PTT Only`}
          </button>
        ) : (
          <button type="button" className="call-controls__button" title={t`Push to Talk [${key}] — Click to disable PTT`} aria-label={t`Push to Talk [${key}] — Click to disable PTT`}>
            {key}
          </button>
        )
      ) : (
        <button
          type="button"
          className={`call-controls__button${room.isMuted ? ' call-controls__button--off' : ''}`}
          title={micTitle}
          aria-label={micTitle}
          disabled={micDisabled}
          data-testid="call-mute"
          onClick={() => void toggleMute()}
        >
          {room.isMuted || micDisabled ? <MicOff size={20} /> : <Mic size={20} />}
        </button>
      )}
      <button
        type="button"
        className="call-controls__button"
        title={media.permissionCameraBlocked ? t`No video permission` : room.isCameraEnabled ? t`Turn off camera` : t`Turn on camera`}
        aria-label={media.permissionCameraBlocked ? t`No video permission` : room.isCameraEnabled ? t`Turn off camera` : t`Turn on camera`}
        disabled={!!media.permissionCameraBlocked}
        onClick={() => void toggleCamera()}
      >
        {room.isCameraEnabled ? <Video size={20} /> : <VideoOff size={20} />}
      </button>
      {enableScreenShare ? (
        <button
          type="button"
          className="call-controls__button"
          title={media.permissionScreenShareBlocked ? t`No screen share permission` : room.isScreenSharing ? t`Stop sharing` : t`Share screen`}
          aria-label={media.permissionScreenShareBlocked ? t`No screen share permission` : room.isScreenSharing ? t`Stop sharing` : t`Share screen`}
          disabled={!!media.permissionScreenShareBlocked}
          onClick={() => (room.isScreenSharing ? void toggleScreenShare() : setSharing(true))}
        >
          {room.isScreenSharing ? <MonitorX size={20} /> : <MonitorUp size={20} />}
        </button>
      ) : null}
      <button type="button" className="call-controls__button" title={deafenTitle} aria-label={deafenTitle} aria-disabled={deafenBlocked} data-testid="call-deafen" onClick={onDeafen}>
        {deafened ? <HeadphoneOff size={20} /> : <Headphones size={20} />}
      </button>
      <button type="button" className="call-controls__button" title={t`Audio & Video Settings`} aria-label={t`Audio & Video Settings`} onClick={() => navigate('/settings', { state: { tab: 'audiovideo' } })}>
        <Settings size={20} />
      </button>
      <button type="button" className="call-controls__button call-controls__button--leave" title={t`Leave call`} aria-label={t`Leave call`} data-testid="call-leave" onClick={onLeave}>
        <PhoneOff size={20} />
      </button>
      <ScreenShareModal isOpen={sharing} onClose={() => setSharing(false)} onStart={() => toggleScreenShare()} />
    </div>
  );
}
