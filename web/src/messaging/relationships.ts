// What the message rows ask of the friends store: whether a user is blocked
// (their messages hide behind a bar) and whether one is a friend (their
// messages are never held back as spam). A group reads it once for its rows
// and re-renders when the lists change.
import { useMemo } from 'react';
import { useSnapshot } from 'valtio';
import { friendState } from '../core/friends/index.ts';

export interface Relationships {
  isBlocked(userId: string | null | undefined): boolean;
  isFriend(userId: string | null | undefined): boolean;
}

export function useRelationships(): Relationships {
  const { blockedUsers, friends } = useSnapshot(friendState);
  return useMemo(() => {
    const blocked = new Set(blockedUsers.flatMap((user) => [user.id, user.userId].filter((id): id is string => Boolean(id))));
    const friendIds = new Set(friends.flatMap((friend) => [friend.friendId, friend.otherUserId].filter(Boolean)));
    return {
      isBlocked: (userId) => Boolean(userId) && blocked.has(userId!),
      isFriend: (userId) => Boolean(userId) && friendIds.has(userId!),
    };
  }, [blockedUsers, friends]);
}
