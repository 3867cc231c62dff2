// The session bundle's processors: "SESSION_READY" fills every store, and
// "SESSION_READY_FAILED" (made by the socket service when the bundle never
// came) tells the user.
import { t } from '@lingui/core/macro';
import toast from 'react-hot-toast';
import { logger } from '../logger.ts';
import { hydrateSessionReady, SESSION_READY_FAILED_TOAST } from './hydrate.ts';
import { attach, type ProcessorRouter } from '../router/index.ts';

const log = logger('readyProc');

export function handleSessionReadyFailed(payload: unknown): void {
  const reason = (payload as { reason?: unknown } | null)?.reason;
  log.error(`SESSION_READY_FAILED (${typeof reason === 'string' && reason ? reason : 'unknown'}) — app data could not be loaded`);
  toast.error(t`Couldn't load your servers and messages. Check your connection, then reload.`, {
    id: SESSION_READY_FAILED_TOAST,
    duration: Infinity,
  });
}

export function registerReadyProcessors(router: ProcessorRouter): void {
  attach(router, 'SESSION_READY_FAILED', handleSessionReadyFailed);
  attach(router, 'SESSION_READY', hydrateSessionReady);
}
