// The people helpers of the friends panel and the home dashboard: a friend as
// a person, the friend rows with status, activity and voice seat, the voice
// channel where most friends sit, and a short summary of each server.
import { useMemo } from 'react';
import { useSnapshot } from 'valtio';
import { authState } from '../core/auth/index.ts';
import { friendUserId, type Friend, type FriendDetails } from '../core/friends/index.ts';
import { presenceState, type Presence } from '../core/people/index.ts';
import type { Channel, Server, VoiceState } from '../core/records/index.ts';
import { serverStoreState } from '../core/servers/index.ts';
import { resolveStatus, type ResolvedStatus } from '../shell/ui/index.ts';
import { DM_SERVER_KEY, voiceState } from '../voice/index.ts';

export interface Person {
  id: string;
  name: string;
  username?: string;
  avatarUrl: string | null;
}

export interface VoiceSeat {
  serverId: string;
  channelId: string;
  stream: boolean;
  muted: boolean;
}

export interface FriendRow {
  person: Person;
  status: ResolvedStatus;
  activity: string | null;
  voice: VoiceSeat | null;
}

export type LookedUp = Partial<Pick<Person, 'name' | 'username'>> & { avatarUrl?: string | null };

const text = (value: unknown): string | undefined => (typeof value === 'string' && value.trim() !== '' ? value : undefined);

/** A person from a look-up, else the details: name, else username, else "…". */
export function friendPerson(id: string, details?: LookedUp | FriendDetails | null, fallbackDetails?: LookedUp | FriendDetails | null): Person {
  const name = text(details?.name) ?? text(fallbackDetails?.name) ?? text(details?.username) ?? text(fallbackDetails?.username) ?? '…';
  return {
    id,
    name,
    username: text(details?.username) ?? text(fallbackDetails?.username),
    avatarUrl: text(details?.avatarUrl) ?? text(fallbackDetails?.avatarUrl) ?? null,
  };
}

/** Server voice seats by user: where each user sits in a server voice channel (direct calls left out). */
export function voiceSeats(states: Record<string, Record<string, Record<string, VoiceState>>>): Map<string, VoiceSeat> {
  const seats = new Map<string, VoiceSeat>();
  for (const [serverId, channels] of Object.entries(states)) {
    if (serverId === DM_SERVER_KEY) continue;
    for (const [channelId, users] of Object.entries(channels)) {
      for (const [userId, state] of Object.entries(users)) {
        if (state.callId && !state.channelId) continue;
        seats.set(userId, { serverId, channelId, stream: !!state.selfStream, muted: !!state.selfMute || !!state.selfDeaf });
      }
    }
  }
  return seats;
}

/** The rows of the friend list, from the friends, their looked-up details, presence and voice seats. */
export function buildFriendRows(
  friends: readonly Friend[],
  details: ReadonlyMap<string, LookedUp> | Record<string, LookedUp>,
  presence: Readonly<Record<string, Presence>>,
  seats: ReadonlyMap<string, VoiceSeat>,
): FriendRow[] {
  const lookup = (id: string) => (details instanceof Map ? details.get(id) : (details as Record<string, LookedUp>)[id]);
  return friends.map((friend) => {
    const id = friendUserId(friend) || text(friend.userId) || friend.id;
    const live = presence[id];
    const own = friend.details ?? {};
    const status = resolveStatus((live as never) ?? null, own as never);
    const activity = text(live?.activityName) ?? text(live?.statusText) ?? text(own.customStatus) ?? text(own.statusText) ?? null;
    return { person: friendPerson(id, lookup(id), own), status, activity, voice: seats.get(id) ?? null };
  });
}

export function useFriendRows(friends: readonly Friend[], details: ReadonlyMap<string, LookedUp> | Record<string, LookedUp> = {}): FriendRow[] {
  const presence = useSnapshot(presenceState).presenceMap as Record<string, Presence>;
  const states = useSnapshot(voiceState).voiceStates as Record<string, Record<string, Record<string, VoiceState>>>;
  return useMemo(() => buildFriendRows(friends, details, presence, voiceSeats(states)), [friends, details, presence, states]);
}

export interface VoiceSpot {
  serverId: string;
  channelId: string;
  channelName: string;
  serverName: string;
  banner: string | null;
  userIds: string[];
  friendIds: string[];
  streamerId: string | null;
  includesMe: boolean;
}

