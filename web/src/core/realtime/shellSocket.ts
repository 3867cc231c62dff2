// The socket as the shell uses it: whether it is connected and authenticated,
// how many reconnection attempts have failed, a manual refresh, its events and
// the active server; and whether the connection was lost.
import { socketService as service, socketState } from './socketService.ts';

export interface ShellSocket {
  /** Connected and authenticated. */
  readonly connected: boolean;
  /** Failed reconnection attempts since the connection was last stable. */
  readonly reconnectAttempts: number;
  /** A heartbeat when connected, else an immediate reconnection attempt; false without a user. Never throws. */
  refresh(): boolean;
  /** Listens to a socket event; answers the function that stops listening. */
  on(event: string, handler: (...args: unknown[]) => void): () => void;
  /** Remembers the server on screen and tells the back end when connected. */
  setActiveServer(serverId: string | null): void;
}

export const shellSocket: ShellSocket = {
  get connected() {
    return service.connected && socketState.authenticated;
  },
  get reconnectAttempts() {
    return service.reconnectAttempts;
  },
  refresh() {
    try {
      return service.refresh();
    } catch {
      return false;
    }
  },
  on(event, handler) {
    return service.on(event, handler);
  },
  setActiveServer(serverId) {
    service.setActiveServer(serverId);
  },
};

/**
 * The connection was lost and is being rebuilt. The first connection after
 * sign-in (and the authentication that follows any connection) is not a loss,
 * so a normal start does not flash "Reconnecting".
 */
export function connectionLost(): boolean {
  return socketState.status === 'reconnecting';
}
