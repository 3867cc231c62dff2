// A participant under a voice channel row: avatar, name and badges; a click,
// a right click or Enter opens the participant menu, and a moderator who may
// move members drags the row onto another voice channel (the drag starts
// after 4 px; a press released sooner is a click).
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { createPortal } from 'react-dom';
import { Trans, useLingui } from '@lingui/react/macro';
import { MicOff, HeadphoneOff, Video } from 'lucide-react';
import { apiErrorMessage } from '../../core/backend/index.ts';
import { moveVoiceMember } from '../../core/members/index.ts';
import { MENU_ITEM_SELECTOR, moveMenuFocus } from '../../shell/overlays/menuFocus.ts';
import { cx, menuItem, menuPanel, showErrorToast, showSuccessToast, UserAvatar } from '../../shell/ui/index.ts';
import { serverDeafenUser, serverMuteUser } from '../../voice/index.ts';
import { dragStarted, dropTargetOf, type ParticipantRow } from './participants.ts';

export interface VoiceChannelParticipantProps {
  user: ParticipantRow;
  channelId: string;
  serverId: string;
  callId?: string | null;
  /** Opens the profile card at the given element. */
  onClick: (userId: string, anchor: Element | null) => void;
  canMove: boolean;
  /** The viewer may server-mute (or server-deafen) members in this channel. */
  canMute?: boolean;
  canDeafen?: boolean;
}

interface Drag {
  pointerId: number;
  start: { x: number; y: number };
  dragging: boolean;
  target: Element | null;
  channelId: string | null;
}

const DROP_ATTR = 'data-voice-drop';

export function VoiceChannelParticipant({ user, channelId, serverId, onClick, canMove, canMute = false, canDeafen = false }: VoiceChannelParticipantProps) {
  const { t } = useLingui();
  const row = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [ghost, setGhost] = useState<{ x: number; y: number } | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const name = user.name;

  const clearDrop = () => {
    drag.current?.target?.removeAttribute(DROP_ATTR);
    document.body.style.cursor = '';
  };

  useEffect(() => () => clearDrop(), []);

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    // No mouse events follow, so the channel list's own drag of the row never starts.
    event.preventDefault();
    row.current?.focus();
    drag.current = { pointerId: event.pointerId, start: { x: event.clientX, y: event.clientY }, dragging: false, target: null, channelId: null };
    row.current?.setPointerCapture?.(event.pointerId);
  };

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId || !canMove) return;
    const point = { x: event.clientX, y: event.clientY };
    if (!current.dragging) {
      if (!dragStarted(current.start, point)) return;
      current.dragging = true;
    }
    setGhost(point);
    // The floating copy ignores the pointer, so the hit test sees what lies under it.
    const found = dropTargetOf(document.elementFromPoint(point.x, point.y), channelId);
    if (found.row !== current.target) {
      current.target?.removeAttribute(DROP_ATTR);
      found.row?.setAttribute(DROP_ATTR, '');
      current.target = found.row;
    }
    current.channelId = found.channelId;
    document.body.style.cursor = found.cursor;
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    row.current?.releasePointerCapture?.(event.pointerId);
    clearDrop();
    drag.current = null;
    setGhost(null);
    if (!current.dragging) {
      setMenu({ x: event.clientX, y: event.clientY });
      return;
    }
    if (!current.channelId) return;
    const to = current.channelId;
    moveVoiceMember(serverId, user.id, channelId, to).then(
      () => showSuccessToast(t`Moved ${name} to channel`),
      (error: unknown) => showErrorToast(apiErrorMessage(error, t`Failed to move member`)),
    );
  };

  const onPointerCancel = () => {
    clearDrop();
    drag.current = null;
    setGhost(null);
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    const rect = event.currentTarget.getBoundingClientRect();
    setMenu({ x: rect.left, y: rect.bottom });
  };

  const title = user.email ? `${name} - ${user.email}` : name;
  return (
    <>
      <div
        ref={row}
        role="button"
        tabIndex={0}
        className={cx('srv-voice-user', user.isSpeaking && 'srv-voice-user--speaking', canMove && 'srv-voice-user--movable')}
        data-voice-participant={user.id}
        aria-label={user.isSpeaking ? t`${name}, speaking` : name}
        title={title}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
        onClick={(event) => event.stopPropagation()}
        onContextMenu={(event) => {
          event.preventDefault();
          event.stopPropagation();
          setMenu({ x: event.clientX, y: event.clientY });
        }}
        onKeyDown={onKeyDown}
      >
        <UserAvatar user={{ id: user.id, $id: user.id, name, avatarUrl: user.avatarUrl }} userId={user.id} size="xs" />
        <span className="srv-voice-user__name">{name}</span>
        <span className="srv-voice-user__badges">
          {user.isScreenSharing ? (
            <span className="srv-voice-user__live" title={t`Screen sharing`}>
              <Trans>LIVE</Trans>
            </span>
          ) : null}
          {user.isCameraOn ? <Video size={14} aria-label={t`Camera on`} /> : null}
          {user.serverMute || user.isMuted ? <MicOff size={14} aria-label={user.serverMute ? t`Server muted` : t`Muted`} /> : null}
          {user.serverDeaf || user.isDeafened ? <HeadphoneOff size={14} aria-label={user.serverDeaf ? t`Server deafened` : t`Deafened`} /> : null}
        </span>
      </div>
      {ghost
        ? createPortal(
            <div className="srv-voice-ghost" style={{ left: ghost.x, top: ghost.y }} aria-hidden="true">
              <UserAvatar user={{ id: user.id, $id: user.id, name, avatarUrl: user.avatarUrl }} userId={user.id} size="xs" />
              <span>{name}</span>
            </div>,
            document.body,
          )
        : null}
      {menu ? (
        <ParticipantMenu
          user={user}
          at={menu}
          onClose={() => setMenu(null)}
          onProfile={() => {
            setMenu(null);
            onClick(user.id, row.current);
          }}
          onServerMute={
            canMute
              ? () => {
                  setMenu(null);
                  serverMuteUser(user.id, serverId, channelId);
                }
              : undefined
          }
          onServerDeafen={
            canDeafen
              ? () => {
                  setMenu(null);
                  serverDeafenUser(user.id, serverId, channelId);
                }
              : undefined
          }
        />
      ) : null}
    </>
  );
}

