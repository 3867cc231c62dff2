// The call places of a direct conversation: the incoming banner, the join bar, and the compact
// call view above the history (connecting, ringing out, or the two tiles with their controls),
// with the full call view mounted invisibly beneath it for the room's lifecycle.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode, type WheelEvent as ReactWheelEvent } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Maximize2, Minimize2, Phone, PhoneOff, Volume1, Volume2, VolumeX } from 'lucide-react';
import { useSnapshot } from 'valtio';
import { logger } from '../../../core/logger.ts';
import { showErrorToast, UserAvatar } from '../../../shell/ui/index.ts';
import { CallControlBar, clampZoom, VelmorVideoCall, VideoTrackView, ZOOM_STEP } from '../../../calls/index.ts';
import { callState, getCurrentUserId, getParticipantVolume, getUserVoiceState, livekitState, reconnectState, setParticipantVolume } from '../../../voice/index.ts';
import type { Call } from '../../../core/records/index.ts';
import type { DmCallVariant } from './callVariant.ts';
import { DmPeerPresence, type PeerPresence } from './peerPresence.ts';
import { clampPan, RESOLUTION_REFRESH_MS, screenResolutionLabel } from './tileView.ts';
import { useRoomTracks } from './roomTracks.ts';
import '../../../calls/calls.css';
import './dmCall.css';

const log = logger('DirectMessageCallInterface');

interface Person {
  id: string;
  name?: string | null;
  username?: string | null;
  avatarUrl?: string | null;
}

export function IncomingCallBanner({ caller, onAccept, onDecline }: { caller: Person | null; onAccept: () => void; onDecline: () => void }) {
  const { t: tr } = useLingui();
  return (
    <div className="dm-call-banner" role="alert" aria-live="assertive" data-testid="dm-incoming-call">
      <UserAvatar user={caller} userId={caller?.id} size="sm" />
      <div className="dm-call-banner__text">
        <strong>{caller?.name || tr`Unknown User`}</strong>
        <span>
          <Trans>Incoming call...</Trans>
        </span>
      </div>
      <button type="button" className="dm-call-banner__decline" aria-label={tr`Decline call`} title={tr`Decline call`} onClick={onDecline}>
        <PhoneOff size={18} />
      </button>
      <button type="button" className="dm-call-banner__accept" aria-label={tr`Answer call`} title={tr`Answer call`} onClick={onAccept}>
        <Phone size={18} />
      </button>
    </div>
  );
}

export function JoinCallBar({ onJoin }: { onJoin: () => void }) {
  return (
    <div className="dm-call-banner" data-testid="dm-join-call">
      <span className="dm-call-banner__text">
        <Trans>Ongoing call</Trans>
      </span>
      <button type="button" className="dm-call-banner__join" onClick={onJoin}>
        <Trans>Join Call</Trans>
      </button>
    </div>
  );
}

export interface DirectMessageCallInterfaceProps {
  callExistsAndOngoing: boolean;
  variant: DmCallVariant;
  recipient: Person | null;
  dmId: string;
  activeDMCallId: string | null;
  handleLeaveCall: () => void;
}

export function DirectMessageCallInterface({ callExistsAndOngoing, variant, recipient, activeDMCallId, handleLeaveCall }: DirectMessageCallInterfaceProps) {
  // The last known call id stays in use while the call closes.
  const [lastId, setLastId] = useState<string | null>(activeDMCallId);
  if (activeDMCallId && activeDMCallId !== lastId) setLastId(activeDMCallId);
  const callId = activeDMCallId ?? lastId;
  const shown = callExistsAndOngoing && !!callId && (variant === 'connecting' || variant === 'outgoing_ringing' || variant === 'inCall');
  if (!shown || !callId) return null;
  return (
    <div className="dm-call" data-testid="dm-call">
      <div className="dm-call__hidden" aria-hidden="true">
        <VelmorVideoCall
          callId={callId}
          onLeave={handleLeaveCall}
          onError={(error: Error) => {
            log.error('[DirectMessageCallInterface] Call error:', error);
            showErrorToast(t`An error occurred in the call`);
          }}
          theme="dark"
          showSettings={false}
          showParticipantList={false}
          enableScreenShare
          maxParticipants={2}
        />
      </div>
      <CompactDMCallView variant={variant} recipient={recipient} callId={callId} onLeave={handleLeaveCall} />
    </div>
  );
}
DirectMessageCallInterface.displayName = 'DirectMessageCallInterface';

