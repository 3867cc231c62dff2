// Route changes from code outside the component tree (store actions, realtime
// processors, the chat overlay's host side), the last channel viewed in each
// server, the channel to open when the user enters a server, and the helpers
// of direct-message routes. The data layer reaches the first two through its
// shell seam (core/standins/shellHooks.ts), which re-exports them.
import { serverStoreState, type ChannelRecord } from './neighbours/dataLayer.ts';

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

const byPosition = <T extends { position?: number | null }>(items: readonly T[]): T[] =>
  // Array.prototype.sort is stable: equal positions keep the list's order.
  [...items].sort((a, b) => (a.position ?? 0) - (b.position ?? 0));

/** The channel to open when the user enters a server, or null when its channels are not loaded. */
export function resolveChannelForServer(serverId: string): string | null {
  const channels: readonly ChannelRecord[] | undefined = serverStoreState.serverChannels[serverId];
  if (!channels || channels.length === 0) return null;
  const has = (id: string | null | undefined) => !!id && channels.some((channel) => channel.id === id);

  const lastVisited = getLastVisitedChannels()[serverId];
  if (has(lastVisited)) return lastVisited;

  const defaultId = serverStoreState.servers.find((server) => server.id === serverId)?.defaultChannelId;
  if (has(defaultId)) return defaultId!;

  const text = channels.filter((channel) => channel.type === 'text');
  for (const category of byPosition(serverStoreState.serverCategories[serverId] ?? [])) {
    const first = byPosition(text.filter((channel) => channel.categoryId === category.id))[0];
    if (first) return first.id;
  }
  const uncategorised = byPosition(text.filter((channel) => !channel.categoryId))[0];
  if (uncategorised) return uncategorised.id;
  const anyText = byPosition(text)[0];
  if (anyText) return anyText.id;
  return channels[0].id;
}

// The route of a conversation and whether it is on screen belong to the direct conversations.
export { activeDmState, dmPath, isViewingDm, setActiveDmUserId } from './neighbours/dataLayer.ts';
