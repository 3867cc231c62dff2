// The view of a connected call: the tiles in a grid, a focus view or a screen-share view, the
// control bar, the participant list and menu, and the notices around them (connecting, the
// connection error, reconnecting, blocked devices, speaking while muted).
import { Component, memo, useCallback, useEffect, useMemo, useRef, useState, type ComponentType, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { RoomEvent, Track } from '../voice/index.ts';
import { useSnapshot } from 'valtio';
import { logger } from '../core/logger.ts';
import { showToast } from '../shell/ui/index.ts';
import {
  autoFocus,
  cleanupRoom,
  livekitState,
  pinParticipant,
  reconnectState,
  resetCallUi,
  resetLayoutOverride,
  retryFallback,
  setActiveView,
  setMobileMode,
  toggleMobileControls,
  uiState,
  updateViewport,
  type CallParticipant,
  type CallRoom,
  useCallPermissionUpdates,
} from '../voice/index.ts';
import { CallControlBar } from './CallControlBar.tsx';
import { CallParticipantList } from './CallParticipantList.tsx';
import { classifyGesture } from './gestures.ts';
import { chooseLayout, focusTarget } from './layout.ts';
import { ParticipantView, type ParticipantViewProps } from './ParticipantView.tsx';
import { liveVideo, remoteList, useRoom } from './roomHooks.ts';
import { tileSize, TILE_GAP, TILES_PER_PAGE } from './tiles.ts';
import { useRoomWait } from './useRoomWait.ts';
import { useVideoQualities } from './videoQuality.ts';
import { VoiceParticipantMenu, type MenuTarget } from './VoiceParticipantMenu.tsx';
import './calls.css';
import { CallNotice } from './CallNotice.tsx';

const log = logger('VideoConference');

const STORAGE_KEYS = ['livekit-ui', 'livekit-settings', 'livekit-livekit'];
export const MUTED_SPEECH_TOAST_MS = 4000;
const CAROUSEL_PAGE = 8;

/** Drops stored interface entries that are not valid JSON. */
export function repairStoredUi(): void {
  for (const key of STORAGE_KEYS) {
    try {
      const value = localStorage.getItem(key);
      if (value !== null) JSON.parse(value);
    } catch {
      localStorage.removeItem(key);
    }
  }
}

export interface VideoConferenceProps {
  callId: string;
  serverUrl?: string;
  userName?: string;
  userId?: string | null;
  theme?: string;
  showSettings?: boolean;
  showParticipantList?: boolean;
  /** Swipes and taps on a phone. */
  enableGestures?: boolean;
  /** A tap on a phone hides and shows the controls. */
  autoHideControls?: boolean;
  pipSupport?: boolean;
  enableScreenShare?: boolean;
  maxParticipants?: number;
  channelName?: string | null;
  serverId?: string | null;
  channelId?: string | null;
  CustomControlBar?: ComponentType<{ onLeave: () => void }>;
  /** Draws each tile in place of the standard one. */
  CustomParticipantTile?: ComponentType<ParticipantViewProps>;
  onParticipantJoined?: (participant: { identity: string; name?: string }) => void;
  onParticipantLeft?: (participant: { identity: string; name?: string }) => void;
  onConnected?: () => void;
  onDisconnected?: (reason?: string) => void;
  onError?: (error: Error) => void;
  onLeave?: () => void;
  [extra: string]: unknown;
}

export function VideoConference(props: VideoConferenceProps) {
  return (
    <CallErrorBoundary>
      <Conference {...props} />
    </CallErrorBoundary>
  );
}

function Conference({
  callId,
  showParticipantList = false,
  enableGestures = false,
  autoHideControls = false,
  enableScreenShare = true,
  serverId = null,
  channelId = null,
  CustomControlBar,
  CustomParticipantTile,
  onConnected,
  onDisconnected,
  onError,
  onLeave,
  onParticipantJoined,
  onParticipantLeft,
}: VideoConferenceProps) {
  const { t: tr } = useLingui();
  const room = useRoom();
  const snap = useSnapshot(livekitState);
  const ui = useSnapshot(uiState);
  const reconnect = useSnapshot(reconnectState);
  const [menu, setMenu] = useState<MenuTarget | null>(null);
  const { phase, retry } = useRoomWait(callId, {
    onConnected,
    onDisconnected: () => onDisconnected?.(),
    onTimeout: () => onError?.(new Error(t`Connection timed out. The call may have ended or the server is unreachable.`)),
  });

  useEffect(() => {
    repairStoredUi();
    const follow = () => updateViewport(window.innerWidth, window.innerHeight);
    follow();
    window.addEventListener('resize', follow);
    return () => window.removeEventListener('resize', follow);
  }, []);
  const mobile = ui.screen === 'mobile';
  useEffect(() => setMobileMode(mobile), [mobile]);
  useMutedSpeechToast();
  useCallPermissionUpdates(!!room);
  const permissions = useDevicePermissions();

  const participants = useMemo(() => (room ? [room.localParticipant as CallParticipant, ...remoteList(room)] : []), [room, snap.participantCount, snap.remoteTracks, snap.localTracks]); // eslint-disable-line react-hooks/exhaustive-deps
  const remotes = useMemo(() => participants.slice(1), [participants]);
  useVideoQualities(room, remotes, snap.focusedParticipant, snap.remoteTracks);
  const remoteSharer = remoteList(room).find((p) => !!liveVideo(p, Track.Source.ScreenShare))?.identity ?? null;
  const localSharing = snap.isScreenSharing;
  const hasScreenShare = !!remoteSharer || localSharing;

  // The automatic layout.
  useEffect(() => {
    if (!room) return;
    const decision = chooseLayout({ participantCount: participants.length, hasScreenShare, layout: livekitState.layout, layoutOverride: livekitState.layoutOverride });
    if (decision.kind === 'reset') {
      autoFocus(null);
      resetLayoutOverride();
    } else if (decision.kind === 'set') {
      if (decision.layout === 'focus') {
        const remotes = remoteList(room);
        autoFocus(focusTarget({ focused: livekitState.focusedParticipant, remoteSharer, localSharing, localId: room.localParticipant.identity, firstRemote: remotes[0]?.identity ?? null }));
      } else autoFocus(null);
    }
  }, [room, participants.length, hasScreenShare, remoteSharer, localSharing]);

  const leave = useCallback(() => onLeave?.(), [onLeave]);
  // Back from the connection error: the caller leaves, then the room and the interface are reset.
  const back = useCallback(() => {
    onLeave?.();
    void cleanupRoom().catch((error: unknown) => log.warn('Room clean-up failed:', error));
    resetCallUi();
  }, [onLeave]);
  const openMenu = useCallback((participant: CallParticipant, x: number, y: number) => setMenu({ identity: participant.identity, name: participant.name ?? null, x, y }), []);
  const gestures = useGestures(enableGestures && mobile, autoHideControls);
  useParticipantEvents(room, onParticipantJoined, onParticipantLeft);

  if (phase === 'error') {
    return (
      <CallNotice
        testId="call-connection-error"
        title={<Trans>Connection Error</Trans>}
        text={<Trans>Connection timed out. The call may have ended or the server is unreachable.</Trans>}
      >
        <div className="call-view__actions">
          <button type="button" onClick={retry}>
            <Trans>Retry Connection</Trans>
          </button>
          <button type="button" onClick={back}>
            <Trans>Back</Trans>
          </button>
        </div>
      </CallNotice>
    );
  }
  if (phase !== 'connected' || !room) {
    return (
      <div className="call-view call-view--notice" role="status" data-testid="call-connecting">
        <Trans>Connecting to room...</Trans>
      </div>
    );
  }

  const Controls = CustomControlBar ?? CallControlBar;
  const listView = mobile && ui.activeView === 'participants';
  const controlsShown = !(mobile && autoHideControls && ui.mobileControlsVisible === false);
  return (
    <div className="call-view" data-testid="call-view" data-layout={snap.layout} data-screen={ui.screen} data-view={mobile ? ui.activeView : 'video'}>
      {reconnect.isReconnecting ? (
        <div className="call-view__pill" role="status">
          <Trans>Reconnecting…</Trans>
        </div>
      ) : reconnect.hasFailed ? (
        <div className="call-view__pill call-view__pill--failed" role="alert">
          <Trans>Connection lost</Trans>
          <button type="button" onClick={() => retryFallback()}>
            <Trans>Retry</Trans>
          </button>
        </div>
      ) : null}
      {permissions ? (
        <div className="call-view__banner" role="alert">
          {permissions} {tr`— Enable in browser settings`}
        </div>
      ) : null}
      <div className="call-view__body" data-testid="call-view-body" {...gestures}>
        {listView ? (
          <CallParticipantList room={room} participants={participants} serverId={serverId} channelId={channelId} />
        ) : (
          <div className="call-view__stage">
            {snap.layout === 'focus' && snap.focusedParticipant ? (
              <FocusLayout room={room} participants={participants} focused={snap.focusedParticipant} onOpenMenu={openMenu} />
            ) : snap.layout === 'screen-share' ? (
              <ScreenShareLayout room={room} participants={participants} onOpenMenu={openMenu} viewers={snap.screenShareViewers?.viewerCount ?? null} />
            ) : (
              <ParticipantGrid room={room} participants={participants} onOpenMenu={openMenu} Tile={CustomParticipantTile} />
            )}
          </div>
        )}
        {showParticipantList && !listView ? <CallParticipantList room={room} participants={participants} serverId={serverId} channelId={channelId} /> : null}
      </div>
      {controlsShown ? <Controls onLeave={leave} {...(CustomControlBar ? {} : { enableScreenShare })} /> : null}
      {menu ? <VoiceParticipantMenu target={menu} isSelf={menu.identity === room.localParticipant.identity} serverId={serverId} channelId={channelId} onClose={() => setMenu(null)} /> : null}
    </div>
  );
}

interface LayoutProps {
  room: CallRoom;
  participants: CallParticipant[];
  onOpenMenu: (participant: CallParticipant, x: number, y: number) => void;
}

/** The grid: 25 tiles a page, sized to the box; the arrow keys turn pages. */
export const ParticipantGrid = memo(function ParticipantGrid({ room, participants, onOpenMenu, Tile = ParticipantView }: LayoutProps & { Tile?: ComponentType<ParticipantViewProps> }) {
  const { t: tr } = useLingui();
  const box = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [page, setPage] = useState(0);
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => setSize({ width: element.clientWidth, height: element.clientHeight });
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);
  const pages = Math.max(1, Math.ceil(participants.length / TILES_PER_PAGE));
  const current = Math.min(page, pages - 1);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const target = event.target as HTMLElement | null;
      if (target && (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable)) return;
      if (event.key === 'ArrowLeft') setPage((p) => Math.max(0, p - 1));
      if (event.key === 'ArrowRight') setPage((p) => Math.min(pages - 1, p + 1));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [pages]);
  if (participants.length === 0) {
    return (
      <div className="call-grid call-grid--empty">
        <strong>
          <Trans>No participants yet</Trans>
        </strong>
        <span>
          <Trans>Waiting for others to join the room...</Trans>
        </span>
      </div>
    );
  }
  const shown = participants.slice(current * TILES_PER_PAGE, (current + 1) * TILES_PER_PAGE);
  const tile = tileSize(shown.length, size.width, size.height);
  return (
    <div className="call-grid-wrap">
      <div ref={box} className="call-grid" style={{ gap: TILE_GAP }} data-testid="call-grid" data-columns={tile.columns}>
        {shown.map((participant) => (
          <Tile
            key={participant.identity}
            participant={participant}
            isLocal={participant === room.localParticipant}
            width={tile.width || undefined}
            height={tile.height || undefined}
            onOpenMenu={onOpenMenu}
          />
        ))}
      </div>
      {pages > 1 ? (
        <nav className="call-grid__pages">
          <button type="button" aria-label={tr`Previous page`} disabled={current === 0} onClick={() => setPage(current - 1)}>
            ‹
          </button>
          {Array.from({ length: pages }, (_, index) => (
            <button key={index} type="button" aria-label={tr`Page ${index + 1}`} aria-current={index === current ? 'page' : undefined} onClick={() => setPage(index)}>
              {index + 1}
            </button>
          ))}
          <button type="button" aria-label={tr`Next page`} disabled={current === pages - 1} onClick={() => setPage(current + 1)}>
            ›
          </button>
        </nav>
      ) : null}
    </div>
  );
});

