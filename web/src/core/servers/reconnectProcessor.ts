// "SOCKET_RECONNECTED" (every authentication after the first): fetch what the
// gap missed and refresh what may have gone stale. Each step logs and
// swallows its own failure.
import { logger } from '../logger.ts';
import { requestMemberList } from '../members/index.ts';
import { fillReconnectGaps } from '../messages/index.ts';
import { currentServerId, serverStoreState } from '../serverStore/index.ts';
import { reloadMojoSummaryIfLoaded } from '../../reputation/index.ts';
import { attach, type ProcessorRouter } from '../router/index.ts';
import { socketLink } from '../router/index.ts';

const log = logger('reconnectProc');

function step(label: string, run: () => void): void {
  try {
    run();
  } catch (error) {
    log.error(`${label} failed:`, error);
  }
}

export function handleSocketReconnected(): void {
  log.info('Socket reconnected — fetching missed messages and refreshing stale data');
  step('Gap fill', () => {
    fillReconnectGaps().catch((error) => log.error('Gap fill failed:', error));
  });
  const serverId = currentServerId();
  if (serverId) {
    step('setActiveServer', () => socketLink().setActiveServer(serverId));
    step('Member list request', () => {
      const range = serverStoreState.memberListRange ?? { start: 0, end: 99 };
      requestMemberList(serverId, range.start, range.end);
    });
  }
  step('Reputation reload', () => {
    reloadMojoSummaryIfLoaded().catch((error) => log.error('Reputation reload failed:', error));
  });
}

export function registerReconnectProcessors(router: ProcessorRouter): void {
  attach(router, 'SOCKET_RECONNECTED', handleSocketReconnected);
}
