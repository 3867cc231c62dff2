// One tile of a call: the participant's screen share, else the given track, else the camera,
// else the avatar; name, speaking ring and the deafened, muted and sharing marks; fullscreen
// with wheel zoom; a right click opens the participant menu.
import { memo, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type WheelEvent as ReactWheelEvent } from 'react';
import { Trans, useLingui } from '@lingui/react/macro';
import { Track } from '../voice/index.ts';
import { Headphones, Maximize2, MicOff, Minimize2, MonitorUp } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { logger } from '../core/logger.ts';
import { UserAvatar } from '../shell/ui/index.ts';
import { participantAvatar, voiceState, type CallParticipant } from '../voice/index.ts';
import { isDoubleTap } from './gestures.ts';
import { liveVideo, useIsSpeaking } from './roomHooks.ts';
import { clampZoom, ZOOM_STEP } from './zoom.ts';

const log = logger('ParticipantView');

/* eslint-disable @typescript-eslint/no-explicit-any -- library tracks */
/** A video element showing a track; attached on mount and on change, detached after. */
export function VideoTrackView({ track, mirrored = false, label }: { track: any; mirrored?: boolean; label?: string }) {
  const ref = useRef<HTMLVideoElement | null>(null);
  // The state belongs to the track it was seen for; a new track starts loading.
  const [status, setStatus] = useState<{ track: unknown; state: 'loading' | 'playing' | 'error' | 'attach-failed' }>({ track, state: 'loading' });
  const state = status.track === track ? status.state : 'loading';
  const setState = (next: 'playing' | 'error') => setStatus({ track, state: next });
  useEffect(() => {
    const element = ref.current;
    if (!element || !track) return;
    try {
      track.attach(element);
    } catch (error) {
      log.warn('attach failed:', error);
      // eslint-disable-next-line react-hooks/set-state-in-effect -- an attach failure is only known here
      setStatus({ track, state: 'attach-failed' });
      return;
    }
    return () => {
      try {
        track.detach(element);
      } catch {
        // The track may have ended.
      }
    };
  }, [track]);
  return (
    <div className="call-video">
      <video
        ref={ref}
        autoPlay
        playsInline
        muted
        aria-label={label}
        className={mirrored ? 'call-video__el call-video__el--mirrored' : 'call-video__el'}
        onLoadedData={() => setState('playing')}
        onPlaying={() => setState('playing')}
        onError={() => setState('error')}
      />
      {state === 'loading' ? <span className="call-video__note"><Trans>Loading video...</Trans></span> : null}
      {state === 'error' ? <span className="call-video__note"><Trans>Failed to load video</Trans></span> : null}
      {state === 'attach-failed' ? <span className="call-video__note"><Trans>Failed to attach video track</Trans></span> : null}
    </div>
  );
}

export interface ParticipantViewProps {
  participant: CallParticipant;
  isLocal: boolean;
  track?: any;
  width?: number;
  height?: number;
  onOpenMenu?: (participant: CallParticipant, x: number, y: number) => void;
  onSelect?: (participant: CallParticipant) => void;
  /** A double click, or on a phone a second tap within 300 ms. */
  onDoubleSelect?: (participant: CallParticipant) => void;
  /** Taps are counted for double taps (phones). */
  touch?: boolean;
}
/* eslint-enable @typescript-eslint/no-explicit-any */

