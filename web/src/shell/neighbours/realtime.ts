// What the shell reads of the realtime socket service: whether it is
// connected, how many reconnection attempts have failed, a manual refresh,
// its "authenticated" event and the active server. The service arrives with
// its own issue; until then a stand-in that always counts as connected (there
// is nothing to lose yet) answers here, and tests can drive it.
import type { QueryClient } from '@tanstack/react-query';
import { authState } from '../../core/auth/index.ts';
import { logger } from '../../core/logger.ts';

const log = logger('SocketService');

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

const standIn = {
  connected: true,
  reconnectAttempts: 0,
  activeServerId: null as string | null,
};

/** Tests only: puts the stand-in into a connection state. */
export function setStandInSocketState(state: { connected?: boolean; reconnectAttempts?: number }): void {
  Object.assign(standIn, state);
}

export const socketService: ShellSocket = {
  get connected() {
    return standIn.connected;
  },
  get reconnectAttempts() {
    return standIn.reconnectAttempts;
  },
  refresh() {
    if (!authState.user?.id) {
      log.warn('Cannot refresh: No user ID');
      return false;
    }
    return true;
  },
  on() {
    return () => {};
  },
  setActiveServer(serverId) {
    standIn.activeServerId = serverId;
  },
};

/** Wires the socket to the event router and its processors; once per page. */
export function initializeRealtime(_queryClient: QueryClient): void {}

/** Keeps the socket connected while signed in (the session connects it today). */
export function useSocket(): void {}
