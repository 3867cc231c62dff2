// The channel to open when the user enters a server. Route changes from code
// outside the component tree and the last channel viewed in each server live
// in the data layer (core/navigation), the routes of direct conversations in
// core/dms; both are re-exported here for the shell.
import { serverStoreState } from '../core/servers/index.ts';
import type { Channel as ChannelRecord } from '../core/records/index.ts';
import { getLastVisitedChannels } from '../core/navigation/index.ts';

export {
  getLastVisitedChannels,
  LAST_VISITED_KEY,
  navigateTo,
  saveLastVisitedChannel,
  setNavigationFunction,
} from '../core/navigation/index.ts';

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
export { activeDmState, dmPath, isViewingDm, setActiveDmUserId } from '../core/dms/index.ts';