const EDGE_PX = 8;

/** The participant's menu at the pointer: who it is and their profile. */
function ParticipantMenu({
  user,
  at,
  onClose,
  onProfile,
  onServerMute,
  onServerDeafen,
}: {
  user: ParticipantRow;
  at: { x: number; y: number };
  onClose: () => void;
  onProfile: () => void;
  onServerMute?: () => void;
  onServerDeafen?: () => void;
}) {
  const { t } = useLingui();
  const panel = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState(at);

  useLayoutEffect(() => {
    const box = panel.current?.getBoundingClientRect();
    if (!box) return;
    setPlace({
      x: Math.max(EDGE_PX, Math.min(at.x, window.innerWidth - box.width - EDGE_PX)),
      y: Math.max(EDGE_PX, Math.min(at.y, window.innerHeight - box.height - EDGE_PX)),
    });
    panel.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [at]);

  useEffect(() => {
    const press = (event: PointerEvent) => {
      if (!panel.current?.contains(event.target as Node)) onClose();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('pointerdown', press, true);
    document.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('pointerdown', press, true);
      document.removeEventListener('keydown', key);
    };
  }, [onClose]);

  const name = user.name || t`Unknown`;
  return createPortal(
    <div
      ref={panel}
      role="menu"
      className={cx(menuPanel, 'srv-voice-menu')}
      aria-label={t`Participant actions for ${name}`}
      style={{ left: place.x, top: place.y }}
      onKeyDown={(event) => moveMenuFocus(event.nativeEvent, [...(panel.current?.querySelectorAll<HTMLElement>(MENU_ITEM_SELECTOR) ?? [])])}
    >
      <div className="srv-voice-menu__head">
        <UserAvatar user={{ id: user.id, $id: user.id, name, avatarUrl: user.avatarUrl }} userId={user.id} size="sm" />
        <strong>{name}</strong>
      </div>
      <button type="button" role="menuitem" className={menuItem} onClick={onProfile}>
        <Trans>View Profile</Trans>
      </button>
      {onServerMute ? (
        <button type="button" role="menuitem" className={menuItem} onClick={onServerMute}>
          {user.serverMute ? <Trans>Server Unmute</Trans> : <Trans>Server Mute</Trans>}
        </button>
      ) : null}
      {onServerDeafen ? (
        <button type="button" role="menuitem" className={menuItem} onClick={onServerDeafen}>
          {user.serverDeaf ? <Trans>Server Undeafen</Trans> : <Trans>Server Deafen</Trans>}
        </button>
      ) : null}
    </div>,
    document.body,
  );
}
