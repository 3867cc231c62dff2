// What the signed-in user may do in a calendar channel: create events, and
// edit or delete a given event.
import { useSnapshot } from 'valtio';
import { authState } from '../core/auth/index.ts';
import type { CalendarEvent } from '../core/records/index.ts';
import { PERMISSIONS, permissionState, useHasPermission } from '../core/permissions/index.ts';

export interface EventAccess {
  userId: string | null;
  canCreate: boolean;
  canEdit: (event: CalendarEvent) => boolean;
}

const text = (value: unknown) => (typeof value === 'string' && value ? value : null);

export function useEventAccess(serverId: string, channelId: string): EventAccess {
  const { user } = useSnapshot(authState);
  const { permissionSeeds } = useSnapshot(permissionState);
  const userId = user ? user.$id || user.id || null : null;
  const owner = !!userId && permissionSeeds[serverId]?.ownerId === userId;
  const admin = useHasPermission(serverId, PERMISSIONS.ADMINISTRATOR).can;
  const create = useHasPermission(serverId, PERMISSIONS.CREATE_EVENTS, channelId).can;
  const manage = useHasPermission(serverId, PERMISSIONS.MANAGE_EVENTS, channelId).can;
  return {
    userId,
    canCreate: owner || admin || create,
    canEdit: (event) => {
      const creator = text(event.creatorId) ?? text(event.authorId);
      return (!!userId && creator === userId) || owner || admin || manage;
    },
  };
}

/** Whether the user takes part: `participants` holds user ids or objects with `userId`. */
export function isParticipant(event: CalendarEvent, userId: string | null): boolean {
  if (!userId || !Array.isArray(event.participants)) return false;
  return event.participants.some((entry: unknown) => entry === userId || (typeof entry === 'object' && entry !== null && (entry as { userId?: unknown }).userId === userId));
}

export function participantCountOf(event: CalendarEvent): number {
  if (typeof event.participantCount === 'number') return event.participantCount;
  return Array.isArray(event.participants) ? event.participants.length : 0;
}

export function maxParticipantsOf(event: CalendarEvent): number | null {
  return typeof event.maxParticipants === 'number' && event.maxParticipants > 0 ? event.maxParticipants : null;
}