function CompactDMCallView({ variant, recipient, callId, onLeave }: { variant: DmCallVariant; recipient: Person | null; callId: string; onLeave: () => void }) {
  const { t: tr } = useLingui();
  const peerLabel = recipient?.name || tr`User`;
  if (variant === 'connecting') {
    return (
      <div className="dm-call__status" data-testid="dm-call-connecting">
        <UserAvatar user={recipient} userId={recipient?.id} size="md" />
        <strong>{recipient?.name}</strong>
        <span>
          <Trans>Connecting...</Trans>
        </span>
        <button type="button" className="dm-call__cancel" onClick={onLeave}>
          <Trans>Cancel</Trans>
        </button>
      </div>
    );
  }
  if (variant === 'outgoing_ringing') {
    return (
      <div className="dm-call__status" data-testid="dm-call-ringing">
        <UserAvatar user={recipient} userId={recipient?.id} size="md" />
        <strong>
          <Trans>Calling {peerLabel}...</Trans>
        </strong>
        <span>
          <Trans>Ringing</Trans>
        </span>
        <button type="button" className="dm-call__cancel" onClick={onLeave} data-testid="dm-call-cancel">
          <Trans>Cancel call</Trans>
        </button>
      </div>
    );
  }
  return <InCallPanel recipient={recipient} callId={callId} peerLabel={peerLabel} onLeave={onLeave} />;
}
CompactDMCallView.displayName = 'CompactDMCallView';

function InCallPanel({ recipient, callId, peerLabel, onLeave }: { recipient: Person | null; callId: string; peerLabel: string; onLeave: () => void }) {
  const { t: tr } = useLingui();
  const tracks = useRoomTracks();
  const calls = useSnapshot(callState);
  const reconnect = useSnapshot(reconnectState);
  const me = getCurrentUserId();
  const remote = tracks.remoteParticipant;
  const call = calls.activeCalls[callId] as Call | undefined;
  const peerInRecord = !!call && Object.keys(call.participants ?? {}).some((id) => id !== me);
  const [presence, setPresence] = useState<PeerPresence>('never-joined');
  const leaveRef = useRef(onLeave);
  const tracker = useRef<DmPeerPresence | null>(null);
  useEffect(() => {
    leaveRef.current = onLeave;
  });
  useEffect(() => {
    const presenceTracker = new DmPeerPresence(() => leaveRef.current(), setPresence);
    tracker.current = presenceTracker;
    return () => {
      presenceTracker.dispose();
      tracker.current = null;
    };
  }, []);
  useEffect(() => {
    tracker.current?.update({
      callId,
      peerName: recipient?.name ?? null,
      peerInRecord,
      peerInRoom: !!remote,
      selfReconnecting: reconnect.isReconnecting,
      joining: calls.device.isJoining,
      currentCall: calls.device.currentCallId === callId,
    });
  }, [callId, recipient?.name, peerInRecord, remote, reconnect.isReconnecting, calls.device.isJoining, calls.device.currentCallId]);

  const localScreen = tracks.localScreenTrack;
  const remoteScreen = tracks.remoteScreenTrack;
  const statusText = presence === 'connected' ? tr`Connected` : presence === 'reconnecting' ? tr`${peerLabel} is reconnecting…` : tr`Waiting for participant...`;
  return (
    <div className="dm-call__panel" data-testid="dm-call-panel">
      <div className="dm-call__head">
        <CallTimer />
        <span className={`dm-call__dot dm-call__dot--${presence}`} />
        <span data-testid="dm-call-status">{statusText}</span>
      </div>
      <div className="dm-call__tiles">
        <VideoTile
          track={localScreen ?? tracks.localVideoTrack}
          mirrored={!localScreen}
          speaking={tracks.localIsSpeaking}
          avatar={<UserAvatar userId={me ?? undefined} size="lg" />}
          label={tr`You`}
          testId="dm-call-tile-self"
        />
        {remote ? (
          <VideoTile
            track={remoteScreen ?? tracks.remoteVideoTrack}
            speaking={tracks.remoteIsSpeaking}
            avatar={<UserAvatar user={recipient} userId={remote.identity} size="lg" />}
            label={remoteScreen ? tr`${peerLabel}'s screen` : peerLabel}
            testId="dm-call-tile-peer"
            identity={remote.identity}
            screen={remoteScreen}
          >
            <MediaIndicators identity={remote.identity} micOn={tracks.remoteMicOn} screenSharing={tracks.remoteScreenSharing} />
            <VolumePopover identity={remote.identity} />
          </VideoTile>
        ) : (
          <WaitingTile recipient={recipient} reconnecting={presence === 'reconnecting'} />
        )}
      </div>
      <CallControlBar onLeave={onLeave} compact />
    </div>
  );
}