/** A picture address worth showing: only "http…" or "/…". */
export function artUrl(...candidates: unknown[]): string | null {
  for (const value of candidates) if (typeof value === 'string' && (value.startsWith('http') || value.startsWith('/'))) return value;
  return null;
}

/**
 * The server voice channel where friends sit: score 100 per friend plus 1 per
 * person, the first best kept on ties.
 */
export function findFriendVoiceSpot(
  friendIds: readonly string[],
  myId: string | null,
  sources: {
    servers: readonly Server[];
    serverChannels: Readonly<Record<string, readonly Channel[]>>;
    voiceStates: Record<string, Record<string, Record<string, VoiceState>>>;
  } = { servers: serverStoreState.servers, serverChannels: serverStoreState.serverChannels, voiceStates: voiceState.voiceStates },
): VoiceSpot | null {
  const friends = new Set(friendIds);
  let best: VoiceSpot | null = null;
  let bestScore = -1;
  for (const server of sources.servers) {
    const channels = sources.voiceStates[server.id];
    if (!channels) continue;
    for (const [channelId, users] of Object.entries(channels)) {
      const userIds = Object.keys(users);
      if (userIds.length === 0) continue;
      const inIt = userIds.filter((id) => friends.has(id));
      const score = 100 * inIt.length + userIds.length;
      if (score <= bestScore) continue;
      bestScore = score;
      const channel = (sources.serverChannels[server.id] ?? []).find((entry) => entry.id === channelId);
      best = {
        serverId: server.id,
        channelId,
        channelName: channel?.name ?? '',
        serverName: server.name ?? '',
        banner: artUrl((server as { banner?: unknown }).banner, (server as { bannerUrl?: unknown }).bannerUrl, server.icon),
        userIds,
        friendIds: inIt,
        streamerId: userIds.find((id) => users[id]?.selfStream) ?? null,
        includesMe: !!myId && userIds.includes(myId),
      };
    }
  }
  return best;
}

export interface ServerSummary {
  id: string;
  name: string;
  art: string | null;
  unread: number;
  topChannel: string | null;
  topChannelId: string | null;
  inVoice: number;
}

/** One summary per server, those with unread messages first (more first), then in list order, cut to `limit`. */
export function serverSummaries(
  servers: readonly Server[],
  serverChannels: Readonly<Record<string, readonly Channel[]>>,
  unreadCounts: Readonly<Record<string, number>>,
  serverUnread: (serverId: string) => number,
  voiceStates: Record<string, Record<string, Record<string, VoiceState>>>,
  limit = 6,
): ServerSummary[] {
  const summaries = servers.map((server, order) => {
    const channels = serverChannels[server.id];
    let unread = 0;
    let top: Channel | null = null;
    let topCount = 0;
    if (channels) {
      for (const channel of channels) {
        const count = unreadCounts[channel.id] ?? 0;
        unread += count;
        if (count > topCount) {
          top = channel;
          topCount = count;
        }
      }
    } else unread = serverUnread(server.id);
    const inVoice = Object.values(voiceStates[server.id] ?? {}).reduce((sum, users) => sum + Object.keys(users).length, 0);
    return {
      order,
      summary: { id: server.id, name: server.name ?? '', art: artUrl(server.icon), unread, topChannel: top?.name ?? null, topChannelId: top?.id ?? null, inVoice },
    };
  });
  summaries.sort((a, b) => Number(b.summary.unread > 0) - Number(a.summary.unread > 0) || b.summary.unread - a.summary.unread || a.order - b.order);
  return summaries.slice(0, limit).map((entry) => entry.summary);
}

export function useServerSummaries(limit = 6): ServerSummary[] {
  const store = useSnapshot(serverStoreState);
  const states = useSnapshot(voiceState).voiceStates as Record<string, Record<string, Record<string, VoiceState>>>;
  return useMemo(
    () =>
      serverSummaries(
        store.servers as Server[],
        store.serverChannels as Record<string, Channel[]>,
        store.unreadCounts as Record<string, number>,
        (serverId) => store.serverUnreadTotals[serverId] ?? 0,
        states,
        limit,
      ),
    [store.servers, store.serverChannels, store.unreadCounts, store.serverUnreadTotals, states, limit],
  );
}

/** The signed-in user's id. */
export function myId(): string | null {
  return authState.user?.$id || authState.user?.id || null;
}
