// What the data layer asks of the web shell (navigation, the last visited
// channel of each server, the keybind table, the narrow layout). The shell
// owns these; until its modules are wired in, these least forms stand in:
// navigation goes through a navigate function the shell registers, else sets
// the window's location.
import { logger } from '../logger.ts';

const log = logger('ShellHooks');

type Navigate = (path: string) => void;
let navigateFn: Navigate | null = null;

/** The shell registers its router's navigate function at start. */
export function registerNavigate(fn: Navigate | null): void {
  navigateFn = fn;
}

/** Navigates the client to a path; never fails. */
export function navigateTo(path: string): void {
  try {
    if (navigateFn) navigateFn(path);
    else window.location.assign(path);
  } catch (error) {
    log.error('Navigation failed:', error);
  }
}

export const LAST_VISITED_CHANNELS_KEY = 'kolvan_lastVisitedChannels';

/** Records the channel as the server's last visited channel; storage errors are ignored. */
export function saveLastVisitedChannel(serverId: string, channelId: string): void {
  try {
    let map: Record<string, string> = {};
    try {
      const parsed: unknown = JSON.parse(localStorage.getItem(LAST_VISITED_CHANNELS_KEY) ?? '{}');
      if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) map = parsed as Record<string, string>;
    } catch {
      // Unreadable: start again.
    }
    map[serverId] = channelId;
    localStorage.setItem(LAST_VISITED_CHANNELS_KEY, JSON.stringify(map));
  } catch {
    // Storage is full or blocked.
  }
}

/** Replaces the keybind overrides with the session bundle's, without sending them back. */
export function hydrateKeybinds(_overrides: Record<string, unknown>): void {}

/** The window is narrower than the 768 px breakpoint. */
export function isNarrowWindow(): boolean {
  return typeof window !== 'undefined' && window.innerWidth < 768;
}

/** Tells the channel list to drop any drag in progress (the channel order changed under it). */
export function sendChannelDragClear(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent('channelDragClear'));
}
