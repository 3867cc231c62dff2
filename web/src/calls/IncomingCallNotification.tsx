// The cards of the calls ringing for this user, with the ringtone and one desktop notification per
// call; calls from the user whose conversation is open ring there instead.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { t } from '@lingui/core/macro';
import { Trans, useLingui } from '@lingui/react/macro';
import { Phone, PhoneOff, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useSnapshot } from 'valtio';
import { activeDmState } from '../core/dms/index.ts';
import { logger } from '../core/logger.ts';
import type { Call } from '../core/records/index.ts';
import { requestPermission, sendNotification } from '../notifications/index.ts';
import { showErrorToast, showToast, UserAvatar } from '../shell/ui/index.ts';
import { callState, ignoreCall, joinCall, postIgnoreCall } from '../voice/index.ts';
import { declineWithRestore, leaveOtherCall } from '../conversations/dm/call/useCallHandlers.ts';
import { ringVolume } from './callSounds.ts';
import './incomingCall.css';
import { IS_WEB } from '../core/backend/index.ts';

const log = logger('IncomingCall');

export const POSITION_KEY = 'velmor-incoming-call-position';
export const RINGTONE_URL = '/sounds/ringtone.mp3';
const DRAG_THRESHOLD = 6;

/** "12s" under a minute, else "3m 4s". */
export function ringAge(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return seconds < 60 ? `${seconds}s` : `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
}

function readPosition(): { x: number; y: number } | null {
  try {
    const value = JSON.parse(localStorage.getItem(POSITION_KEY) ?? 'null') as { x?: unknown; y?: unknown } | null;
    return value && typeof value.x === 'number' && typeof value.y === 'number' ? { x: value.x, y: value.y } : null;
  } catch {
    return null;
  }
}

const clampPosition = (x: number, y: number) => ({ x: Math.max(0, Math.min(x, window.innerWidth - 400)), y: Math.max(0, Math.min(y, window.innerHeight - 100)) });

export function IncomingCallNotification() {
  const calls = useSnapshot(callState);
  const active = useSnapshot(activeDmState);
  const openDm = active.activeDmUserId;
  const shown = Object.values(calls.incomingCalls).filter((call) => !(call.callType === 'dm' && call.initiatorId && call.initiatorId === openDm)) as Call[];
  const ringing = shown.length > 0;
  const seen = useRef(new Set<string>());
  const [position, setPosition] = useState(readPosition);
  const drag = useRef<{ startX: number; startY: number; x: number; y: number; moving: boolean } | null>(null);

  // The desktop shell asks for the notification permission when the stack mounts. A browser keeps
  // that question for the soft push prompt: asked here, unprompted, it would be answered (often
  // refused) before the prompt could explain why it is wanted.
  useEffect(() => {
    if (!IS_WEB) void requestPermission().catch(() => {});
  }, []);

  // The ringtone loops while any card shows.
  useEffect(() => {
    if (!ringing) return;
    const volume = ringVolume();
    if (volume === null) return;
    const audio = new Audio(RINGTONE_URL);
    audio.loop = true;
    audio.volume = volume;
    audio.play().catch((error) => log.debug('ringtone play refused:', error));
    return () => {
      audio.pause();
      audio.src = '';
    };
  }, [ringing]);

  // One notification per call; a call that leaves the list may notify again later.
  const ids = shown.map((call) => call.callId).join(',');
  useEffect(() => {
    for (const id of [...seen.current]) if (!(id in callState.incomingCalls)) seen.current.delete(id);
    for (const call of shown) {
      if (seen.current.has(call.callId)) continue;
      seen.current.add(call.callId);
      const name = call.initiatorName || t`Someone`;
      void sendNotification({ title: t`Incoming Call`, body: t`${name} is calling you`, icon: '/images/icon.png', tag: call.callId }).catch(() => {});
    }
  }, [ids]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!ringing) return null;
  const narrow = window.innerWidth <= 480;
  const place = narrow ? { left: 0, right: 0, top: 0 } : position ? { left: position.x, top: position.y } : { right: 20, top: 20 };

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (narrow || (event.target as HTMLElement).closest('button')) return;
    const box = event.currentTarget.getBoundingClientRect();
    drag.current = { startX: event.clientX, startY: event.clientY, x: box.left, y: box.top, moving: false };
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const state = drag.current;
    if (!state) return;
    const dx = event.clientX - state.startX;
    const dy = event.clientY - state.startY;
    if (!state.moving && Math.hypot(dx, dy) <= DRAG_THRESHOLD) return;
    state.moving = true;
    setPosition(clampPosition(state.x + dx, state.y + dy));
  };
  const onPointerUp = () => {
    if (drag.current?.moving && position) localStorage.setItem(POSITION_KEY, JSON.stringify(position));
    drag.current = null;
  };

  return (
    <div className="incoming-calls" style={place} onPointerDown={onPointerDown} onPointerMove={onPointerMove} onPointerUp={onPointerUp} data-testid="incoming-calls">
      {shown.map((call) => (
        <IncomingCallCard key={call.callId} call={call} />
      ))}
    </div>
  );
}

function IncomingCallCard({ call }: { call: Call }) {
  const { t: tr } = useLingui();
  const navigate = useNavigate();
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const name = call.initiatorName || tr`Unknown User`;
  const created = typeof call.createdAt === 'number' ? call.createdAt : Date.parse(String(call.createdAt ?? ''));

  const accept = async () => {
    if (!call.callId) return showErrorToast(tr`This call is no longer available.`);
    try {
      if (!(await leaveOtherCall(call.callId, tr`You're currently in another call. Leave it and join this one?`))) return;
      const direct = call.callType === 'dm' || (!call.serverId && !call.channelId);
      const context = direct ? { recipientId: call.initiatorId ?? null, recipientName: call.initiatorName || tr`Unknown` } : { serverId: call.serverId ?? null, channelId: call.channelId ?? null };
      if (!(await joinCall(call.callId, { context }))) throw new Error('join refused');
      navigate(direct ? `/dm/${call.initiatorId}` : `/servers/${call.serverId}/channels/${call.channelId}`);
      showToast(tr`Joined call`);
    } catch (error) {
      log.error('[IncomingCall] Error accepting call:', error);
      showErrorToast(tr`Couldn't join the call. The call may have ended.`);
    }
  };
  const decline = async () => {
    if (!call.callId) return showErrorToast(tr`Cannot decline call: invalid call data`);
    if (!(await declineWithRestore(call.callId))) log.error('[IncomingCall] Error declining call:', call.callId);
  };
  const ignore = () => {
    ignoreCall(call.callId);
    postIgnoreCall(call.callId);
  };

  return (
    <div className="incoming-call" role="alertdialog" aria-label={tr`Incoming Call`} data-testid="incoming-call-card" data-call-id={call.callId}>
      <div className="incoming-call__who">
        {call.initiatorId ? <UserAvatar user={{ id: call.initiatorId, name }} userId={call.initiatorId} size="md" /> : <Phone size={28} />}
        <div className="incoming-call__text">
          <strong>{name}</strong>
          <span>
            <Trans>Incoming Call</Trans> · {Number.isFinite(created) ? ringAge(now - created) : ''}
          </span>
        </div>
      </div>
      <div className="incoming-call__buttons">
        <button type="button" className="incoming-call__ignore" aria-label={tr`Ignore Call`} title={tr`Ignore (dismiss silently)`} onClick={ignore}>
          <X size={18} />
        </button>
        <button type="button" className="incoming-call__decline" aria-label={tr`Decline Call`} title={tr`Decline Call`} onClick={() => void decline()}>
          <PhoneOff size={18} />
        </button>
        <button type="button" className="incoming-call__accept" aria-label={tr`Accept Call`} title={tr`Accept Call`} onClick={() => void accept()}>
          <Phone size={18} />
        </button>
      </div>
    </div>
  );
}
