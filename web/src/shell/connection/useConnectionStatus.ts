// One view of the connection for the banner and the reconnect screen: the
// browser's online flag, the realtime socket (read every second and at every
// change of its state) and whether a working call must stay usable. A loss
// shows the banner for a 5 s grace period, then the reconnect screen, except
// during a working call, where the banner stays. Only a connection being
// rebuilt counts as down: the first connection after sign-in is not a loss
// until it fails.
import { useEffect, useState } from 'react';
import { subscribe, useSnapshot } from 'valtio';
import { callState, reconnectState } from '../../voice/index.ts';
import { connectionLost, shellSocket as socketService, socketState } from '../../core/realtime/index.ts';

export const SOCKET_POLL_MS = 1000;
export const GRACE_MS = 5000;
export const PERSISTENT_FAILURE_ATTEMPTS = 4;

export interface ConnectionStatus {
  isOnline: boolean;
  socketConnected: boolean;
  attempts: number;
  showBanner: boolean;
  showOverlay: boolean;
  persistentFailure: boolean;
}

export function deriveConnectionStatus(input: {
  isOnline: boolean;
  socketConnected: boolean;
  attempts: number;
  graceOver: boolean;
  inWorkingCall: boolean;
}): ConnectionStatus {
  const { isOnline, socketConnected, attempts, graceOver, inWorkingCall } = input;
  const healthy = isOnline && socketConnected;
  return {
    isOnline,
    socketConnected,
    attempts,
    showBanner: !healthy && (!graceOver || inWorkingCall),
    showOverlay: !healthy && graceOver && !inWorkingCall,
    persistentFailure: isOnline && !socketConnected && attempts >= PERSISTENT_FAILURE_ATTEMPTS,
  };
}

function readSocket(): { connected: boolean; attempts: number } {
  return { connected: socketService.connected || !connectionLost(), attempts: socketService.reconnectAttempts };
}

function useBrowserOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    window.addEventListener('online', on);
    window.addEventListener('offline', off);
    return () => {
      window.removeEventListener('online', on);
      window.removeEventListener('offline', off);
    };
  }, []);
  return online;
}

export function useConnectionStatus(isOnlineProp?: boolean): ConnectionStatus {
  const browserOnline = useBrowserOnline();
  const isOnline = isOnlineProp ?? browserOnline;
  const [socket, setSocket] = useState(readSocket);
  // One object per loss, replaced when its grace period ends.
  const [loss, setLoss] = useState<{ graceOver: boolean } | null>(null);
  const calls = useSnapshot(callState);
  const voice = useSnapshot(reconnectState);

  useEffect(() => {
    const poll = () =>
      setSocket((last) => {
        const now = readSocket();
        return last.connected === now.connected && last.attempts === now.attempts ? last : now;
      });
    poll();
    const timer = setInterval(poll, SOCKET_POLL_MS);
    const stop = subscribe(socketState, poll);
    return () => {
      clearInterval(timer);
      stop();
    };
  }, []);

  const healthy = isOnline && socket.connected;
  if (healthy && loss !== null) setLoss(null);
  if (!healthy && loss === null) setLoss({ graceOver: false });
  useEffect(() => {
    if (!loss || loss.graceOver) return;
    const timer = setTimeout(() => setLoss((current) => (current === loss ? { graceOver: true } : current)), GRACE_MS);
    return () => clearTimeout(timer);
  }, [loss]);

  return deriveConnectionStatus({
    isOnline,
    socketConnected: socket.connected,
    attempts: socket.attempts,
    graceOver: loss?.graceOver ?? false,
    inWorkingCall: calls.device.isInCall && !voice.isReconnecting,
  });
}
