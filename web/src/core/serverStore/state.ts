// The server store: everything the client knows about the signed-in user's
// servers (records, channels, categories, the selection, the user's own member
// data, unread state and the member lists of the current server). The session
// bundle fills it, realtime processors keep it current, and the actions in
// actions.ts change it; views read it through `useServerStore`.
import { proxy, ref } from 'valtio';
import type { Category, Channel, MemberListItem, MyMember, Server, ServerMember } from '../records/index.ts';

export interface MemberListGroup {
  id: string;
  name: string;
  color?: string | null;
  count: number;
}

export interface ServerStoreState {
  servers: Server[];
  /** The channels of the current server. */
  channels: Channel[];
  serverChannels: Record<string, Channel[]>;
  serverCategories: Record<string, Category[]>;
  currentServer: Server | null;
  currentChannel: Channel | null;
  isLoading: boolean;
  error: string | null;
  isCreatingChannel: boolean;
  myMemberData: Record<string, MyMember>;

  // Unread state (counts, read pointers), owned by the unread-count actions.
  unreadCounts: Record<string, number>;
  serverUnreadTotals: Record<string, number>;
  dmUnreadCounts: Record<string, number>;
  mentionCounts: Record<string, number>;
  localReadMessageIds: Record<string, string>;
  lastReadAt: Record<string, string>;
  readStatesHydrated: boolean;
  _recentMarkAsRead: Record<string, number>;
  _markChannelAsReadPromises: Record<string, Promise<unknown>>;

  // Member pages of the current server.
  serverMembers: ServerMember[];
  filteredMembers: ServerMember[];
  memberSearch: string;
  totalMembers: number;
  onlineCount: number;
  currentPage: number;
  hasMoreMembers: boolean;
  membersPagination: Record<string, unknown> | null;
  isLoadingMembers: boolean;

  // The live member list of the current server.
  memberListItems: MemberListItem[];
  memberListTotalItems: number;
  memberListGroups: MemberListGroup[];
  memberListRange: { start: number; end: number } | null;
  isLoadingMemberList: boolean;
  memberListServerId: string | null;
  memberListFailed: boolean;

  _fetchingChannels: Record<string, true>;
  /** Servers whose data came with the session bundle or was loaded since (not observed). */
  _loadedServers: Set<string>;
  _bulkDataLastLoadedAt: number;
}

/** The member pages and live member list of no server. */
function emptyMemberLists() {
  return {
    serverMembers: [],
    filteredMembers: [],
    memberSearch: '',
    totalMembers: 0,
    onlineCount: 0,
    currentPage: 1,
    hasMoreMembers: false,
    membersPagination: null,
    memberListItems: [],
    memberListTotalItems: 0,
    memberListGroups: [],
    memberListServerId: null,
    memberListFailed: false,
  } satisfies Partial<ServerStoreState>;
}

function initialState(): ServerStoreState {
  return {
    servers: [],
    channels: [],
    serverChannels: {},
    serverCategories: {},
    currentServer: null,
    currentChannel: null,
    isLoading: false,
    error: null,
    isCreatingChannel: false,
    myMemberData: {},
    unreadCounts: {},
    serverUnreadTotals: {},
    dmUnreadCounts: {},
    mentionCounts: {},
    localReadMessageIds: {},
    lastReadAt: {},
    readStatesHydrated: false,
    _recentMarkAsRead: {},
    _markChannelAsReadPromises: ref({} as Record<string, Promise<unknown>>),
    ...emptyMemberLists(),
    isLoadingMembers: false,
    memberListRange: null,
    isLoadingMemberList: false,
    _fetchingChannels: {},
    _loadedServers: ref(new Set<string>()),
    _bulkDataLastLoadedAt: 0,
  };
}

export const serverStoreState = proxy<ServerStoreState>(initialState());

/** Puts every field back to its start (tests, and a full reset). */
export function resetServerStore(): void {
  Object.assign(serverStoreState, initialState());
}

/** Puts the given fields back to their start. */
export function resetServerFields(fields: readonly (keyof ServerStoreState)[]): void {
  const fresh = initialState();
  Object.assign(serverStoreState, Object.fromEntries(fields.map((field) => [field, fresh[field]])));
}

/** Empties the current server's member pages and live member list. */
export function clearMemberLists(): void {
  Object.assign(serverStoreState, emptyMemberLists());
}

/** The id of the current server, or null. */
export function currentServerId(): string | null {
  return serverStoreState.currentServer?.id ?? null;
}

/** Writes a server's channel list, mirroring it into `channels` when the server is current. */
export function writeServerChannels(serverId: string, channels: Channel[]): void {
  serverStoreState.serverChannels[serverId] = channels;
  if (currentServerId() === serverId) serverStoreState.channels = channels;
}

/** Removes a server from the list; when it was current, the selection and member lists go too. Answers whether it was current. */
export function dropServer(serverId: string): boolean {
  serverStoreState.servers = serverStoreState.servers.filter((server) => server.id !== serverId);
  serverStoreState._loadedServers.delete(serverId);
  if (currentServerId() !== serverId) return false;
  serverStoreState.currentServer = null;
  serverStoreState.currentChannel = null;
  serverStoreState.channels = [];
  clearMemberLists();
  return true;
}
