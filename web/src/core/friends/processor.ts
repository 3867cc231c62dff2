// Relationship events into the friend store. The echo of this client's own
// change carries its nonce and is skipped; every other change is applied
// once (a row already listed is not added again), and the friend views'
// queries of the kinds it touched are refreshed.
import { attach, resolveContext, type ProcessorContext, type ProcessorRouter } from '../router/index.ts';
import { isObject, normalizeFriendRequest, type FriendRequest, type Json } from '../records/index.ts';
import { applyDmConversationDeletion } from '../dms/index.ts';
import { noteRelationshipEvent } from './actions.ts';
import { friendPendingNonces, friendState, friendUserId, type BlockedUser, type Friend, type FriendDetails } from '../friendStore/index.ts';

type Kind = 'friends' | 'pending' | 'sent' | 'blocked' | 'conversations';

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function refresh(context: ProcessorContext | undefined, kinds: readonly Kind[], otherUserId: string): void {
  const { queryClient } = resolveContext(context);
  if (!queryClient) return;
  for (const kind of kinds) void queryClient.invalidateQueries({ queryKey: ['relationships', kind] });
  if (otherUserId) void queryClient.invalidateQueries({ queryKey: ['relationships', 'status', otherUserId] });
}

/** The event's payload, unless it is missing or the echo of this client's own change. */
function foreign(payload: unknown): Json | null {
  if (!isObject(payload)) return null;
  noteRelationshipEvent();
  if (friendPendingNonces.take(payload.nonce)) return null;
  return payload;
}

function listed(requests: readonly FriendRequest[], id: string): boolean {
  return requests.some((request) => request.id === id);
}

export function handleFriendRequestCreate(payload: unknown, context?: ProcessorContext): void {
  const event = foreign(payload);
  if (!event || event.status !== 'pending') return;
  const me = resolveContext(context).userId;
  const id = text(event.id) || text(event.requestId);
  if (event.receiverId === me) {
    if (!listed(friendState.pendingRequests, id)) {
      friendState.pendingRequests = [...friendState.pendingRequests, normalizeFriendRequest(event, 'incoming')];
    }
    refresh(context, ['pending'], text(event.senderId));
  } else if (event.senderId === me) {
    if (!listed(friendState.sentRequests, id)) {
      friendState.sentRequests = [...friendState.sentRequests, normalizeFriendRequest(event, 'outgoing')];
    }
    refresh(context, ['sent'], text(event.receiverId));
  }
}

export function handleFriendRequestAccept(payload: unknown, context?: ProcessorContext): void {
  const event = foreign(payload);
  if (!event) return;
  const me = resolveContext(context).userId;
  const id = text(event.id);
  if (event.receiverId === me) friendState.pendingRequests = friendState.pendingRequests.filter((request) => request.id !== id);
  if (event.senderId === me) friendState.sentRequests = friendState.sentRequests.filter((request) => request.id !== id);
  const other = event.senderId === me ? text(event.receiverId) : text(event.senderId);
  refresh(context, ['friends', 'pending', 'sent'], other);
}

export function handleFriendRequestDecline(payload: unknown, context?: ProcessorContext): void {
  const event = foreign(payload);
  if (!event) return;
  const me = resolveContext(context).userId;
  const id = text(event.id);
  friendState.pendingRequests = friendState.pendingRequests.filter((request) => request.id !== id);
  friendState.sentRequests = friendState.sentRequests.filter((request) => request.id !== id);
  refresh(context, ['pending', 'sent'], event.senderId === me ? text(event.receiverId) : text(event.senderId));
}

function involves(request: FriendRequest, userId: string): boolean {
  return request.senderId === userId || request.receiverId === userId;
}

export function handleFriendAdd(payload: unknown, context?: ProcessorContext): void {
  const event = foreign(payload);
  if (!event) return;
  const me = resolveContext(context).userId;
  const userId = text(event.userId);
  const friendId = text(event.friendId);
  if (userId !== me && friendId !== me) return;
  const other = userId === me ? friendId : userId;

  if (event.status === 'friends') {
    if (!friendState.friends.some((friend) => friendUserId(friend) === other)) {
      const friend: Friend = {
        id: text(event.id),
        userId,
        friendId: other,
        otherUserId: other,
        status: 'friends',
        createdAt: text(event.createdAt) || undefined,
        updatedAt: text(event.updatedAt) || undefined,
        details: isObject(event.details) ? (event.details as FriendDetails) : {},
      };
      friendState.friends = [...friendState.friends, friend];
    }
    refresh(context, ['friends'], other);
    return;
  }

  if (event.status === 'blocked') {
    if (userId === me) {
      const id = text(event.id);
      if (!friendState.blockedUsers.some((row) => row.id === id)) {
        const row: BlockedUser = { id, userId, friendId, status: 'blocked', blockedBy: userId };
        friendState.blockedUsers = [...friendState.blockedUsers, row];
      }
    } else {
      friendState.dmBlockedBy[other] = true;
    }
    friendState.friends = friendState.friends.filter((friend) => {
      const id = friendUserId(friend);
      return id !== userId && id !== friendId;
    });
    friendState.pendingRequests = friendState.pendingRequests.filter((request) => !involves(request, other));
    friendState.sentRequests = friendState.sentRequests.filter((request) => !involves(request, other));
    refresh(context, ['friends', 'blocked', 'pending', 'sent'], other);
  }
}

export function handleFriendRemove(payload: unknown, context?: ProcessorContext): void {
  const event = foreign(payload);
  if (!event) return;
  const me = resolveContext(context).userId;
  const id = text(event.id);
  const other = event.userId === me ? text(event.friendId) : text(event.userId);
  if (event.status === 'blocked') {
    friendState.blockedUsers = friendState.blockedUsers.filter((row) => row.id !== id);
    delete friendState.dmBlockedBy[other];
    refresh(context, ['blocked'], other);
    return;
  }
  friendState.friends = friendState.friends.filter((friend) => friendUserId(friend) !== other);
  friendState.blockedUsers = friendState.blockedUsers.filter((row) => row.id !== id);
  refresh(context, ['friends', 'blocked'], other);
}

export function handleDmConversationDelete(payload: unknown, context?: ProcessorContext): void {
  if (!isObject(payload) || typeof payload.otherUserId !== 'string' || !payload.otherUserId) return;
  applyDmConversationDeletion(payload.otherUserId);
  refresh(context, ['conversations'], '');
}

export function registerFriendProcessors(router: ProcessorRouter): void {
  attach(router, 'FRIEND_REQUEST_CREATE', handleFriendRequestCreate);
  attach(router, 'FRIEND_REQUEST_ACCEPT', handleFriendRequestAccept);
  attach(router, 'FRIEND_REQUEST_DECLINE', handleFriendRequestDecline);
  attach(router, 'FRIEND_ADD', handleFriendAdd);
  attach(router, 'FRIEND_REMOVE', handleFriendRemove);
  attach(router, 'DM_CONVERSATION_DELETE', handleDmConversationDelete);
}
