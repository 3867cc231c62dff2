// The realtime part of the end-to-end tests' page hook (test builds only):
// starts the realtime layer on a page that has no shell, records every event
// the router dispatches, and reads the socket's state as plain data.
import { QueryClient } from '@tanstack/react-query';
import { snapshot } from 'valtio';
import type { DispatchedEvent, RealtimeTestHooks } from '../testHooks.types.ts';
import { eventRouter } from '../router/index.ts';
import { initializeRealtime } from '../startup/initializeRealtime.ts';
import { socketService } from './socketService.ts';

export function realtimeTestHooks(): RealtimeTestHooks {
  const dispatched: DispatchedEvent[] = [];
  return {
    start() {
      initializeRealtime(new QueryClient());
      socketService.setRouter((event, payload) => {
        const copy = payload === undefined ? null : (JSON.parse(JSON.stringify(payload)) as unknown);
        const seq = (copy as { _seq?: unknown } | null)?._seq;
        dispatched.push({ event, seq: typeof seq === 'number' ? seq : null, payload: copy });
        eventRouter.dispatch(event, payload);
      });
    },
    state() {
      return {
        ...snapshot(socketService.state),
        connected: socketService.connected,
        sessionId: socketService._sessionId,
        lastSeq: socketService._lastGlobalSeq,
        generation: socketService._generation,
      };
    },
    events: () => JSON.parse(JSON.stringify(dispatched)) as DispatchedEvent[],
  };
}