function ParticipantViewBase({ participant, isLocal, track, width, height, onOpenMenu, onSelect, onDoubleSelect, touch = false }: ParticipantViewProps) {
  const { t } = useLingui();
  const speaking = useIsSpeaking(participant.identity);
  const lastTap = useRef<number | null>(null);
  const voice = useSnapshot(voiceState);
  const [avatar, setAvatar] = useState<string | null>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const [zoom, setZoom] = useState(1);
  const tile = useRef<HTMLDivElement | null>(null);
  const identity = participant.identity;
  useEffect(() => {
    let live = true;
    void participantAvatar(identity).then((url) => live && setAvatar(url));
    return () => {
      live = false;
    };
  }, [identity]);

  const screen = liveVideo(participant, Track.Source.ScreenShare);
  const camera = liveVideo(participant, Track.Source.Camera);
  const shown = screen ?? track ?? camera;
  const micOff = !participant.isMicrophoneEnabled;
  const record = findVoiceRecord(voice.voiceStates as Record<string, Record<string, Record<string, { selfMute?: boolean; selfDeaf?: boolean; serverMute?: boolean; serverDeaf?: boolean }>>>, identity);
  const muted = isLocal ? micOff : (record ? !!(record.selfMute || record.serverMute) : micOff);
  const deafened = !!(record && (record.selfDeaf || record.serverDeaf));
  const sharing = !!screen;
  const name = participant.name || identity || t`User`;
  const dims = screen?.mediaStreamTrack?.getSettings?.() as { height?: number; frameRate?: number } | undefined;

  const onWheel = (event: ReactWheelEvent) => {
    if (!fullscreen) return;
    setZoom((value) => clampZoom(value + (event.deltaY < 0 ? ZOOM_STEP : -ZOOM_STEP)));
  };
  const toggleFullscreen = () => {
    const element = tile.current;
    if (!fullscreen) {
      void element?.requestFullscreen?.().catch(() => {});
      setFullscreen(true);
    } else {
      if (document.fullscreenElement) void document.exitFullscreen().catch(() => {});
      setFullscreen(false);
      setZoom(1);
    }
  };
  const onClick = () => {
    if (touch && onDoubleSelect) {
      const now = performance.now();
      if (isDoubleTap(lastTap.current, now)) {
        lastTap.current = null;
        onDoubleSelect(participant);
        return;
      }
      lastTap.current = now;
    }
    onSelect?.(participant);
  };
  const onContextMenu = (event: ReactMouseEvent) => {
    if (!onOpenMenu) return;
    event.preventDefault();
    onOpenMenu(participant, event.clientX, event.clientY);
  };

  return (
    <div
      ref={tile}
      className={`call-tile${speaking && !muted ? ' call-tile--speaking' : ''}${fullscreen ? ' call-tile--fullscreen' : ''}`}
      style={width && height ? { width, height } : undefined}
      data-testid="call-tile"
      data-identity={identity}
      data-local={isLocal ? 'true' : undefined}
      onContextMenu={onContextMenu}
      onClick={onSelect || onDoubleSelect ? onClick : undefined}
      onDoubleClick={onDoubleSelect && !touch ? () => onDoubleSelect(participant) : undefined}
      onWheel={onWheel}
    >
      <div className="call-tile__media" style={zoom !== 1 ? { transform: `scale(${zoom})` } : undefined}>
        {shown ? <VideoTrackView track={shown} mirrored={isLocal && shown === camera} label={name} /> : <UserAvatar user={{ id: identity, name, avatarUrl: avatar }} userId={identity} size="xl" />}
      </div>
      <div className="call-tile__label">
        <span className="call-tile__name">{isLocal ? t`${name} (You)` : name}</span>
        {sharing && dims?.height ? (
          <span className="call-tile__res">
            {dims.height}p{dims.frameRate ? `@${Math.round(dims.frameRate)}fps` : ''}
          </span>
        ) : null}
      </div>
      <div className="call-tile__marks">
        {deafened ? <Headphones size={14} aria-label={t`Deafened`} /> : null}
        {muted ? <MicOff size={14} aria-label={t`Muted`} /> : null}
        {sharing ? <MonitorUp size={14} aria-label={t`Screen sharing`} /> : null}
      </div>
      {fullscreen && zoom !== 1 ? (
        <button type="button" className="call-tile__zoom" title={t`Reset zoom`} onClick={(event) => (event.stopPropagation(), setZoom(1))}>
          {Math.round(zoom * 100)}%
        </button>
      ) : null}
      <button
        type="button"
        className="call-tile__fullscreen"
        aria-label={fullscreen ? t`Exit fullscreen` : t`View fullscreen`}
        title={fullscreen ? t`Exit fullscreen` : t`View fullscreen`}
        onClick={(event) => {
          event.stopPropagation();
          toggleFullscreen();
        }}
      >
        {fullscreen ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
      </button>
    </div>
  );
}

export const ParticipantView = memo(ParticipantViewBase);
ParticipantView.displayName = 'ParticipantView';

/** The user's voice record in any channel of any server, when one is known. */
function findVoiceRecord<T>(states: Record<string, Record<string, Record<string, T>>>, userId: string): T | null {
  for (const server of Object.values(states)) for (const channel of Object.values(server)) if (channel[userId]) return channel[userId];
  return null;
}
