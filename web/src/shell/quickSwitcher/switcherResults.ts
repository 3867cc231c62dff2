// What the quick switcher lists: matches among what the client holds (servers,
// loaded channel lists, friends), the back end's global search results, and
// the two merged without duplicates into the groups the dialog shows.

export type SwitcherType = 'server' | 'channel' | 'user';

export interface SwitcherResult {
  id: string;
  type: SwitcherType | string;
  name: string;
  subtitle?: string;
  icon?: string | null;
  serverId?: string;
  serverName?: string;
  avatarUrl?: string | null;
  userId?: string;
}

interface ServerLike {
  id: string;
  name?: string | null;
  icon?: string | null;
}

interface ChannelLike {
  id: string;
  name?: string | null;
}

interface FriendLike {
  id: string;
  otherUserId?: string | null;
  friendId?: string | null;
  details?: { name?: string | null; username?: string | null; avatarUrl?: string | null } | null;
}

export interface LocalSources {
  servers: readonly ServerLike[];
  serverChannels: Readonly<Record<string, readonly ChannelLike[] | unknown>>;
  friends: readonly FriendLike[];
}

export const RECENT_SERVERS = 5;
export const REMOTE_MIN_CHARS = 3;
export const REMOTE_DELAY_MS = 300;

const serverEntry = (server: ServerLike): SwitcherResult => ({
  id: server.id,
  type: 'server',
  name: server.name ?? '',
  ...(server.icon ? { icon: server.icon } : {}),
});

export function localResults(query: string, { servers, serverChannels, friends }: LocalSources): SwitcherResult[] {
  const q = query.toLowerCase().trim();
  if (!q) return servers.slice(0, RECENT_SERVERS).map(serverEntry);
  const has = (text: string | null | undefined) => (text ?? '').toLowerCase().includes(q);
  const results: SwitcherResult[] = servers.filter((server) => has(server.name)).map(serverEntry);
  for (const [serverId, channels] of Object.entries(serverChannels)) {
    if (!Array.isArray(channels)) continue;
    const serverName = servers.find((server) => server.id === serverId)?.name ?? undefined;
    for (const channel of channels as ChannelLike[]) {
      if (!has(channel.name)) continue;
      results.push({ id: channel.id, type: 'channel', name: channel.name ?? '', serverId, ...(serverName ? { serverName } : {}) });
    }
  }
  for (const friend of friends) {
    const name = friend.details?.name ?? '';
    const username = friend.details?.username ?? '';
    if (!has(name) && !has(username)) continue;
    const userId = friend.otherUserId || friend.friendId || undefined;
    results.push({
      id: userId || friend.id,
      type: 'user',
      name: name || username,
      ...(username ? { subtitle: `@${username}` } : {}),
      avatarUrl: friend.details?.avatarUrl ?? null,
      ...(userId ? { userId } : {}),
    });
  }
  return results;
}

const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);

/** The entries of a global search answer's `results`. */
export function remoteResults(answer: unknown): SwitcherResult[] {
  const list = (answer as { results?: unknown } | null)?.results;
  if (!Array.isArray(list)) return [];
  return list
    .filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null)
    .map((item) => {
      const serverName = text(item.serverName);
      return {
        id: text(item.id) ?? '',
        type: text(item.type) ?? 'channel',
        name: text(item.name) ?? text(item.channelName) ?? text(item.username) ?? '',
        ...(serverName ? { subtitle: serverName, serverName } : {}),
        ...(text(item.serverId) ? { serverId: text(item.serverId) } : {}),
        ...(text(item.avatarUrl) ? { avatarUrl: text(item.avatarUrl) } : {}),
      };
    });
}

export interface SwitcherGroups {
  servers: SwitcherResult[];
  channels: SwitcherResult[];
  users: SwitcherResult[];
  /** Servers, then channels, then users: the keyboard's order. */
  flat: SwitcherResult[];
}

/** Local results first; a remote result whose id a local one already has is dropped. */
export function mergeResults(local: readonly SwitcherResult[], remote: readonly SwitcherResult[]): SwitcherGroups {
  const seen = new Set(local.map((entry) => entry.id));
  const merged = [...local];
  for (const entry of remote) {
    if (seen.has(entry.id)) continue;
    seen.add(entry.id);
    merged.push(entry);
  }
  const servers = merged.filter((entry) => entry.type === 'server');
  const channels = merged.filter((entry) => entry.type === 'channel');
  const users = merged.filter((entry) => entry.type === 'user');
  return { servers, channels, users, flat: [...servers, ...channels, ...users] };
}

/** Where an entry leads, or null when it leads nowhere (a channel without its server). */
export function resultPath(entry: SwitcherResult): string | null {
  if (entry.type === 'server') return `/servers/${entry.id}`;
  if (entry.type === 'channel') return entry.serverId ? `/servers/${entry.serverId}/channels/${entry.id}` : null;
  if (entry.type === 'user') return `/dm/${entry.userId ?? entry.id}`;
  return null;
}
