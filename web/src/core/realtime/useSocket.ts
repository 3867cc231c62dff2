// Ties the socket connection to the session (mounted once by the shell):
// connects once the user is signed in, disconnects when they sign out.
import { useEffect, useRef, useState } from 'react';
import { useSnapshot } from 'valtio';
import { authState } from '../auth/index.ts';
import { logger } from '../logger.ts';
import { socketService } from './socketService.ts';

const log = logger('useSocket');

export interface UseSocket {
  /** The socket's state when the hook first ran; views that follow it read `socketState`. */
  isConnected: boolean;
  refresh(): boolean;
}

export function useSocket(): UseSocket {
  const { isAuthenticated, user } = useSnapshot(authState);
  const userId = user?.id ?? '';
  const [isConnected] = useState(() => socketService.connected);
  const connectedFor = useRef(false);

  useEffect(() => {
    if (isAuthenticated && userId && !connectedFor.current) {
      log.debug('Connecting socket');
      connectedFor.current = true;
      socketService.connect(userId);
    } else if (!isAuthenticated && connectedFor.current) {
      log.info('Disconnecting socket');
      connectedFor.current = false;
      socketService.disconnect();
    }
  }, [isAuthenticated, userId]);

  return { isConnected, refresh: () => socketService.refresh() };
}
