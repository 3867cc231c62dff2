// The profile card of a view: `show` opens it for a user next to what was
// clicked, `element` is the card to mount while it is open.
import { useCallback, useMemo, useState, type MouseEvent } from 'react';
import { authState } from '../core/auth/index.ts';
import { friendState } from '../core/friends/index.ts';
import type { Server } from '../core/records/index.ts';
import { UserProfileCard, type CardUser, type UserProfileCardProps } from './UserProfileCard.tsx';
import type { CardPosition } from './cardRules.ts';

export interface ProfileCardOptions {
  currentServer?: Server | null;
  onMessageClick?: UserProfileCardProps['onMessageClick'];
  onViewProfile?: UserProfileCardProps['onViewProfile'];
  onReport?: UserProfileCardProps['onReport'];
}

/** What the client already knows of a user, for the card's first paint. */
function knownUser(userId: string): CardUser {
  const cached = authState.userCache.get(userId) as Record<string, unknown> | undefined;
  const conversation = friendState.conversations.find((entry) => entry.otherUserId === userId)?.otherUser;
  const friend = friendState.friends.find((entry) => (entry.otherUserId || entry.friendId) === userId)?.details;
  const source = (cached ?? conversation ?? friend ?? {}) as Record<string, unknown>;
  const str = (value: unknown) => (typeof value === 'string' ? value : undefined);
  return { id: userId, name: str(source.name), username: str(source.username), avatarUrl: str(source.avatarUrl) };
}

function positionOf(anchor: MouseEvent | Element | null | undefined): CardPosition | null {
  if (!anchor) return null;
  if ('getBoundingClientRect' in anchor) {
    const rect = anchor.getBoundingClientRect();
    return { left: rect.left, right: rect.right, top: rect.top };
  }
  const target = anchor.currentTarget as Element | null;
  if (target && 'getBoundingClientRect' in target) {
    const rect = target.getBoundingClientRect();
    return { left: rect.left, right: rect.right, top: rect.top };
  }
  return { x: anchor.clientX, y: anchor.clientY };
}

export function useProfileCard(options: ProfileCardOptions = {}) {
  const [open, setOpen] = useState<{ user: CardUser; position: CardPosition | null } | null>(null);
  const show = useCallback((userId: string, anchor?: MouseEvent | Element | null) => {
    if (!userId) return;
    setOpen({ user: knownUser(userId), position: positionOf(anchor) });
  }, []);
  const close = useCallback(() => setOpen(null), []);
  const element = useMemo(
    () =>
      open ? (
        <UserProfileCard
          key={open.user.id}
          user={open.user}
          position={open.position}
          onClose={close}
          currentServer={options.currentServer ?? null}
          onMessageClick={options.onMessageClick}
          onViewProfile={options.onViewProfile}
          onReport={options.onReport}
        />
      ) : null,
    [open, close, options.currentServer, options.onMessageClick, options.onViewProfile, options.onReport],
  );
  return { show, close, element, openUserId: open?.user.id ?? null };
}
