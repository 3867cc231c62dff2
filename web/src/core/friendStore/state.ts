// The store of the user's relationships and direct-message conversations:
// friends, incoming and outgoing requests, blocked users, user search, the
// paged conversation list with its previews, and the users known to have
// blocked this user. A small companion store remembers which conversation is
// on screen.
import { proxy } from 'valtio';
import { firstText, isObject, nonEmptyText } from '../records/index.ts';
import type { DmConversation, FriendRequest, Json } from '../records/index.ts';
import { PendingNonces } from '../serverStore/index.ts';
import { onSignOut } from '../lifecycle/index.ts';

export interface FriendDetails {
  name?: string;
  username?: string;
  avatarUrl?: string;
  isOnline?: boolean;
  statusType?: string;
  statusText?: string | null;
  statusEmoji?: string | null;
  lastSeen?: string | null;
  bio?: string;
  customStatus?: string;
  [field: string]: unknown;
}

export interface Friend {
  /** The friendship's id ("" when absent). */
  id: string;
  userId: string;
  /** Both the friend's user id. */
  friendId: string;
  otherUserId: string;
  status?: string;
  createdAt?: string;
  updatedAt?: string;
  details: FriendDetails;
  [field: string]: unknown;
}

export interface BlockedUser {
  /** The blocked user's id for rows of the list and of this client's own block. */
  id: string;
  name?: string;
  username?: string;
  avatarUrl?: string;
  blockedAt?: string;
  userId?: string;
  friendId?: string;
  status?: string;
  blockedBy?: string;
  createdAt?: string;
  updatedAt?: string;
  [field: string]: unknown;
}

export interface ConversationsPagination {
  page: number;
  limit: number;
  total: number;
  hasMore: boolean;
}

export interface FriendState {
  friends: Friend[];
  pendingRequests: FriendRequest[];
  sentRequests: FriendRequest[];
  blockedUsers: BlockedUser[];
  searchResults: Json[];
  searchTotal: number;
  total?: number;
  pendingRequestsTotal?: number;
  sentRequestsTotal?: number;
  blockedUsersTotal?: number;
  isLoading: boolean;
  error: string | null;
  conversations: DmConversation[];
  conversationsLoading: boolean;
  conversationsPagination: ConversationsPagination;
  /** Users who blocked the signed-in user (direct messages to them are refused). */
  dmBlockedBy: Record<string, true>;
}

export const CONVERSATION_PAGE_SIZE = 20;
export const RELATIONSHIP_LIST_LIMIT = 500;

export function initialPagination(): ConversationsPagination {
  return { page: 1, limit: CONVERSATION_PAGE_SIZE, total: 0, hasMore: true };
}

/** The lists, search, error and conversations as they start. */
function emptyLists() {
  return {
    friends: [],
    pendingRequests: [],
    sentRequests: [],
    blockedUsers: [],
    searchResults: [],
    searchTotal: 0,
    isLoading: false,
    error: null,
    conversations: [],
    conversationsLoading: false,
    conversationsPagination: initialPagination(),
  } satisfies Partial<FriendState>;
}

export const friendState = proxy<FriendState>({ ...emptyLists(), dmBlockedBy: {} });

/** Nonces of this client's own requests, accepts, rejects and removals; their echoes are not applied again. */
export const friendPendingNonces = new PendingNonces();

export const activeDmState = proxy({ activeDmUserId: null as string | null });

export function setActiveDmUserId(userId: string | null): void {
  activeDmState.activeDmUserId = userId;
}

/** Sign-out: the lists, search, error and conversations go; who blocked this user and the totals stay. */
export function resetFriendState(): void {
  Object.assign(friendState, emptyLists());
  friendPendingNonces.clear();
  activeDmState.activeDmUserId = null;
}

const DETAIL_FIELDS = ['name', 'username', 'avatarUrl', 'isOnline', 'statusType', 'statusText', 'statusEmoji', 'lastSeen', 'bio', 'customStatus'];

/** A friend-list row: the friend's ids and details (from its `profile`, else the row itself). */
export function normalizeFriend(row: Json, myUserId: string): Friend {
  const friendId = nonEmptyText(row.friendId) ?? nonEmptyText(row.otherUserId) ?? nonEmptyText(row.userId) ?? '';
  const source = isObject(row.profile) ? row.profile : row;
  const details: FriendDetails = {};
  for (const field of DETAIL_FIELDS) if (source[field] !== undefined) details[field] = source[field];
  return {
    ...row,
    id: firstText('', row.id),
    userId: nonEmptyText(row.userId) ?? myUserId,
    friendId,
    otherUserId: friendId,
    details,
  };
}

/** The friend's user id of a row. */
export function friendUserId(friend: Pick<Friend, 'friendId' | 'otherUserId'>): string {
  return friend.otherUserId || friend.friendId;
}

onSignOut('stores', resetFriendState);
