// "PRESENCE_UPDATE" into the presence store. A user who goes offline, or
// whose activity ends, loses the activity fields the event does not carry,
// so an old game never lingers beside an offline name.
import { logger } from '../logger.ts';
import { attach, type ProcessorRouter } from '../router/index.ts';
import { ACTIVITY_FIELDS, isObject, type Json } from '../records/index.ts';
import { updatePresence } from './presence.ts';

const log = logger('presenceProc');

/** The update as it is stored: activity fields that ended are set to null. */
export function presenceChanges(payload: Json): Json {
  const changes: Json = { ...payload };
  const offline = payload.isOnline === false || payload.statusType === 'offline';
  if (offline || payload.activityName === null) {
    for (const field of ACTIVITY_FIELDS) if (!(field in payload)) changes[field] = null;
  }
  return changes;
}

export function handlePresenceUpdate(payload: unknown): void {
  if (!isObject(payload) || typeof payload.userId !== 'string' || !payload.userId) return;
  const userId = payload.userId;
  if ('activityName' in payload) {
    const where = typeof payload.serverId === 'string' && payload.serverId ? ` (${payload.serverId})` : '';
    if (typeof payload.activityName === 'string' && payload.activityName) {
      const kind = typeof payload.activityType === 'string' && payload.activityType ? payload.activityType : 'playing';
      log.info(`[Activity] User ${userId} is now ${kind}: "${payload.activityName}"${where}`);
    } else if (payload.activityName === null) {
      log.info(`[Activity] User ${userId} stopped activity${where}`);
    }
  }
  updatePresence(userId, presenceChanges(payload));
}

export function registerPresenceProcessors(router: ProcessorRouter): void {
  attach(router, 'PRESENCE_UPDATE', handlePresenceUpdate);
}
