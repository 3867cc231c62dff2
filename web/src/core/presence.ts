// Presence store, least form: the live presence of users by id, as the
// realtime processors will fill it. A user without an entry has no record
// (absent, not offline).
import { proxy, useSnapshot } from 'valtio';

export type StatusType = 'online' | 'idle' | 'dnd' | 'offline' | 'invisible';

export interface Presence {
  userId: string;
  isOnline?: boolean | null;
  statusType?: StatusType | string | null;
  statusText?: string | null;
  statusEmoji?: string | null;
  lastSeen?: string | null;
  activityName?: string | null;
  activityType?: string | null;
  activityStartedAt?: string | null;
  activityAppId?: string | null;
  activityIconHash?: string | null;
  activityDetails?: string | null;
  activityState?: string | null;
}

export const presenceState = proxy({
  presenceMap: {} as Record<string, Presence>,
});

/** Merges presence fields into a user's record, creating it when missing. */
export function updatePresence(userId: string, fields: Partial<Presence>): void {
  const current = presenceState.presenceMap[userId];
  presenceState.presenceMap[userId] = { ...current, ...fields, userId };
}

type PresenceSnapshot = ReturnType<typeof useSnapshot<typeof presenceState>>;

/** Reads the store through a selector; re-renders when what the selector read changes. */
export function usePresenceStore<T>(selector: (state: PresenceSnapshot) => T): T {
  return selector(useSnapshot(presenceState));
}
