// What the data layer tells the window: route changes from code outside the
// component tree (store actions, realtime processors, the chat overlay's host
// side), the last channel viewed in each server, whether the window is narrow
// and the channel list's drag reset. The application root registers the
// router's navigation here once it mounts.

type Navigate = (path: string) => void;

let navigateSlot: Navigate | null = null;

/** The application root registers the router's navigation here once it mounts. */
export function setNavigationFunction(navigate: Navigate | null): void {
  navigateSlot = navigate;
}

/** A push navigation; before the root has mounted, loads the path as a new page. */
export function navigateTo(path: string): void {
  if (navigateSlot) navigateSlot(path);
  else window.location.assign(path);
}

export const LAST_VISITED_KEY = 'kolvan_lastVisitedChannels';

/** Server id to the channel id last viewed there. */
export function getLastVisitedChannels(): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(LAST_VISITED_KEY) ?? '{}');
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, string>) : {};
  } catch {
    return {};
  }
}

export function saveLastVisitedChannel(serverId: string, channelId: string): void {
  const map = getLastVisitedChannels();
  map[serverId] = channelId;
  try {
    localStorage.setItem(LAST_VISITED_KEY, JSON.stringify(map));
  } catch {
    // A full or refused storage only costs the memory of this visit.
  }
}

/** The window is narrower than the 768 px breakpoint. */
export function isNarrowWindow(): boolean {
  return typeof window !== 'undefined' && window.innerWidth < 768;
}

/** Tells the channel list to drop any drag in progress (the channel order changed under it). */
export function sendChannelDragClear(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent('channelDragClear'));
}
