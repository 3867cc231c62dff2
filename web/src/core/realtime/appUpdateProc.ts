// Server-announced updates, in their least form until the updater's web side
// takes them over: the processors of the three update events keep one notice
// record that a view may show. A payload meant for the other kind of client
// ("desktop" or "web") is ignored; no platform means every client.
import { proxy } from 'valtio';
import { IS_WEB } from '../backend/index.ts';
import type { EventRouter } from '../router/index.ts';
import { SOCKET_EVENTS } from './socketEvents.ts';

export interface AppUpdateNotice {
  /** "started": an update is being rolled out; "completed": a new version is out; "none": nothing to show. */
  phase: 'none' | 'started' | 'completed';
  message: string | null;
  notes: string | null;
  latestVersion: string | null;
  minVersion: string | null;
}

const EMPTY: AppUpdateNotice = { phase: 'none', message: null, notes: null, latestVersion: null, minVersion: null };

export const appUpdateNotice = proxy<AppUpdateNotice>({ ...EMPTY });

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

function forThisClient(payload: unknown): payload is Record<string, unknown> | undefined | null {
  if (payload !== null && payload !== undefined && typeof payload !== 'object') return false;
  const platform = (payload as Record<string, unknown> | null | undefined)?.platform;
  if (platform !== 'desktop' && platform !== 'web') return true;
  return platform === (IS_WEB ? 'web' : 'desktop');
}

export function registerAppUpdateProcessors(router: EventRouter): void {
  router.register(SOCKET_EVENTS.APP_UPDATE_STARTED, (payload) => {
    if (!forThisClient(payload)) return;
    Object.assign(appUpdateNotice, { ...EMPTY, phase: 'started', message: text(payload?.message) });
  });
  router.register(SOCKET_EVENTS.APP_UPDATE_COMPLETED, (payload) => {
    if (!forThisClient(payload)) return;
    Object.assign(appUpdateNotice, {
      ...EMPTY,
      phase: 'completed',
      notes: text(payload?.notes),
      latestVersion: text(payload?.latestVersion),
      minVersion: text(payload?.minVersion),
    });
  });
  router.register(SOCKET_EVENTS.APP_UPDATE_STOPPED, (payload) => {
    if (!forThisClient(payload)) return;
    Object.assign(appUpdateNotice, EMPTY);
  });
}