/** Minutes and seconds since the call view opened, refreshed every second. */
export function CallTimer() {
  const [start] = useState(() => Date.now());
  const [now, setNow] = useState(start);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return <span className="dm-call__timer">{formatCallTime(now - start)}</span>;
}
CallTimer.displayName = 'CallTimer';

export function formatCallTime(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(total / 60))}:${two(total % 60)}`;
}

/* eslint-disable @typescript-eslint/no-explicit-any -- library tracks */
interface VideoTileProps {
  track: any;
  mirrored?: boolean;
  speaking: boolean;
  avatar: ReactNode;
  label: string;
  testId: string;
  identity?: string;
  /** The shared screen shown, whose resolution the tile names. */
  screen?: any;
  children?: ReactNode;
}
/* eslint-enable @typescript-eslint/no-explicit-any */

/** One tile: the track (else the avatar), its label, fullscreen with wheel zoom and drag to pan. */
function VideoTile({ track, mirrored = false, speaking, avatar, label, testId, identity, screen, children }: VideoTileProps) {
  const { t: tr } = useLingui();
  const box = useRef<HTMLDivElement | null>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const drag = useRef<{ x: number; y: number; from: { x: number; y: number } } | null>(null);
  const resolution = useScreenResolution(screen);

  const reset = () => {
    setZoom(1);
    setPan({ x: 0, y: 0 });
  };
  // Leaving the browser's fullscreen (Escape) leaves the tile's too.
  useEffect(() => {
    if (!fullscreen) return;
    const onChange = () => {
      if (!document.fullscreenElement) {
        setFullscreen(false);
        reset();
      }
    };
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }, [fullscreen]);

  const toggleFullscreen = () => {
    if (!fullscreen) {
      void box.current?.requestFullscreen?.()?.catch(() => {});
      setFullscreen(true);
      return;
    }
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => {});
    setFullscreen(false);
    reset();
  };
  const size = () => ({ width: box.current?.clientWidth ?? 0, height: box.current?.clientHeight ?? 0 });
  const onWheel = (event: ReactWheelEvent) => {
    if (!fullscreen) return;
    const next = clampZoom(zoom + (event.deltaY < 0 ? ZOOM_STEP : -ZOOM_STEP));
    setZoom(next);
    setPan((offset) => clampPan(offset, next, size()));
  };
  const onPointerDown = (event: ReactPointerEvent) => {
    if (!fullscreen || zoom <= 1 || (event.target as HTMLElement).closest('button, input')) return;
    drag.current = { x: event.clientX, y: event.clientY, from: pan };
  };
  const onPointerMove = (event: ReactPointerEvent) => {
    const start = drag.current;
    if (!start) return;
    setPan(clampPan({ x: start.from.x + event.clientX - start.x, y: start.from.y + event.clientY - start.y }, zoom, size()));
  };
  const endDrag = () => void (drag.current = null);

  return (
    <div
      ref={box}
      className={`dm-call__tile${speaking ? ' dm-call__tile--speaking' : ''}${fullscreen ? ' dm-call__tile--fullscreen' : ''}`}
      data-testid={testId}
      data-identity={identity}
      onWheel={onWheel}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerLeave={endDrag}
    >
      <div className="dm-call__media" style={zoom !== 1 ? { transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom})` } : undefined}>
        {track ? <VideoTrackView track={track} mirrored={mirrored} label={label} /> : avatar}
      </div>
      <span className="dm-call__label">
        {label}
        {resolution ? <span className="dm-call__res"> {resolution}</span> : null}
      </span>
      {children}
      {fullscreen && zoom !== 1 ? (
        <button type="button" className="dm-call__zoom" title={tr`Reset zoom`} aria-label={tr`Reset zoom`} onClick={reset}>
          {Math.round(zoom * 100)}%
        </button>
      ) : null}
      <button
        type="button"
        className="dm-call__fullscreen"
        title={fullscreen ? tr`Exit fullscreen` : tr`Fullscreen`}
        aria-label={fullscreen ? tr`Exit fullscreen` : tr`Fullscreen`}
        onClick={toggleFullscreen}
      >
        {fullscreen ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
      </button>
    </div>
  );
}
VideoTile.displayName = 'VideoTile';

