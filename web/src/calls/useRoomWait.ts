// Waiting for the call's media room: "connected" once `livekitState` holds the room "call-<id>"
// connected; an error when that takes more than 35 seconds (the wait restarts once when the room
// starts connecting); "left" when a room seen before is gone.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSnapshot } from 'valtio';
import { livekitState } from '../voice/index.ts';

export const ROOM_WAIT_MS = 35_000;

export type RoomWait = 'waiting' | 'connected' | 'error' | 'left';

export interface RoomWaitHandlers {
  onConnected?: () => void;
  onDisconnected?: () => void;
  onTimeout?: () => void;
}

export function useRoomWait(callId: string, handlers: RoomWaitHandlers): { phase: RoomWait; retry: () => void } {
  const snap = useSnapshot(livekitState);
  const ours = snap.roomName === `call-${callId}` && !!snap.room;
  const connected = ours && snap.connectionState === 'connected';
  const connecting = ours && (snap.isConnecting || snap.connectionState === 'connecting' || snap.connectionState === 'reconnecting');
  const [phase, setPhase] = useState<RoomWait>('waiting');
  const [attempt, setAttempt] = useState(0);
  const seen = useRef(false);
  const announced = useRef(false);
  const latest = useRef(handlers);
  useEffect(() => {
    latest.current = handlers;
  });

  useEffect(() => {
    // The phase follows the room store, which changes outside React.
    if (connected) {
      seen.current = true;
      // eslint-disable-next-line react-hooks/set-state-in-effect -- follows the room store
      setPhase('connected');
      if (!announced.current) {
        announced.current = true;
        latest.current.onConnected?.();
      }
    } else if (seen.current && !connecting) {
      setPhase('left');
      latest.current.onDisconnected?.();
    }
  }, [connected, connecting]);

  // The timer runs while waiting; it starts again once when the room begins to connect.
  const [startedConnecting, setStartedConnecting] = useState(false);
  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- follows the room store
    if (connecting) setStartedConnecting(true);
  }, [connecting]);
  useEffect(() => {
    if (connected || phase === 'error' || seen.current) return;
    const timer = setTimeout(() => {
      setPhase('error');
      latest.current.onTimeout?.();
    }, ROOM_WAIT_MS);
    return () => clearTimeout(timer);
  }, [connected, phase, attempt, startedConnecting]);

  const retry = useCallback(() => {
    setPhase('waiting');
    setAttempt((n) => n + 1);
  }, []);
  return { phase, retry };
}
