// The cached queries that keep the relationship lists loaded while a view
// asks for them. The data lands in `friendState`; the query cache only says
// when to read again. Keys sit under "relationships", the family the friend
// processor refreshes after every relationship change.
import { useQuery } from '@tanstack/react-query';
import { useSnapshot } from 'valtio';
import { authState } from '../auth/index.ts';
import { getConversations } from '../dms/index.ts';
import { getBlockedUsers, getFriends, getFriendshipStatus, getPendingRequests, getSentRequests } from './actions.ts';

export const relationshipKeys = {
  friends: ['relationships', 'friends'] as const,
  pending: ['relationships', 'pending'] as const,
  sent: ['relationships', 'sent'] as const,
  blocked: ['relationships', 'blocked'] as const,
  conversations: ['relationships', 'conversations'] as const,
  status: (userId: string) => ['relationships', 'status', userId] as const,
};

const FRIENDS_FRESH_MS = 60_000;
const CONVERSATIONS_FRESH_MS = 30_000;
const STATUS_FRESH_MS = 30_000;

/** An answer without success fails the query with its error. */
async function settled<T extends { success: boolean }>(answer: Promise<T>): Promise<T> {
  const result = await answer;
  if (!result.success) throw new Error(('error' in result && typeof result.error === 'string' && result.error) || 'Request failed');
  return result;
}

function useSignedIn(): boolean {
  const { isAuthenticated, user } = useSnapshot(authState);
  return isAuthenticated && Boolean(user);
}

/** Keeps the friend list loaded while `enabled` and a user is signed in. */
export function useFriendListQuery(enabled: boolean) {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: relationshipKeys.friends,
    queryFn: () => settled(getFriends()),
    enabled: enabled && signedIn,
    staleTime: FRIENDS_FRESH_MS,
  });
}

/** Keeps the incoming friend requests loaded while `enabled` and a user is signed in. */
export function usePendingRequestsQuery(enabled: boolean) {
  const signedIn = useSignedIn();
  return useQuery({ queryKey: relationshipKeys.pending, queryFn: () => settled(getPendingRequests()), enabled: enabled && signedIn, staleTime: FRIENDS_FRESH_MS });
}

/** Keeps the sent friend requests loaded while `enabled` and a user is signed in. */
export function useSentRequestsQuery(enabled: boolean) {
  const signedIn = useSignedIn();
  return useQuery({ queryKey: relationshipKeys.sent, queryFn: () => settled(getSentRequests()), enabled: enabled && signedIn, staleTime: FRIENDS_FRESH_MS });
}

/** Keeps the blocked users loaded while `enabled` and a user is signed in. */
export function useBlockedUsersQuery(enabled: boolean) {
  const signedIn = useSignedIn();
  return useQuery({ queryKey: relationshipKeys.blocked, queryFn: () => settled(getBlockedUsers()), enabled: enabled && signedIn, staleTime: FRIENDS_FRESH_MS });
}

/** Keeps the first page of the direct conversations loaded while `enabled` and a user is signed in. */
export function useConversationListQuery(enabled: boolean) {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: relationshipKeys.conversations,
    queryFn: () => settled(getConversations(1)),
    enabled: enabled && signedIn,
    staleTime: CONVERSATIONS_FRESH_MS,
  });
}

/**
 * The relationship with a user: "friends", "self", "pending" (they asked),
 * "sent" (the user asked), "blocked", "blocked_by" or "none".
 */
export function useRelationshipStatusQuery(userId: string | null) {
  const signedIn = useSignedIn();
  return useQuery({
    queryKey: relationshipKeys.status(userId ?? ''),
    queryFn: () => getFriendshipStatus(userId!),
    enabled: signedIn && !!userId,
    staleTime: STATUS_FRESH_MS,
  });
}