/** The shared screen's resolution label, read again every few seconds. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- a library track
function useScreenResolution(track: any): string | null {
  const read = () => screenResolutionLabel(track?.mediaStreamTrack?.getSettings?.() ?? null);
  const [label, setLabel] = useState<string | null>(read);
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- a new track is read at once
    setLabel(screenResolutionLabel(track?.mediaStreamTrack?.getSettings?.() ?? null));
    if (!track) return;
    const timer = setInterval(() => setLabel(screenResolutionLabel(track?.mediaStreamTrack?.getSettings?.() ?? null)), RESOLUTION_REFRESH_MS);
    return () => clearInterval(timer);
  }, [track]);
  return label;
}

function MediaIndicators({ identity, micOn, screenSharing }: { identity: string; micOn: boolean; screenSharing: boolean }) {
  const { t: tr } = useLingui();
  const record = getUserVoiceState(identity) as { selfDeaf?: boolean } | null;
  const marks: string[] = [];
  if (record?.selfDeaf) marks.push(tr`Deafened`);
  if (!micOn) marks.push(tr`Muted`);
  if (screenSharing) marks.push(tr`Screen sharing`);
  if (marks.length === 0) return null;
  return (
    <span className="dm-call__marks" data-testid="dm-call-marks">
      {marks.join(' · ')}
    </span>
  );
}
MediaIndicators.displayName = 'MediaIndicators';

function VolumePopover({ identity }: { identity: string }) {
  const { t: tr } = useLingui();
  useSnapshot(livekitState);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement | null>(null);
  const volume = getParticipantVolume(identity);
  const [lastHeard, setLastHeard] = useState(volume > 0 ? volume : 100);
  const change = (value: number) => {
    if (value > 0) setLastHeard(value);
    setParticipantVolume(identity, value);
  };
  useEffect(() => {
    if (!open) return;
    const away = (event: PointerEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', away, true);
    return () => document.removeEventListener('pointerdown', away, true);
  }, [open]);
  const Icon = volume === 0 ? VolumeX : volume < 80 ? Volume1 : Volume2;
  return (
    <div className="dm-call__volume" ref={box}>
      <button type="button" aria-label={tr`Volume`} title={tr`Volume`} onClick={() => setOpen(!open)}>
        <Icon size={14} />
      </button>
      {open ? (
        <div className="dm-call__volume-pop">
          <input type="range" min={0} max={100} value={volume} aria-label={tr`Volume`} onChange={(event) => change(Number(event.target.value))} />
          <span>{volume}%</span>
          <button type="button" title={volume === 0 ? tr`Unmute user` : tr`Mute user locally`} onClick={() => setParticipantVolume(identity, volume === 0 ? lastHeard : 0)}>
            {volume === 0 ? tr`Unmute` : tr`Mute`}
          </button>
        </div>
      ) : null}
    </div>
  );
}
VolumePopover.displayName = 'VolumePopover';

function WaitingTile({ recipient, reconnecting }: { recipient: Person | null; reconnecting: boolean }) {
  return (
    <div className="dm-call__tile dm-call__tile--waiting" data-testid="dm-call-waiting">
      <UserAvatar user={recipient} userId={recipient?.id} size="lg" />
      <span className="dm-call__label">{reconnecting ? <Trans>Reconnecting...</Trans> : <Trans>Waiting to join...</Trans>}</span>
    </div>
  );
}
WaitingTile.displayName = 'WaitingTile';