function FocusLayout({ room, participants, focused, onOpenMenu }: LayoutProps & { focused: string }) {
  const { t: tr } = useLingui();
  const snap = useSnapshot(livekitState);
  const [start, setStart] = useState(0);
  const main = participants.find((p) => p.identity === focused) ?? participants[0];
  const others = participants.filter((p) => p !== main);
  const visible = others.slice(start, start + CAROUSEL_PAGE);
  if (!main) return null;
  return (
    <div className="call-focus" data-testid="call-focus">
      <div className="call-focus__main">
        <ParticipantView
          participant={main}
          isLocal={main === room.localParticipant}
          track={snap.pinnedTrack ?? undefined}
          onOpenMenu={onOpenMenu}
          onSelect={() => pinParticipant(null)}
          onDoubleSelect={() => pinParticipant(null)}
          touch={snap.isMobile}
        />
      </div>
      {others.length > 0 && !snap.isMobile ? (
        <div className="call-focus__carousel">
          {others.length > CAROUSEL_PAGE ? (
            <button type="button" aria-label={tr`Scroll left`} disabled={start === 0} onClick={() => setStart(Math.max(0, start - CAROUSEL_PAGE))}>
              ‹
            </button>
          ) : null}
          {visible.map((participant) => (
            <ParticipantView key={participant.identity} participant={participant} isLocal={participant === room.localParticipant} width={160} height={90} onOpenMenu={onOpenMenu} onSelect={selectPinned} />
          ))}
          {others.length > CAROUSEL_PAGE ? (
            <button type="button" aria-label={tr`Scroll right`} disabled={start + CAROUSEL_PAGE >= others.length} onClick={() => setStart(start + CAROUSEL_PAGE)}>
              ›
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

function ScreenShareLayout({ room, participants, onOpenMenu, viewers }: LayoutProps & { viewers: number | null }) {
  const sharer = participants.find((p) => !!liveVideo(p, Track.Source.ScreenShare));
  if (!sharer) {
    return (
      <div className="call-grid call-grid--empty">
        <strong>
          <Trans>No screen share active</Trans>
        </strong>
        <span>
          <Trans>Someone needs to start sharing their screen</Trans>
        </span>
      </div>
    );
  }
  const name = sharer.name || sharer.identity;
  return (
    <div className="call-focus">
      <div className="call-focus__caption">
        🖥️ <Trans>{name} is sharing</Trans>
        {viewers !== null ? <span> 👁️ {viewers === 1 ? t`${viewers} viewer` : t`${viewers} viewers`}</span> : null}
      </div>
      <div className="call-focus__main">
        <ParticipantView participant={sharer} isLocal={sharer === room.localParticipant} onOpenMenu={onOpenMenu} />
      </div>
      <div className="call-focus__carousel">
        {remoteList(room)
          .filter((p) => p !== sharer)
          .map((p) => (
            <ParticipantView key={p.identity} participant={p} isLocal={false} width={160} height={90} onOpenMenu={onOpenMenu} />
          ))}
      </div>
    </div>
  );
}

const selectPinned = (participant: CallParticipant) => pinParticipant(participant.identity);

type ParticipantHandler = (participant: { identity: string; name?: string }) => void;

/** Tells the caller of participants joining and leaving the room. */
function useParticipantEvents(room: CallRoom | null, onJoined: ParticipantHandler | undefined, onLeft: ParticipantHandler | undefined): void {
  const latest = useRef({ onJoined, onLeft });
  useEffect(() => {
    latest.current = { onJoined, onLeft };
  });
  useEffect(() => {
    if (!room) return;
    const joined = (participant: { identity: string; name?: string }) => latest.current.onJoined?.(participant);
    const left = (participant: { identity: string; name?: string }) => latest.current.onLeft?.(participant);
    room.on(RoomEvent.ParticipantConnected, joined);
    room.on(RoomEvent.ParticipantDisconnected, left);
    return () => {
      room.off(RoomEvent.ParticipantConnected, joined);
      room.off(RoomEvent.ParticipantDisconnected, left);
    };
  }, [room]);
}

/** Swipes between the tiles and the participant list, and taps that show or hide the controls. */
function useGestures(enabled: boolean, autoHideControls: boolean) {
  const start = useRef<{ x: number; y: number; at: number } | null>(null);
  const onPointerDown = useCallback((event: ReactPointerEvent) => {
    // Presses on buttons, sliders and fields are theirs, not gestures.
    const control = (event.target as Element | null)?.closest?.('button, input, select, textarea, a, [role="menuitem"]');
    start.current = control ? null : { x: event.clientX, y: event.clientY, at: performance.now() };
  }, []);
  const onPointerUp = useCallback(
    (event: ReactPointerEvent) => {
      const from = start.current;
      start.current = null;
      if (!from) return;
      const gesture = classifyGesture(event.clientX - from.x, event.clientY - from.y, performance.now() - from.at);
      if ((gesture === 'swipe-left' || gesture === 'swipe-right') && uiState.mobileSettings.swipeGesturesEnabled) {
        setActiveView(gesture === 'swipe-left' ? 'participants' : 'video');
      } else if (gesture === 'tap' && autoHideControls && uiState.mobileSettings.controlsAutoHide) {
        toggleMobileControls();
      }
    },
    [autoHideControls],
  );
  return enabled ? { onPointerDown, onPointerUp, onPointerCancel: () => (start.current = null) } : {};
}

/** "You're muted" for 4 seconds when the user speaks while muted, one at a time. */
function useMutedSpeechToast(): void {
  useEffect(() => {
    let showing = false;
    const onSpeech = () => {
      if (showing) return;
      showing = true;
      showToast(t`You're muted — click the mic button to unmute`, 'plain');
      setTimeout(() => (showing = false), MUTED_SPEECH_TOAST_MS);
    };
    window.addEventListener('velmor:speaking-while-muted', onSpeech);
    return () => window.removeEventListener('velmor:speaking-while-muted', onSpeech);
  }, []);
}

/** The banner text when the browser denies the microphone or the camera, else null. */
function useDevicePermissions(): string | null {
  const [denied, setDenied] = useState({ mic: false, camera: false });
  useEffect(() => {
    const query = navigator.permissions?.query?.bind(navigator.permissions);
    if (!query) return;
    let live = true;
    const statuses: PermissionStatus[] = [];
    const watch = (name: 'microphone' | 'camera', key: 'mic' | 'camera') =>
      query({ name: name as PermissionName })
        .then((status) => {
          if (!live) return;
          statuses.push(status);
          const read = () => setDenied((d) => ({ ...d, [key]: status.state === 'denied' }));
          read();
          status.onchange = read;
        })
        .catch(() => {});
    void watch('microphone', 'mic');
    void watch('camera', 'camera');
    return () => {
      live = false;
      for (const status of statuses) status.onchange = null;
    };
  }, []);
  if (denied.mic && denied.camera) return t`Mic & Camera blocked`;
  if (denied.mic) return t`Mic blocked`;
  if (denied.camera) return t`Camera blocked`;
  return null;
}

/** A rendering failure of the call view: a way to try again or reload. */
class CallErrorBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    log.error('Call view failed:', error);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="call-view call-view--notice" role="alert">
        <h2>
          <Trans>Something went wrong</Trans>
        </h2>
        <div className="call-view__actions">
          <button type="button" onClick={() => window.location.reload()}>
            <Trans>Reload</Trans>
          </button>
          <button type="button" onClick={() => this.setState({ failed: false })}>
            <Trans>Try Again</Trans>
          </button>
        </div>
      </div>
    );
  }
}
